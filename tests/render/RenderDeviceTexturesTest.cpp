// The render device's textures: the binding cache, the built-in white, grey and falloff textures
// and the specular spots kept per eccentricity hundredth.
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using RenderDeviceTexturesTest = TextureFixture;

// The cache compares the D3DTexture pointers and not the Direct3D textures inside them. Neither
// texture here has one, so every binding is logged as null, yet the change from first to second
// still makes a call. Of the five calls the repeat and the one for stage 4 are dropped.
TEST_F(RenderDeviceTexturesTest, BindingsReachTheDeviceOncePerChangeOnStagesZeroToThree) {
    RenderTest::RecordingDirect3D d3d;
    RenderTest::RecordingDevice &recording = d3d.Device();
    RenderDevice::mpDevice = &recording;
    D3DTexture first, second;
    RenderDevice::SetTexture(0, &first);
    RenderDevice::SetTexture(0, &first);
    RenderDevice::SetTexture(4, &first);
    RenderDevice::SetTexture(0, &second);
    RenderDevice::SetTexture(0, nullptr);
    EXPECT_EQ(recording.Matching("SetTexture"),
              (std::vector<std::string>{"SetTexture 0 null", "SetTexture 0 null", "SetTexture 0 null"}));
    // The recording device ends with this scope, so the static pointer goes back to the fixture's
    // device first.
    RenderDevice::mpDevice = device;
}

TEST_F(RenderDeviceTexturesTest, ATextureThatGoesIsUnboundSoThatNoLaterOneIsTakenForIt) {
    RenderTest::RecordingDirect3D d3d;
    RenderTest::RecordingDevice &recording = d3d.Device();
    RenderDevice::mpDevice = &recording;
    // Made on the heap so that it can be destroyed in mid-test while still bound. A later texture
    // could get the same address, and a stale cache entry would then swallow its binding.
    auto *going = new D3DTexture;
    D3DTexture staying;
    RenderDevice::SetTexture(1, going);
    RenderDevice::SetTexture(2, &staying);
    recording.Forget();
    // The destructor clears only the stage that holds this texture, and stage 2 keeps its own.
    delete going;
    EXPECT_EQ(recording.calls, std::vector<std::string>{"SetTexture 1 null"});
    EXPECT_EQ(RenderDevice::mTextures[1], nullptr);
    EXPECT_EQ(RenderDevice::mTextures[2], &staying);
    // Unbound while the recording device is still in place. Otherwise the destructor of staying
    // would do it after the pointer is restored, on the fixture's device.
    RenderDevice::SetTexture(2, nullptr);
    RenderDevice::mpDevice = device;
}

TEST_F(RenderDeviceTexturesTest, BuiltInTexturesAreSolidColoursAndAFalloffDisc) {
    RenderDevice::CreateDefaultResources();
    ASSERT_NE(RenderDevice::mpWhiteTexture, nullptr);
    EXPECT_EQ(Texels(*RenderDevice::mpWhiteTexture)[5] & 0x00FFFFFFu, 0x00FEFEFEu);
    EXPECT_EQ(Texels(*RenderDevice::mpGreyTexture)[5] & 0x00FFFFFFu, 0x007F7F7Fu);
    D3DTexture &falloff = *RenderDevice::mpFalloffTexture;
    EXPECT_EQ(falloff.mWidth, 128u);
    const std::vector<uint32_t> disc = Texels(falloff);
    // At the corner x and y are both -1, so 1 - x^2 - y^2 is -1, and the texel is held at 0.
    EXPECT_EQ(disc[0], 0u);
    // Near the middle the value is almost 255; the alpha stays 0.
    EXPECT_GT(disc[64 * 128 + 64] & 0xFF, 250u);
    EXPECT_EQ(disc[64 * 128 + 64] >> 24, 0u);
    RenderDevice::ReleaseResources();
    EXPECT_EQ(RenderDevice::mpWhiteTexture, nullptr);
}

TEST_F(RenderDeviceTexturesTest, SpecularSpotsAreKeptPerHundredthOfEccentricity) {
    // Eccentricities share a texture by hundredths held between 1 and 100, so 0, 0.005 and 0.01
    // all use key 1 and 3.0 uses key 100.
    D3DTexture *smallest = RenderDevice::GetSpecularTexture(0.0f);
    EXPECT_EQ(RenderDevice::GetSpecularTexture(0.005f), smallest);
    EXPECT_EQ(RenderDevice::GetSpecularTexture(0.01f), smallest);
    D3DTexture *widest = RenderDevice::GetSpecularTexture(3.0f);
    EXPECT_NE(widest, smallest);
    EXPECT_EQ(RenderDevice::mSpecularTextures.count(1), 1u);
    EXPECT_EQ(RenderDevice::mSpecularTextures.count(100), 1u);
    // A full chain from 64 down to 1 texel: 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(widest->mNumMipLevels, 7u);
    const std::vector<uint32_t> spot = Texels(*widest);
    EXPECT_EQ(spot[32 * 64 + 32], 0xFFFFFFFFu);
    EXPECT_EQ(spot[0], 0xFF000000u);
    RenderDevice::ReleaseResources();
    EXPECT_TRUE(RenderDevice::mSpecularTextures.empty());
}

} // namespace
