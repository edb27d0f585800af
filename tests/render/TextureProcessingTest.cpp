// Texture processing: compression, format conversion, shrinking, bump maps, light-map alpha, the
// alpha survey, the colour bleed and the blur, each checked on the texels it leaves.
#include "render/D3DTexture.h"
#include "render/TextureProcessing.h"
#include "tests/render/TextureTestSupport.h"

namespace {

using TextureProcessingTest = TextureFixture;

// DXT blocks keep a colour to within the steps of their 5-6-5 end points.
void ExpectNear(uint32_t actual, uint32_t expected, int32_t tolerance) {
    // Each channel is one byte of the word, from blue at shift 0 up to alpha at shift 24, and is
    // compared on its own so a carry cannot hide an error.
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_NEAR(static_cast<int32_t>((actual >> (8 * c)) & 0xFF),
                    static_cast<int32_t>((expected >> (8 * c)) & 0xFF), tolerance)
            << std::hex << actual << " " << expected;
}

TEST_F(TextureProcessingTest, CompressionPicksDxtByAlphaAndKeepsTheImage) {
    const struct {
        D3DFORMAT from;
        uint32_t to;
    } cases[] = {{D3DFMT_A8R8G8B8, static_cast<uint32_t>(D3DFMT_DXT5)},
                 {D3DFMT_X8R8G8B8, static_cast<uint32_t>(D3DFMT_DXT1)},
                 {D3DFMT_DXT1, static_cast<uint32_t>(D3DFMT_DXT1)}};
    for (const auto &c : cases) {
        D3DTexture texture;
        Fill(texture, 8, 8, std::vector<uint32_t>(64, 0xFF3068C8u));
        // Fill makes A8R8G8B8 textures, so that case is ready as it stands and the others are
        // converted first.
        if (c.from != D3DFMT_A8R8G8B8) {
            ASSERT_TRUE(texture.ConvertFormat(c.from));
        }
        texture.Compress();
        // The choice follows the format and not the texels: every texel here is opaque, yet
        // A8R8G8B8 becomes DXT5 because it has an alpha channel. The loop below forces alpha to
        // 255, so just the colours are compared.
        EXPECT_EQ(texture.mD3DFormat, c.to) << c.from;
        for (uint32_t texel : Texels(texture))
            ExpectNear(texel | 0xFF000000u, 0xFF3068C8u, 8);
    }
}

TEST_F(TextureProcessingTest, AFailedConversionKeepsTheTexture) {
    D3DTexture texture;
    texture.mName = "kept.d3dtx";
    Fill(texture, 2, 2, {1u, 2u, 3u, 4u});
    // A depth format cannot hold these texels. The call must return false, name the texture on the
    // console and leave both format and pixels as they were.
    EXPECT_FALSE(texture.ConvertFormat(D3DFMT_D24S8));
    EXPECT_TRUE(ConsoleSaid("ConvertFormat: could not convert texture \"kept.d3dtx\""));
    EXPECT_EQ(texture.mD3DFormat, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
    EXPECT_EQ(Texels(texture), (std::vector<uint32_t>{1u, 2u, 3u, 4u}));
    // A texture that was never created has nothing to convert and fails as well.
    D3DTexture none;
    EXPECT_FALSE(none.ConvertFormat(D3DFMT_A8R8G8B8));
}

TEST_F(TextureProcessingTest, LightmapAlphaLiftsOpaqueTexelsOnce) {
    D3DTexture texture;
    Fill(texture, 2, 2, {0x00112233u, 0x07112233u, 0x08112233u, 0xFF112233u});
    // The boundary lies between 7 and 8: alpha 0x07 stays, while 0x08 and 0xFF both become 0x7F.
    // Colours are not touched.
    texture.PrepareLightmapAlpha();
    EXPECT_TRUE(texture.mbAlphaHDR);
    EXPECT_EQ(Texels(texture), (std::vector<uint32_t>{0x00112233u, 0x07112233u, 0x7F112233u, 0x7F112233u}));
    Fill(texture, 2, 2, std::vector<uint32_t>(4, 0xFF112233u));
    // The flag marks a texture as already prepared, so the call must leave its alpha of 0xFF
    // alone.
    texture.mbAlphaHDR = d_bool(true);
    texture.PrepareLightmapAlpha();
    EXPECT_EQ(Texels(texture)[0], 0xFF112233u);

    // A compressed light map is converted for real: its colours are still there after the change.
    D3DTexture compressed;
    Fill(compressed, 4, 4, std::vector<uint32_t>(16, 0xFF3068C8u));
    compressed.Compress();
    ASSERT_EQ(compressed.mD3DFormat, static_cast<uint32_t>(D3DFMT_DXT5));
    compressed.PrepareLightmapAlpha();
    EXPECT_EQ(compressed.mD3DFormat, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
    for (uint32_t texel : Texels(compressed))
        ExpectNear(texel, 0x7F3068C8u, 8);
}

TEST_F(TextureProcessingTest, ShrinkToFitHalvesWithOpaqueAverages) {
    D3DTexture big;
    Fill(big, 1024, 512, std::vector<uint32_t>(1024 * 512, 0xFF808080u), true);
    // Both sides are halved together until both fit: 1024 × 512, 512 × 256, 256 × 128. The height
    // already fits after one step but follows the width, which keeps the proportions.
    big.ShrinkToFit(256, 256);
    EXPECT_EQ(big.mWidth, 256u);
    EXPECT_EQ(big.mHeight, 128u);
    EXPECT_TRUE(big.mbIsMipMapped);
    EXPECT_EQ(Texels(big)[0], 0xFF808080u);
    D3DTexture fits;
    Fill(fits, 4, 4, std::vector<uint32_t>(16, 1u));
    fits.ShrinkToFit(4, 8);
    EXPECT_EQ(fits.mWidth, 4u);

    // Transparent texels (alpha 0 to 7) take no part; a block without opaque texels becomes 0.
    const TextureProcessing::Image image = {0xFF000010u, 0x07FFFFFFu, 0x00FFFFFFu, 0x07FFFFFFu,
                                            0x80000020u, 0xFF000031u, 0x00000000u, 0x01000000u};
    int32_t width = 0, height = 0;
    // The left block has three opaque texels. Alpha is (255 + 128 + 255) / 3 = 212.67, cut to
    // 0xD4, and blue is (16 + 32 + 49) / 3 = 32.33, cut to 0x20. The right block has none and
    // gives 0.
    const TextureProcessing::Image half = TextureProcessing::Halve(image, 4, 2, width, height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(half, (TextureProcessing::Image{0xD4000020u, 0u}));
}

TEST_F(TextureProcessingTest, BumpMapsComeFromHeightDifferencesWithWrapAround) {
    const struct {
        int32_t device;
        uint32_t format;
    } devices[] = {{60, D3DFMT_V8U8}, {22, D3DFMT_X8R8G8B8}};
    for (const auto &d : devices) {
        RenderDevice::mBumpMapFormat = d.device;
        D3DTexture flat;
        // Luminances 0, 100 in both rows: the neighbours either side are equal with wrap-around.
        Fill(flat, 2, 2, {0xFF000000u, 0xFF646464u, 0xFF000000u, 0xFF646464u});
        // A second call further down must leave the format as it is, since the texture is a bump
        // map by then.
        flat.MakeBumpMap();
        EXPECT_EQ(flat.mType, D3DTexture::eType_BumpMap);
        EXPECT_EQ(flat.mD3DFormat, d.format);
        int32_t pitch = 0;
        const uint8_t *bits = flat.Lock(pitch);
        ASSERT_NE(bits, nullptr);
        // Two texels per row take 4 bytes in V8U8 and 8 in X8R8G8B8. Rows are stepped by the
        // pitch, which may be larger than that.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t i = 0; i < (d.format == D3DFMT_V8U8 ? 4 : 8); ++i)
                EXPECT_EQ(bits[y * pitch + i], 0) << d.device;
        flat.Unlock();
        flat.MakeBumpMap();
        EXPECT_EQ(flat.mD3DFormat, d.format);
    }
    RenderDevice::mBumpMapFormat = 60;
    D3DTexture ramp;
    // One row of luminances 0, 40, 80, 120: du at x = 1 is (0 - 80) / 2 = -40; at x = 0 (120 - 40) / 2.
    Fill(ramp, 4, 1, {0xFF000000u, 0xFF282828u, 0xFF505050u, 0xFF787878u});
    ramp.MakeBumpMap();
    int32_t pitch = 0;
    const uint8_t *bits = ramp.Lock(pitch);
    ASSERT_NE(bits, nullptr);
    // V8U8 stores two signed bytes per texel, du first, so byte 2 is du at x = 1 and byte 1 is dv
    // at x = 0. The single row is its own neighbour above and below, so dv is 0.
    EXPECT_EQ(static_cast<int8_t>(bits[0]), 40);
    EXPECT_EQ(static_cast<int8_t>(bits[2]), -40);
    EXPECT_EQ(static_cast<int8_t>(bits[1]), 0);
    ramp.Unlock();
    // The format is static and would carry over into later tests.
    RenderDevice::mBumpMapFormat = 22;
}

TEST_F(TextureProcessingTest, AlphaSurveyCountsDistinctAlphas) {
    D3DTexture opaque, halves, mixed;
    Fill(opaque, 2, 2, std::vector<uint32_t>(4, 0xFF123456u));
    Fill(halves, 2, 2, {0x00000000u, 0xFF000000u, 0x00000000u, 0xFF000000u});
    Fill(mixed, 2, 2, {0x00000000u, 0x80000000u, 0xFF000000u, 0xFF000000u});
    // One alpha, all opaque, gives 0; the pair 0 and 255 gives 1; a third value such as 0x80 gives
    // 2. A format without alpha, like R5G6B5 below, counts as opaque.
    EXPECT_EQ(opaque.AnalyzeAlpha(), 0);
    EXPECT_EQ(halves.AnalyzeAlpha(), 1);
    EXPECT_EQ(mixed.AnalyzeAlpha(), 2);
    halves.Compress();
    EXPECT_EQ(halves.AnalyzeAlpha(), 1);
    ASSERT_TRUE(opaque.ConvertFormat(D3DFMT_R5G6B5));
    EXPECT_EQ(opaque.AnalyzeAlpha(), 0);
}

TEST_F(TextureProcessingTest, DilationBleedsOpaqueColourIntoTransparentTexels) {
    // One opaque texel in the middle of a transparent 3 x 3: every neighbour takes its colour.
    std::vector<uint32_t> texels(9, 0u);
    // Index 4 is row 1, column 1 of the 3 × 3. The comparison below includes alpha, so the filled
    // neighbours become opaque as well.
    texels[4] = 0xFF204060u;
    D3DTexture texture;
    Fill(texture, 3, 3, texels);
    texture.DilateEdges();
    for (uint32_t texel : Texels(texture))
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(static_cast<int32_t>((texel >> (8 * c)) & 0xFF),
                        static_cast<int32_t>((0xFF204060u >> (8 * c)) & 0xFF), 1);

    // Edge neighbours weigh 1.0, corners 0.6: (1.0 × 100 + 0.6 × 200) / 1.6 = 137.5.
    const TextureProcessing::Image image = {0u, 0xFF000064u, 0u, 0xFF0000C8u};
    TextureProcessing::Image result;
    // The result counts the texels filled, here the two on the left. For texel 0 the edge
    // neighbour is 100 and the corner 200, and 137.5 is cut to 0x89. Neighbours outside the image
    // are not wrapped around, and opaque texels are copied unchanged.
    EXPECT_EQ(TextureProcessing::DilatePass(image, result, 2, 2), 2);
    EXPECT_EQ(result[0] & 0xFF, 0x89u);
    EXPECT_EQ(result[1], 0xFF000064u);
}

TEST_F(TextureProcessingTest, BlurReportsItsKernelAndRunsOnlyWithARadiusOfTwo) {
    // The kernel has a centre weight and kBlurKernelHalf more on either side, so a smaller array
    // would be overrun.
    float weights[2 * TextureProcessing::kBlurKernelHalf + 1];
    EXPECT_EQ(TextureProcessing::BlurKernel(0.05f, weights), 3);
    EXPECT_EQ(TextureProcessing::BlurKernel(0.01f, weights), 0);

    std::vector<uint32_t> texels(25, 0xFF000000u);
    texels[12] = 0xFFFFFFFFu;
    D3DTexture texture;
    Fill(texture, 5, 5, texels);
    // A kernel size of 0 is reported, but no texel may change.
    texture.Blur(0.01f);
    EXPECT_TRUE(ConsoleSaid("Kernel size: 0"));
    EXPECT_EQ(Texels(texture), texels);
    texture.Blur(0.05f);
    EXPECT_TRUE(ConsoleSaid("Kernel size: 3"));
    EXPECT_TRUE(ConsoleSaid("Blur: "));
    const std::vector<uint32_t> blurred = Texels(texture);
    // The white centre, index 12, must lose brightness to its neighbours, and those to the left
    // and right must gain equally. Exact weights are left open, so the kernel can be tuned without
    // changing these checks.
    EXPECT_LT(blurred[12] & 0xFF, 0xFFu);
    EXPECT_GT(blurred[11] & 0xFF, 0u);
    EXPECT_EQ(blurred[11] & 0xFF, blurred[13] & 0xFF);
}

} // namespace
