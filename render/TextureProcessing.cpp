/*
 * Works on images held as rows of 32-bit texels, with alpha in the top byte, to shrink, dilate,
 * blur and classify them, and turns height texels into bump texels. Halve, DilatePass and BlurPass
 * share one rule: a texel that fails IsOpaque gives nothing to an average, and a result with no
 * contributors stays 0. Both passes clear their result before they read the source, so the two
 * must be different images. BlurKernel supplies the weights and radius that BlurPass takes.
 */
#include "render/TextureProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t Channel(uint32_t argb, int32_t c) {
    return (argb >> (8 * c)) & 0xFF;
}

// Per-channel weighted sums, truncated and clamped to a byte each.
uint32_t Pack(const float sums[4], float weight) {
    uint32_t result = 0;
    for (int32_t c = 0; c < 4; ++c) {
        const float value = sums[c] / weight;
        const uint32_t byte = value >= 255.0f ? 255u : value <= 0.0f ? 0u : static_cast<uint32_t>(value);
        result |= byte << (8 * c);
    }
    return result;
}

// Corrects a step of one past either edge, which is all the bump code needs: -1 becomes size - 1
// and size becomes 0.
int32_t Wrap(int32_t value, int32_t size) {
    return value < 0 ? size - 1 : value >= size ? 0 : value;
}

} // namespace

// Averages each 2 by 2 block over its opaque texels alone, so empty ones do not darken the edges.
// A side of 5 becomes 2 and its last column is not read; a side of 1 stays 1, and the bounds test
// drops the half of the block outside. The sizes come in by value, so the same variables may
// receive the new ones.
TextureProcessing::Image TextureProcessing::Halve(const Image &source, int32_t width, int32_t height,
                                                  int32_t &newWidth, int32_t &newHeight) {
    newWidth = std::max(width / 2, 1);
    newHeight = std::max(height / 2, 1);
    Image result(static_cast<size_t>(newWidth) * newHeight, 0u);
    for (int32_t y = 0; y < newHeight; ++y)
        for (int32_t x = 0; x < newWidth; ++x) {
            uint32_t sums[4] = {}, count = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int32_t sx = x * 2 + dx, sy = y * 2 + dy;
                    if (sx >= width || sy >= height)
                        continue;
                    const uint32_t texel = source[static_cast<size_t>(sy) * width + sx];
                    if (!IsOpaque(texel))
                        continue;
                    for (int32_t c = 0; c < 4; ++c)
                        sums[c] += Channel(texel, c);
                    ++count;
                }
            if (count == 0)
                continue;
            uint32_t texel = 0;
            // Integer division truncates: three texels of 10, 20 and 31 give 20.
            for (int32_t c = 0; c < 4; ++c)
                texel |= (sums[c] / count) << (8 * c);
            result[static_cast<size_t>(y) * newWidth + x] = texel;
        }
    return result;
}

// Texels that fail IsOpaque keep their value, so this does not turn empty ones into lit ones.
void TextureProcessing::PrepareLightmapAlpha(Image &texels) {
    for (uint32_t &texel : texels)
        if (IsOpaque(texel))
            texel = (texel & 0x00FFFFFFu) | kLightmapAlpha << 24;
}

// Returns 0 for one alpha value in real use, 1 for two and 2 for anything else, an empty image
// included.
int32_t TextureProcessing::ClassifyAlpha(const Image &texels) {
    uint32_t counts[256] = {};
    for (uint32_t texel : texels)
        ++counts[texel >> 24];
    // Values held by a thousandth of the texels or fewer are ignored: in a 256 by 256 image one
    // must occur at least 66 times. Below 1000 texels the threshold is 0 and every value present
    // counts.
    const uint32_t threshold = static_cast<uint32_t>(texels.size() / 1000);
    int32_t values = 0;
    for (uint32_t count : counts)
        if (count > threshold)
            ++values;
    return values == 1 ? 0 : values == 2 ? 1 : 2;
}

// Heights come as two bytes per texel, the height first and then alpha. An unlisted format is
// refused before anything is written.
bool TextureProcessing::MakeBumpTexels(const uint8_t *heights, int32_t heightPitch, int32_t width,
                                       int32_t height, D3DFORMAT format, uint8_t *bumps, int32_t bumpPitch) {
    if (format != D3DFMT_V8U8 && format != D3DFMT_L6V5U5 && format != D3DFMT_X8L8V8U8 &&
        format != D3DFMT_X8R8G8B8)
        return false;
    // Reading across the edges wraps round, so the slopes of a tiled texture match at its seams.
    const auto luminance = [&](int32_t x, int32_t y) {
        return static_cast<int32_t>(
            heights[static_cast<size_t>(Wrap(y, height)) * heightPitch + Wrap(x, width) * 2]);
    };
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bumps + static_cast<size_t>(y) * bumpPitch;
        for (int32_t x = 0; x < width; ++x) {
            // Half the difference of two bytes lies between -127 and 127, so it fits the signed
            // byte that is stored.
            const int32_t du = (luminance(x - 1, y) - luminance(x + 1, y)) / 2;
            const int32_t dv = (luminance(x, y + 1) - luminance(x, y - 1)) / 2;
            const int32_t alpha = heights[static_cast<size_t>(y) * heightPitch + x * 2 + 1];
            if (format == D3DFMT_V8U8) {
                row[x * 2] = static_cast<uint8_t>(du);
                row[x * 2 + 1] = static_cast<uint8_t>(dv);
            } else if (format == D3DFMT_L6V5U5) {
                // Five bits of each slope and six of alpha fill the word. A du of -40 shifts to -5
                // and is stored as 27, its five-bit two's complement.
                const uint16_t word =
                    static_cast<uint16_t>(((du >> 3) & 0x1F) | ((dv >> 3) & 0x1F) << 5 | (alpha / 4) << 10);
                std::memcpy(row + x * 2, &word, sizeof(word));
            } else if (format == D3DFMT_X8L8V8U8) {
                row[x * 4] = static_cast<uint8_t>(du);
                row[x * 4 + 1] = static_cast<uint8_t>(dv);
                row[x * 4 + 2] = static_cast<uint8_t>(alpha);
                row[x * 4 + 3] = 0;
            } else {
                std::memset(row + x * 4, 0, 4);
            }
        }
    }
    return true;
}

// Grows the opaque area by one texel in a call. Reading only the source keeps texels filled in
// this pass from feeding their neighbours, and the returned count is 0 once nothing more can be
// filled.
int32_t TextureProcessing::DilatePass(const Image &source, Image &result, int32_t width, int32_t height) {
    result.assign(source.size(), 0u);
    int32_t filled = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            if (IsOpaque(source[at])) {
                result[at] = source[at];
                continue;
            }
            float sums[4] = {}, weight = 0.0f;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const uint32_t texel = source[static_cast<size_t>(ny) * width + nx];
                    if (!IsOpaque(texel))
                        continue;
                    // Diagonal neighbours are farther away and weigh less: a side neighbour of 100
                    // and a diagonal one of 200 give 220 / 1.6, stored as 137.
                    const float w = dx != 0 && dy != 0 ? 0.6f : 1.0f;
                    for (int32_t c = 0; c < 4; ++c)
                        sums[c] += w * static_cast<float>(Channel(texel, c));
                    weight += w;
                }
            if (weight >= 0.001f) {
                result[at] = Pack(sums, weight);
                ++filled;
            }
        }
    return filled;
}

// Fills the table with a Gaussian and returns how many texels to each side weigh more than 0.001.
// Scanning one side is enough as the curve is symmetric. An amount of 0.05 gives sigma 1, where
// the weight is about 0.0044 at distance 3 and 0.0001 at 4, so the radius is 3 if the table
// reaches that far.
int32_t TextureProcessing::BlurKernel(float amount, float weights[2 * kBlurKernelHalf + 1]) {
    const float sigma = 20.0f * amount;
    int32_t first = -1;
    for (int32_t i = -kBlurKernelHalf; i <= kBlurKernelHalf; ++i) {
        const float weight =
            std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma)) / (sigma * 2.5066283f);
        weights[i + kBlurKernelHalf] = weight;
        if (first < 0 && weight > 0.001f)
            first = i + kBlurKernelHalf;
    }
    return first < 0 || first >= kBlurKernelHalf ? 0 : kBlurKernelHalf - first;
}

// Blurs along one axis, so a full blur takes a horizontal and a vertical call. The radius must not
// exceed kBlurKernelHalf, or the weights are read out of bounds. The centre texel is not tested on
// its own, so colour also spreads into empty texels within reach.
void TextureProcessing::BlurPass(const Image &source, Image &result, int32_t width, int32_t height,
                                 const float *weights, int32_t radius, bool vertical) {
    result.assign(source.size(), 0u);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            float sums[4] = {}, weight = 0.0f;
            for (int32_t offset = -radius; offset <= radius; ++offset) {
                const int32_t nx = vertical ? x : x + offset, ny = vertical ? y + offset : y;
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                const uint32_t texel = source[static_cast<size_t>(ny) * width + nx];
                if (!IsOpaque(texel))
                    continue;
                const float w = weights[offset + kBlurKernelHalf];
                for (int32_t c = 0; c < 4; ++c)
                    sums[c] += w * static_cast<float>(Channel(texel, c));
                weight += w;
            }
            // Dividing by the weight actually used keeps brightness level at image borders and
            // beside empty texels.
            if (weight >= 1e-6f)
                result[static_cast<size_t>(y) * width + x] = Pack(sums, weight);
        }
}
