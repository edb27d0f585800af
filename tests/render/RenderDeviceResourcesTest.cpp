// The render device's own resources on a Direct3D device without a display: the built-in
// textures, the specular spot textures by eccentricity and the unit quad, and the texture cache.
#include "tests/render/RecordingDevice.h"
#include "tests/render/TextureTestSupport.h"

namespace {

class RenderDeviceResources : public TextureFixture {
protected:
    // The texel at (x, y) of level 0 as an A8R8G8B8 word.
    static uint32_t Texel(D3DTexture &texture, int32_t x, int32_t y) {
        int32_t width = 0, height = 0;
        texture.GetLevelSize(0, width, height);
        return Texels(texture)[static_cast<size_t>(y) * width + x];
    }
};

} // namespace

TEST_F(RenderDeviceResources, TheBuiltInTexturesAndTheQuad) {
    RenderDevice::CreateDefaultResources();
    ASSERT_NE(RenderDevice::mpWhiteTexture, nullptr);
    EXPECT_EQ(Texel(*RenderDevice::mpWhiteTexture, 2, 2) & 0xFFFFFFu, 0xFEFEFEu);
    EXPECT_EQ(Texel(*RenderDevice::mpGreyTexture, 0, 3) & 0xFFFFFFu, 0x7F7F7Fu);

    // The falloff: brightest in the middle, dark at the corners and edges, alpha 0.
    D3DTexture &falloff = *RenderDevice::mpFalloffTexture;
    EXPECT_EQ(falloff.mWidth, 128u);
    EXPECT_EQ(falloff.mNumMipLevels, 1u);
    EXPECT_EQ(Texel(falloff, 63, 63), 0x00FEFEFEu);
    EXPECT_EQ(Texel(falloff, 0, 0), 0u);
    EXPECT_EQ(Texel(falloff, 0, 63), 0u);
    // x = 2 * 95 / 127 - 1, y = 2 * 63 / 127 - 1: 255 * (1 - x^2 - y^2) = 192.9...
    EXPECT_EQ(Texel(falloff, 95, 63), 0x00C0C0C0u);

    // The unit quad's corners and texture coordinates.
    ASSERT_TRUE(RenderDevice::mQuadPositions.Lock(true));
    float positions[12];
    std::memcpy(positions, RenderDevice::mQuadPositions.mpLockedData, sizeof(positions));
    RenderDevice::mQuadPositions.Unlock();
    EXPECT_EQ(std::vector<float>(positions, positions + 12), (std::vector<float>{0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1}));
    ASSERT_TRUE(RenderDevice::mQuadUVs.Lock(true));
    float uvs[8];
    std::memcpy(uvs, RenderDevice::mQuadUVs.mpLockedData, sizeof(uvs));
    RenderDevice::mQuadUVs.Unlock();
    EXPECT_EQ(std::vector<float>(uvs, uvs + 8), (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));

    RenderDevice::ReleaseResources();
    EXPECT_EQ(RenderDevice::mpWhiteTexture, nullptr);
    EXPECT_EQ(RenderDevice::mpFalloffTexture, nullptr);
    EXPECT_EQ(RenderDevice::mQuadPositions.mpD3DVertexBuffer, nullptr);
}

TEST_F(RenderDeviceResources, SpecularTexturesAreMadeOncePerHundredthOfEccentricity) {
    D3DTexture *smallest = RenderDevice::GetSpecularTexture(0.0f);
    EXPECT_EQ(RenderDevice::GetSpecularTexture(0.005f), smallest);
    EXPECT_EQ(RenderDevice::GetSpecularTexture(0.01f), smallest);
    EXPECT_EQ(RenderDevice::GetSpecularTexture(-5.0f), smallest);
    D3DTexture *widest = RenderDevice::GetSpecularTexture(3.0f);
    EXPECT_NE(widest, smallest);
    EXPECT_EQ(RenderDevice::GetSpecularTexture(1.0f), widest);
    EXPECT_EQ(RenderDevice::mSpecularTextures.size(), 2u);
    EXPECT_EQ(RenderDevice::mSpecularTextures.count(1), 1u);
    EXPECT_EQ(RenderDevice::mSpecularTextures.count(100), 1u);

    // A bright opaque spot in the middle that fades to black at radius 31.
    EXPECT_EQ(widest->mWidth, 64u);
    EXPECT_GT(widest->mNumMipLevels, 1u);
    EXPECT_EQ(Texel(*widest, 32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(Texel(*widest, 0, 0), 0xFF000000u);
    // d = 15 / 31: 255 * cos(d * pi / 2) ^ 2 = 133.9, truncated
    const uint32_t half = Texel(*widest, 32, 47) & 0xFFu;
    EXPECT_EQ(half, 133u);
    EXPECT_LT(Texel(*smallest, 32, 40) & 0xFFu, half) << "a small eccentricity makes a tight spot";
    RenderDevice::ReleaseResources();
    EXPECT_TRUE(RenderDevice::mSpecularTextures.empty());
}

TEST(RenderDeviceTextures, TextureBindingsGoThroughTheCache) {
    RenderTest::RecordingDevice device;
    RenderDevice::mpDevice = &device;
    D3DTexture first, second;
    RenderDevice::SetTexture(0, &first);
    RenderDevice::SetTexture(0, &first);
    RenderDevice::SetTexture(4, &second); // no such stage
    RenderDevice::SetTexture(-1, &second);
    RenderDevice::SetTexture(3, &second);
    RenderDevice::SetTexture(0, nullptr);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetTexture 0 null", "SetTexture 3 null", "SetTexture 0 null"}))
        << "textures without a Direct3D texture bind none";
    EXPECT_EQ(RenderDevice::mTextures[3], &second);
    RenderDevice::mpDevice = nullptr;
}
