// The light constants of the vertex shaders, from a scene's light groups, through a recording device.
#include <cmath>
#include <string>
#include <vector>

#include "render/D3DMesh.h"
#include "render/D3DShader.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Light.h"
#include "render/RenderObject_Mesh.h"
#include "render/ShaderParams.h"
#include "scene/LightInstance.h"
#include "tests/render/RecordingD3DDevice.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

// A material lit by the group "default".
struct Material : ShaderParams {
    // With the scene's ambient of 0.25 per channel this gives the 0.35, 0.45, 0.55 that the tests
    // expect in c9. The three channels differ so that a swapped channel would show.
    Color ambient{0.1f, 0.2f, 0.3f, 0.0f};
    Color specular{0.0f, 0.0f, 0.0f, 1.0f};
    bool selfIlluminated = false;
    String group = "default";

    Color GetAmbientColor() const override { return ambient; }
    Color GetSpecularColor() const override { return specular; }
    bool IsSelfIlluminated() const override { return selfIlluminated; }
    const String &GetLightingGroup() const override { return group; }
};

class ShaderLightingTest : public ComponentTest {
protected:
    // The device is installed before the scene is built. The lamp gets a different value for each
    // channel and setting, so every number that reaches a register can be traced back to its
    // source.
    ShaderLightingTest() {
        // The render state cache is static and outlives a test. States left in it would be taken
        // as already set on a device that has never seen them.
        RenderDevice::mRenderStates.clear();
        RenderDevice::mpDevice = &device;
        mScene.mName = "lit.scene";
        // The lamp is a point light (and, by the module's default, the bump light).
        AddAgents(mScene, {{"Lamp", {"module_light.prop"}, Vector3(1.0f, 0.0f, 1.0f)},
                           {"Box", {}, Vector3(0.0f, 0.0f, 1.0f)}});
        // The start keys are placed before the scene is initialised. Colour times dimmer gives
        // (0.5, 0.25, 0.125) in c11, while the intensity of 2 stays separate and goes to the w of
        // c10.
        SetStartKey(mScene, "Lamp", "Light Color", Color(1.0f, 0.5f, 0.25f, 1.0f));
        SetStartKey(mScene, "Lamp", "Light Intensity", 2.0f);
        SetStartKey(mScene, "Lamp", "Light Dimmer", 0.5f);
        SetStartKey(mScene, "Lamp", "Light Max Distance", 4.0f);
        mScene.Initialize();
        mScene.SetAmbientColor(Color(0.25f, 0.25f, 0.25f, 1.0f));
        // The box is turned a quarter about z: the lamp, 1 along world x, lies 1 along its -y.
        Quaternion turn;
        // The offset from box to lamp is (1, 0, 0) in world space. Undoing a quarter turn about z
        // takes it to (0, -1, 0), so a position left in world space cannot pass for one in object
        // space.
        turn.SetEuler(0.0f, 0.0f, 1.5707964f);
        Agent::FindAgent("Box")->GetNode()->SetLocalRotation(turn);
        mBox = Agent::FindAgent("Box");
        // Three different values, so that the register holding the camera position is easy to
        // recognise: c21 for the plain bump light, c4 for the skinned shaders.
        RenderDevice::mEyePosition = Vector3(5.0f, 6.0f, 7.0f);
    }
    // The scene and the shaders go while the device is still installed. The static eye position,
    // state cache and device pointer are then reset, as the next test would otherwise inherit
    // them, the last as a dangling pointer.
    ~ShaderLightingTest() override {
        mScene.Shutdown();
        D3DShader::DeleteAll();
        RenderDevice::mRenderStates.clear();
        RenderDevice::mEyePosition = Vector3();
        RenderDevice::mpDevice = nullptr;
    }

    // The registers written since the last call, in order.
    std::vector<int> Written() {
        std::vector<int> registers;
        // The register number follows the opening bracket, and stoi stops at the first character
        // that is not a digit.
        for (const std::string &call : device.CallsStartingWith("SetVertexShaderConstant("))
            registers.push_back(std::stoi(call.substr(std::string("SetVertexShaderConstant(").size())));
        // All recorded calls are dropped, not just the constants, so that the next call reports
        // what was written after this one. The register contents stay and can still be checked
        // afterwards.
        device.calls.clear();
        return registers;
    }
    ::testing::AssertionResult Near(int reg, float x, float y, float z, float w) const {
        const float *v = device.Register(reg);
        const float expected[4] = {x, y, z, w};
        // The tolerance absorbs the rounding of the rotation and of the colour products. Values
        // that pass through unchanged are compared exactly, as text, by the tests.
        for (int i = 0; i < 4; ++i)
            if (std::fabs(v[i] - expected[i]) > 1e-5f)
                return ::testing::AssertionFailure() << "c" << reg << " is " << device.RegisterText(reg);
        return ::testing::AssertionSuccess();
    }

    RecordingD3DDevice device;
    Scene mScene;
    Ptr<Agent> mBox;
};

// The flags are separate bits, so adding them combines them. Bump light and marking are left out
// and added by the tests that need them.
constexpr uint32_t kVertexLight = D3DShader::eLightAmbient + D3DShader::eLightPoint + D3DShader::eLightDirectional;

TEST_F(ShaderLightingTest, WithoutALightGroupTheObjectIsFullyLitWithoutVariation) {
    Material nowhere;
    nowhere.group = "no such group";
    const ShaderParams plain;
    for (const ShaderParams *params : {static_cast<const ShaderParams *>(&nowhere), &plain}) {
        // The bump bit is set too, but without a light group none of the bump light's registers
        // c8, c21 and c22 is written. c23 is set to zero instead.
        D3DShader::SetLightConstants(mBox, *params, kVertexLight + D3DShader::eLightBump);
        EXPECT_EQ(Written(), (std::vector<int>{9, 11, 13, 15, 23}));
        EXPECT_EQ(device.RegisterText(9), "1,1,1,1");
        EXPECT_EQ(device.RegisterText(11), "0,0,0,1");
        EXPECT_EQ(device.RegisterText(13), "0,0,0,1");
        EXPECT_EQ(device.RegisterText(15), "0,0,0,1");
        EXPECT_EQ(device.RegisterText(23), "0,0,0,0");
    }
    // No agent, no scene: the same.
    Ptr<Agent> none;
    // This material names the group that does exist, so the fully lit result comes from the
    // missing agent and not from the group.
    D3DShader::SetLightConstants(none, Material(), kVertexLight);
    EXPECT_EQ(Written(), (std::vector<int>{9, 11, 13, 15, 23}));
}

TEST_F(ShaderLightingTest, OnePointLightFillsTheFirstSlotInObjectSpace) {
    D3DShader::SetLightConstants(mBox, Material(), kVertexLight);
    // c10 and c11 hold the first point light, c12 and c13 the second, and c15 belongs to the
    // directional light. The unused slots are written as well, which keeps values of an earlier
    // object from lighting this one.
    EXPECT_EQ(Written(), (std::vector<int>{9, 10, 11, 12, 13, 15, 23}));
    // 0.1 + 0.25, 0.2 + 0.25 and 0.3 + 0.25.
    EXPECT_TRUE(Near(9, 0.35f, 0.45f, 0.55f, 1.0f)) << "material plus scene ambient";
    EXPECT_TRUE(Near(10, 0.0f, -1.0f, 0.0f, 2.0f)) << "position in object space, intensity";
    EXPECT_TRUE(Near(11, 0.5f, 0.25f, 0.125f, 4.0f)) << "colour times dimmer, maximum distance";
    EXPECT_EQ(device.RegisterText(12), "0,0,0,0");
    EXPECT_EQ(device.RegisterText(13), "0,0,0,1");
    EXPECT_EQ(device.RegisterText(15), "0,0,0,1") << "no directional light";

    // Without the ambient bit the ambient is black.
    D3DShader::SetLightConstants(mBox, Material(), D3DShader::eLightPoint);
    EXPECT_EQ(Written(), (std::vector<int>{9, 10, 11, 12, 13, 15, 23}));
    EXPECT_EQ(device.RegisterText(9), "0,0,0,1");

    // Self-illuminated: white, and no light at all.
    Material glowing;
    glowing.selfIlluminated = true;
    D3DShader::SetLightConstants(mBox, glowing, kVertexLight);
    // The same registers are written as for a lit object. The lamp is replaced by zeros and black
    // here, not skipped, so its values from the previous call do not survive.
    EXPECT_EQ(Written(), (std::vector<int>{9, 10, 11, 12, 13, 15, 23}));
    EXPECT_EQ(device.RegisterText(9), "1,1,1,1");
    EXPECT_EQ(device.RegisterText(10), "0,0,0,0");
    EXPECT_EQ(device.RegisterText(11), "0,0,0,1");
}

TEST_F(ShaderLightingTest, TheBumpLightWithoutPointLightBitStillFillsTheFirstSlot) {
    // "BumpLightmap": ambient and bump light only; the lamp is the first point light.
    D3DShader::SetLightConstants(mBox, Material(), D3DShader::eLightAmbient + D3DShader::eLightBump);
    // c11 appears twice. The first pass has no point light bit and writes black there; the bump
    // light then fills c10 and c11 with the lamp. The later write has to win, which the check of
    // c11 below confirms.
    EXPECT_EQ(Written(), (std::vector<int>{9, 11, 13, 15, 8, 10, 11, 22, 23, 21}));
    EXPECT_EQ(device.RegisterText(8), "0,0,0,1") << "strength follows the first point light";
    EXPECT_TRUE(Near(10, 0.0f, -1.0f, 0.0f, 2.0f));
    EXPECT_TRUE(Near(11, 0.5f, 0.25f, 0.125f, 4.0f));
    EXPECT_EQ(device.RegisterText(13), "0,0,0,1");
    EXPECT_EQ(device.RegisterText(22), "1,0,1,0") << "the bump light's world position";
    // A black specular colour counts as none: white x bump intensity 1 x dimmer 0.5.
    EXPECT_TRUE(Near(23, 0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(device.RegisterText(21), "5,6,7,0") << "the camera";

    // A specular colour that counts scales the strength by its luminance.
    Material shiny;
    // Red alone has a luminance of 0.3, and with the dimmer of 0.5 the strength becomes 0.15.
    shiny.specular = Color(1.0f, 0.0f, 0.0f, 1.0f);
    D3DShader::SetLightConstants(mBox, shiny, kVertexLight + D3DShader::eLightBump);
    // With the point light bit the lamp is already in c10 and c11, so the bump light adds just its
    // own registers and does not write the slot again.
    EXPECT_EQ(Written(), (std::vector<int>{9, 10, 11, 12, 13, 15, 8, 22, 23, 21}));
    EXPECT_TRUE(Near(23, 0.15f, 0.15f, 0.15f, 0.15f));
}

TEST_F(ShaderLightingTest, SkinnedBumpShadersKeepTheBoneScaleAndTheCameraAfterTheLights) {
    D3DShader::CreateAll();
    for (const char *name : {"BumpDeform", "BumpDiffuseDeform"}) {
        // An impossible mode, so that the 0 expected below must have been set by Apply and cannot
        // be left over from the shader before.
        RenderDevice::mCurrentAlphaMode = -1;
        D3DShader::FindShader(name)->Apply(mBox, Material(), false);
        // The bump light writes the camera to c21, where these shaders need the bone scale. The
        // scale has to be written after the lights to remain, and the camera moves to c4.
        EXPECT_EQ(device.RegisterText(21), "256,256,256,256") << name;
        EXPECT_EQ(device.RegisterText(4), "5,6,7,0") << name;
        EXPECT_EQ(device.RegisterText(20), "1,0,0.5,255") << name;
        EXPECT_TRUE(Near(9, 0.35f, 0.45f, 0.55f, 1.0f)) << name;
        EXPECT_EQ(RenderDevice::mCurrentAlphaMode, 0) << name;
    }
}

TEST_F(ShaderLightingTest, MarkingSetsThePendingFlagOfTheChosenLightsOwnMarker) {
    Node *lamp = Agent::FindAgent("Lamp")->GetNode();
    // Two markers on the same node, one under a name and one under the empty name, show which of
    // them the marking looks up.
    auto *named = lamp->AddObjData(new RenderObject_Light(Ptr<Scene>(&mScene)), String("spare"));
    auto *marker = lamp->AddObjData(new RenderObject_Light(Ptr<Scene>(&mScene)), String());

    D3DShader::SetLightConstants(mBox, Material(), kVertexLight);
    EXPECT_FALSE(marker->mbDrawPending) << "without the mark bit";
    Material nowhere;
    nowhere.group = "no such group";
    D3DShader::SetLightConstants(mBox, nowhere, kVertexLight + D3DShader::eLightMark);
    EXPECT_FALSE(marker->mbDrawPending) << "no group, no lights chosen";

    D3DShader::SetLightConstants(mBox, Material(), kVertexLight + D3DShader::eLightMark);
    EXPECT_TRUE(marker->mbDrawPending);
    EXPECT_FALSE(named->mbDrawPending) << "only the marker under the empty name";
    // The mark bit writes no register of its own.
    Written();
    // The mark is already pending from the call above, and a second marking leaves the register
    // list as it is without the bit.
    D3DShader::SetLightConstants(mBox, Material(), kVertexLight + D3DShader::eLightMark);
    EXPECT_EQ(Written(), (std::vector<int>{9, 10, 11, 12, 13, 15, 23}));
}

TEST_F(ShaderLightingTest, TheEvidenceShaderGivesTheDrawnMeshItsAlphaStreamOnTheFirstDrawOnly) {
    D3DShader::CreateAll();
    D3DShader *evidence = D3DShader::FindShader("KyvEvidence");
    ASSERT_NE(evidence, nullptr);
    // Without a mesh render object there is nothing to give a stream.
    device.calls.clear();
    evidence->Apply(mBox, Material(), false);
    EXPECT_TRUE(device.CallsStartingWith("SetStreamSource").empty());

    D3DMesh mesh;
    auto *object = mBox->GetNode()->AddObjData(new RenderObject_Mesh(Ptr<Scene>(&mScene)), String());
    Handle<D3DMesh> handle(&mesh, "evidence.d3dmesh", 0);
    object->SetD3DMesh(handle);
    device.calls.clear();
    // The first draw with a mesh creates the alpha buffer and binds it to stream 6.
    evidence->Apply(mBox, Material(), false);
    ASSERT_NE(mesh.GetAlphaBuffer(), nullptr);
    const auto at = [&](const std::string &prefix) {
        for (size_t i = 0; i < device.calls.size(); ++i)
            if (device.calls[i].rfind(prefix, 0) == 0)
                return i;
        // A call that was not made counts as coming after all others.
        return device.calls.size();
    };
    // Checked first, because the comparisons below say something about order only if the stream
    // was really set.
    ASSERT_LT(at("SetStreamSource(6,"), device.calls.size());
    EXPECT_LT(at("SetVertexShaderConstant(20,"), at("SetStreamSource(6,"));
    EXPECT_LT(at("SetStreamSource(6,"), at("GetTransform")) << "the alpha stream comes before the transforms";
    // A brighter ambient: (material + scene) x 1.5, clamped.
    EXPECT_TRUE(Near(9, 0.525f, 0.675f, 0.825f, 1.0f));

    D3DVertexBuffer *alpha = mesh.GetAlphaBuffer();
    device.calls.clear();
    evidence->Apply(mBox, Material(), false);
    EXPECT_TRUE(device.CallsStartingWith("SetStreamSource").empty());
    // The same buffer as after the first draw: it is kept with the mesh and not built again.
    EXPECT_EQ(mesh.GetAlphaBuffer(), alpha);
    // The object outlives this test's mesh: it lets go of it first.
    object->mhD3DMesh.ClearHandle();
}

} // namespace
