// The texture-stage set-ups of the pixel shaders, through a recording device.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "render/D3DTexture.h"
#include "render/ShaderParams.h"
#include "tests/render/ShaderTestSupport.h"

namespace {

// Lets a test feed any bump height, NaN included, into a shader through the virtual getter.
struct BumpMaterial : ShaderParams {
    float height = 0.0f;
    float GetBumpHeight() const override { return height; }
};

// Points shared RenderDevice statics at textures owned by the fixture, builds the pixel shaders
// and records what one Apply sends to the device. The tests compare those calls as text, and read
// RenderDevice::mTextures to see which texture ended on which stage.
class PixelShaderTest : public ShaderTest {
protected:
    // The textures and the specular entry are in place before CreateAll runs. The recording is
    // emptied last, so calls made during creation don't show up in a test.
    PixelShaderTest() {
        RenderDevice::mpGreyTexture = &mGrey;
        RenderDevice::mpFalloffTexture = &mFalloff;
        // The specular spot of eccentricity 0 exists already.
        RenderDevice::mSpecularTextures[1];
        D3DPixelShader::CreateAll();
        device.calls.clear();
    }
    // The statics outlive the fixture, so the pointers to mGrey and mFalloff must be dropped
    // before those members are destroyed.
    ~PixelShaderTest() override {
        RenderDevice::mSpecularTextures.clear();
        RenderDevice::mpGreyTexture = nullptr;
        RenderDevice::mpFalloffTexture = nullptr;
        RenderDevice::mbLightmapsOnly = false;
        RenderDevice::mbBaseTextureOnly = false;
    }

    // Must match the recorder's text exactly, without spaces: Stage(0, 1, 4) gives
    // "SetTextureStageState(0,1,4)".
    static std::string Stage(int32_t stage, int32_t state, uint32_t value) {
        return "SetTextureStageState(" + std::to_string(stage) + "," + std::to_string(state) + "," +
               std::to_string(value) + ")";
    }
    // Float states reach the device as their raw 32 bits, so 10.0f is expected as 0x41200000.
    // Comparing bits also lets a NaN match itself, which a float comparison would refuse.
    static uint32_t Bits(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
    // Clears the recording first, so device.calls holds the calls of this one Apply. The name must
    // be in the catalogue, as the look-up result is used directly.
    void Apply(const char *name, const ShaderParams &params = ShaderParams()) {
        device.calls.clear();
        D3DPixelShader::FindShader(name)->Apply(params);
    }

    D3DTexture mGrey;
    D3DTexture mFalloff;
};

TEST_F(PixelShaderTest, DefaultAndSimpleModulateTheTextureWithTheVertexColour) {
    Apply("Default");
    EXPECT_EQ(device.calls, (std::vector<std::string>{Stage(0, 1, 4), Stage(0, 2, 2), Stage(0, 3, 0), Stage(0, 4, 4),
                                                      Stage(0, 5, 2), Stage(0, 6, 0), Stage(1, 1, 1), Stage(1, 4, 1)}));
    Apply("Simple");
    EXPECT_EQ(device.calls, (std::vector<std::string>{Stage(0, 1, 5), Stage(0, 2, 2), Stage(0, 3, 0), Stage(0, 4, 4),
                                                      Stage(0, 5, 2), Stage(0, 6, 0), Stage(1, 1, 1), Stage(1, 4, 1)}));
    // Colour and alpha states bypass the cache: the same set-up again makes the same calls.
    const std::vector<std::string> first = device.calls;
    Apply("Simple");
    EXPECT_EQ(device.calls, first);
}

TEST_F(PixelShaderTest, LookupsAreExactAndAnEmptyNameMeansSimple) {
    EXPECT_EQ(D3DPixelShader::FindShader("")->mName, "Simple");
    EXPECT_EQ(D3DPixelShader::FindShader("Default")->mName, "Default");
    EXPECT_EQ(D3DPixelShader::FindShader("simple").get(), nullptr);
    EXPECT_EQ(Lines("Render"), std::vector<std::string>{"FindShader:Unable to find pixel shader \"simple\""});
    // The render device's own drawing uses "Default" with plain parameters.
    RenderDevice::mpDefaultPixelShader = nullptr;
    device.calls.clear();
    // With mpDefaultPixelShader null, this call has to find "Default" itself, and it keeps the
    // result there.
    RenderDevice::ApplyDefaultPixelShader();
    EXPECT_EQ(RenderDevice::mpDefaultPixelShader, D3DPixelShader::FindShader("Default").get());
    EXPECT_EQ(device.calls.front(), Stage(0, 1, 4));
    RenderDevice::mpDefaultPixelShader = nullptr;
}

TEST_F(PixelShaderTest, DiffuseStagesFollowTheCatalogue) {
    // Lightmap has its light map on stage 0, so its diffuse texture moves to 1; BumpDiffuse has
    // the bump map on 0 and the falloff texture on 1, which leaves 2.
    const std::vector<std::pair<std::string, int32_t>> stages = {
        {"Default", 0}, {"Simple", 0}, {"Lightmap", 1}, {"Bump", 0}, {"BumpLightmap", 1}, {"Env", 0},
        {"EnvLightmap", 1}, {"BumpDiffuse", 2}};
    for (const auto &[name, stage] : stages)
        EXPECT_EQ(D3DPixelShader::FindShader(name.c_str())->GetDiffuseStage(), stage) << name;
}

TEST_F(PixelShaderTest, LightMapStagesFollowTheLightingMode) {
    // Pairs the two global flags with the value expected for state 1 of stage 1. The last row
    // shows the precedence: with both flags set the result is 2, as for baseTextureOnly alone.
    const struct {
        bool lightmapsOnly, baseTextureOnly;
        uint32_t op;
    } modes[] = {{false, false, 5}, {true, false, 3}, {false, true, 2}, {true, true, 2}};
    for (const auto &mode : modes) {
        RenderDevice::mbLightmapsOnly = mode.lightmapsOnly;
        RenderDevice::mbBaseTextureOnly = mode.baseTextureOnly;
        for (const char *name : {"Lightmap", "BumpLightmap", "EnvLightmap"}) {
            Apply(name);
            EXPECT_EQ(device.CallsStartingWith("SetTextureStageState(1,1,"), std::vector<std::string>{Stage(1, 1, mode.op)})
                << name;
        }
    }
    // The light map (none here) is bound on stage 0 with wrapped, filtered sampling.
    RenderDevice::mbLightmapsOnly = RenderDevice::mbBaseTextureOnly = false;
    // The loop above has already applied this shader, and a cached state isn't sent again; the
    // sampling states that open the list below need empty caches to appear.
    ClearDeviceCaches();
    Apply("Lightmap");
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                Stage(0, 17, 2), Stage(0, 16, 2), Stage(0, 18, 2), Stage(0, 13, 1), Stage(0, 14, 1),
                                Stage(0, 1, 13), Stage(0, 2, 2), Stage(0, 3, 0), Stage(0, 4, 2), Stage(0, 5, 0),
                                Stage(0, 6, 0), Stage(1, 1, 5), Stage(1, 2, 2), Stage(1, 3, 1), Stage(1, 4, 2),
                                Stage(1, 5, 2), Stage(1, 6, 0), Stage(2, 1, 1), Stage(2, 4, 1)}));
    EXPECT_EQ(RenderDevice::mTextures[0], nullptr);
}

TEST_F(PixelShaderTest, BumpHeightsAreClampedExceptByTheBumpShader) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The clamp keeps heights within -10 to 10, and NaN, which has no order, must come out as the
    // upper bound.
    const struct {
        float height;
        float clamped;
    } heights[] = {{25.0f, 10.0f}, {-25.0f, -10.0f}, {nan, 10.0f}, {3.5f, 3.5f}};
    const std::vector<std::pair<std::string, int32_t>> shaders = {
        {"Bump", 2}, {"BumpLightmap", 2}, {"Env", 2}, {"EnvLightmap", 2}, {"BumpDiffuse", 0}};
    for (const auto &h : heights) {
        BumpMaterial material;
        material.height = h.height;
        for (const auto &[name, stage] : shaders) {
            Apply(name.c_str(), material);
            // Bump passes the height through untouched: for 25 it sends the bits of 25, where the
            // others send those of 10.
            const uint32_t expected = name == "Bump" ? Bits(h.height) : Bits(h.clamped);
            EXPECT_EQ(device.CallsStartingWith("SetTextureStageState(" + std::to_string(stage) + ",7,"),
                      std::vector<std::string>{Stage(stage, 7, expected)})
                << name << " " << h.height;
            EXPECT_EQ(device.CallsStartingWith("SetTextureStageState(" + std::to_string(stage) + ",10,"),
                      std::vector<std::string>{Stage(stage, 10, expected)})
                << name << " " << h.height;
        }
    }
}

TEST_F(PixelShaderTest, AMissingBumpMapIsGreyForTheEnvironmentAndNullForTheBumpShaders) {
    // 23 differs from the 22 that Env and EnvLightmap send regardless, so the checks can tell that
    // Bump follows mBumpMapOp.
    RenderDevice::mBumpMapOp = 23;
    Apply("Env");
    EXPECT_EQ(RenderDevice::mTextures[2], &mGrey);
    EXPECT_EQ(device.CallsStartingWith("SetTextureStageState(2,1,"), std::vector<std::string>{Stage(2, 1, 22)});
    Apply("EnvLightmap");
    EXPECT_EQ(RenderDevice::mTextures[2], &mGrey);
    EXPECT_EQ(device.CallsStartingWith("SetTextureStageState(2,1,"), std::vector<std::string>{Stage(2, 1, 22)});
    Apply("Bump");
    EXPECT_EQ(RenderDevice::mTextures[2], nullptr);
    EXPECT_EQ(device.CallsStartingWith("SetTextureStageState(2,1,"), std::vector<std::string>{Stage(2, 1, 23)});
    EXPECT_EQ(RenderDevice::mTextures[3], &RenderDevice::mSpecularTextures[1]) << "the specular spot";
    Apply("BumpDiffuse");
    EXPECT_EQ(RenderDevice::mTextures[0], nullptr);
    EXPECT_EQ(RenderDevice::mTextures[1], &mFalloff);
    RenderDevice::mBumpMapOp = 1;
}

TEST_F(PixelShaderTest, CompilingWithoutPixelShaderSupportSucceedsWithoutAHandle) {
    // The using-declaration makes CompileShader callable from the test, and the empty overrides
    // give the class its own Create and Apply that do nothing.
    struct Compiling : D3DPixelShader {
        void Create() override {}
        void Apply(const ShaderParams &) override {}
        using D3DPixelShader::CompileShader;
    } shader;
    RenderDevice::mbPixelShaders = false;
    EXPECT_TRUE(shader.CompileShader("ps.1.1\nmov r0, v0\n"));
    EXPECT_EQ(shader.mHandle, 0);
    EXPECT_TRUE(device.calls.empty());
    // A shader with handle 0 has nothing to delete, so the release must skip it.
    D3DPixelShader::ReleaseAll();
    EXPECT_TRUE(device.CallsStartingWith("DeletePixelShader").empty()) << "no shader has a handle";
}

} // namespace
