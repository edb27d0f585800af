#pragma once
// The pixel work behind the texture operations that rewrite a texture's texels: halving with
// opaque-only averages, light-map alpha, the alpha survey, bump maps from height maps, the colour
// bleed into transparent texels and the Gaussian blur. Images are rows of 0xAARRGGBB words (the
// native A8R8G8B8 texel), without padding; a texel counts as opaque when its alpha is above 7.
#include <cstdint>
#include <vector>

#include "Shared/DirectXCompat/dx8/D3DTextureTypes.h"

class TextureProcessing {
public:
    using Image = std::vector<uint32_t>;

    static constexpr uint32_t kTransparentAlphaMax = 7;
    static constexpr uint32_t kLightmapAlpha = 127;
    static constexpr int32_t kBlurKernelHalf = 40;
    static constexpr int32_t kDilatePasses = 4;

    static bool IsOpaque(uint32_t argb) { return (argb >> 24) > kTransparentAlphaMax; }

    // Half the size (each side at least 1): every texel is the per-channel integer average of the
    // opaque texels of the 2 x 2 block under it, or 0 when the block has none.
    static Image Halve(const Image &source, int32_t width, int32_t height, int32_t &newWidth,
                       int32_t &newHeight);
    // Every opaque texel gets the light-map alpha; alphas 0 to 7 stay.
    static void PrepareLightmapAlpha(Image &texels);
    // 0: one alpha value covers the image, 1: two values, 2: more. A value counts when more than
    // texelCount / 1000 texels have it.
    static int32_t ClassifyAlpha(const Image &texels);
    // The bump texels of an A8L8 height map (luminance, alpha bytes per texel) in one of the bump
    // formats (V8U8, L6V5U5, X8L8V8U8; X8R8G8B8 gives zeros), edges wrapping around. False for
    // another format.
    static bool MakeBumpTexels(const uint8_t *heights, int32_t heightPitch, int32_t width, int32_t height,
                               D3DFORMAT format, uint8_t *bumps, int32_t bumpPitch);
    // One pass of the colour bleed: opaque texels are copied, transparent ones take the weighted
    // average of their opaque neighbours (1.0 along the edges, 0.6 at the corners). Answers how
    // many transparent texels were filled.
    static int32_t DilatePass(const Image &source, Image &result, int32_t width, int32_t height);
    // The weights of offsets -40 to 40 for a blur of that amount, and the radius they reach (weights
    // above 0.001); 0 when only the centre does.
    static int32_t BlurKernel(float amount, float weights[2 * kBlurKernelHalf + 1]);
    // One blur pass along columns (vertical) or rows, averaging opaque texels within the radius.
    static void BlurPass(const Image &source, Image &result, int32_t width, int32_t height,
                         const float *weights, int32_t radius, bool vertical);
};
