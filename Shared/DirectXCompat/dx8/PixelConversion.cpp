/*
 * Converts single pixels, 4x4 DXT blocks and whole images between the stored Direct3D formats and
 * 0xAARRGGBB words. DecodeImage and EncodeImage walk an image and pick the path: DXT formats go
 * block by block through DecodeDXTBlock and EncodeDXTBlock, the others pixel by pixel through
 * PixelToARGB and ARGBToPixel. The functions keep no state and check no buffer sizes, so the
 * caller must supply memory that covers the pitch and the rows.
 */
#include "Shared/DirectXCompat/dx8/PixelConversion.h"

#include "platform/ImageImport/ImageImporter.h"

#include <cstring>

namespace Tovik {
namespace {

// Pixels in memory are native words (0xAARRGGBB, 16-bit 1-5-5-5 and the like); block data of the
// compressed formats are little-endian bytes.
uint16_t Read16(const uint8_t *p) {
    uint16_t value;
    // Copying the bytes lets p have any alignment; a cast to a wider pointer would not.
    std::memcpy(&value, p, sizeof(value));
    return value;
}

void Write16(uint8_t *p, uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(p, &word, sizeof(word));
}

uint32_t Read32(const uint8_t *p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

void Write32(uint8_t *p, uint32_t value) {
    std::memcpy(p, &value, sizeof(value));
}

uint16_t ReadLE16(const uint8_t *p) {
    // Building the value from bytes gives the same result on any machine: 0x34, 0x12 reads as
    // 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void WriteLE16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    // Each channel is masked, not clamped, so 256 would become 0 and callers must pass 0 to 255.
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// Expands an n-bit channel to 8 bits by repeating its high bits.
uint32_t Expand(uint32_t value, int bits) {
    // The value 16 of 5 bits becomes 128, then 128 | 4 = 132, and 31 becomes 248 | 7 = 255, so
    // full scale stays full scale. A single repeat fills the low bits for widths of 4 and more.
    value <<= 8 - bits;
    return value | value >> bits;
}

uint32_t Luminance(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The weights add up to 10000 and the 5000 rounds to nearest: white stays 255 and pure green
    // gives 1829270 / 10000 = 182.
    return (r * 2125 + g * 7154 + b * 721 + 5000) / 10000;
}

// Signed bump components are shown biased by 128.
uint32_t Biased(int32_t signedValue) {
    // Maps -128 to 0, 0 to 128 and 127 to 255; Unbiased is the inverse.
    return static_cast<uint32_t>(signedValue + 128);
}

int32_t Unbiased(uint32_t channel) {
    return static_cast<int32_t>(channel) - 128;
}

} // namespace

bool IsDXTFormat(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

uint32_t DXTBlockBytes(D3DFORMAT format) {
    // Any format other than DXT1 answers 16, so callers test IsDXTFormat first.
    return format == D3DFMT_DXT1 ? 8u : 16u;
}

uint32_t FormatPixelBytes(D3DFORMAT format) {
    if (format == D3DFMT_A8)
        return 1;
    // The range test relies on the enum values from R5G6B5 to A4R4G4B4 being consecutive 16-bit
    // formats.
    if ((format >= D3DFMT_R5G6B5 && format <= D3DFMT_A4R4G4B4) || format == D3DFMT_A8L8 || format == D3DFMT_V8U8 ||
        format == D3DFMT_L6V5U5)
        return 2;
    return 4;
}

bool IsConvertibleFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_X8L8V8U8:
        return true;
    default:
        return IsDXTFormat(format);
    }
}

// Reads one pixel. Formats without alpha come out opaque, and a format not listed here, the DXT
// ones included, gives 0.
uint32_t PixelToARGB(D3DFORMAT format, const uint8_t *p) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return Read32(p);
    case D3DFMT_X8R8G8B8:
        return Read32(p) | 0xFF000000u;
    case D3DFMT_R5G6B5: {
        const uint32_t v = Read16(p);
        return Pack(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = Read16(p);
        const uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
        return Pack(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
    }
    case D3DFMT_A4R4G4B4: {
        const uint32_t v = Read16(p);
        return Pack(Expand(v >> 12, 4), Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
    }
    case D3DFMT_A8:
        // Colour is not stored in this format, so the pixel comes out black with the stored alpha.
        return uint32_t(p[0]) << 24;
    case D3DFMT_A8L8:
        return Pack(p[1], p[0], p[0], p[0]);
    case D3DFMT_V8U8:
        // The two signed components go to red and green, and blue is filled with 255.
        return Pack(255, Biased(static_cast<int8_t>(p[0])), Biased(static_cast<int8_t>(p[1])), 255);
    case D3DFMT_L6V5U5: {
        const uint32_t v = Read16(p);
        // Five-bit signed components, scaled to eight bits.
        const int32_t u5 = static_cast<int32_t>(v & 31) - ((v & 16) ? 32 : 0);
        // Subtracting 32 when the top bit of the field is set extends the sign: 31 becomes -1 and
        // 16 becomes -16.
        const int32_t v5 = static_cast<int32_t>((v >> 5) & 31) - ((v & 0x200) ? 32 : 0);
        return Pack(255, Biased(u5 * 4), Biased(v5 * 4), Expand(v >> 10, 6));
    }
    case D3DFMT_X8L8V8U8:
        return Pack(255, Biased(static_cast<int8_t>(p[0])), Biased(static_cast<int8_t>(p[1])), p[2]);
    default:
        return 0;
    }
}

// Writes one pixel by cutting each channel to its high bits. This undoes Expand exactly: a 5-bit
// 16 reads as 132, and 132 >> 3 is 16 again. An unlisted format leaves p untouched.
void ARGBToPixel(D3DFORMAT format, uint32_t argb, uint8_t *p) {
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        Write32(p, argb);
        break;
    case D3DFMT_X8R8G8B8:
        Write32(p, argb | 0xFF000000u);
        break;
    case D3DFMT_R5G6B5:
        Write16(p, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        break;
    case D3DFMT_X1R5G5B5:
        Write16(p, 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        break;
    case D3DFMT_A1R5G5B5:
        // One bit of alpha is left, split at the middle: 127 is stored as transparent and 128 as
        // opaque.
        Write16(p, (a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        break;
    case D3DFMT_A4R4G4B4:
        Write16(p, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
        break;
    case D3DFMT_A8:
        p[0] = static_cast<uint8_t>(a);
        break;
    case D3DFMT_A8L8:
        // Colour collapses to one grey value here, so reading the pixel back does not restore the
        // hue.
        p[0] = static_cast<uint8_t>(Luminance(argb));
        p[1] = static_cast<uint8_t>(a);
        break;
    case D3DFMT_V8U8:
        p[0] = static_cast<uint8_t>(static_cast<int8_t>(Unbiased(r)));
        p[1] = static_cast<uint8_t>(static_cast<int8_t>(Unbiased(g)));
        break;
    case D3DFMT_L6V5U5: {
        // Undoes the factor of 4 used when reading: channel 124 is -4 unbiased, shifts to -1 and
        // is stored as 31.
        const uint32_t u5 = static_cast<uint32_t>(Unbiased(r) >> 2) & 31;
        const uint32_t v5 = static_cast<uint32_t>(Unbiased(g) >> 2) & 31;
        Write16(p, u5 | v5 << 5 | (b >> 2) << 10);
        break;
    }
    case D3DFMT_X8L8V8U8:
        p[0] = static_cast<uint8_t>(static_cast<int8_t>(Unbiased(r)));
        p[1] = static_cast<uint8_t>(static_cast<int8_t>(Unbiased(g)));
        p[2] = static_cast<uint8_t>(b);
        p[3] = 0;
        break;
    default:
        break;
    }
}

void DXTColourTable(uint16_t c0, uint16_t c1, bool allowThreeColours, uint32_t colours[4]) {
    // The low bits stay zero, so a full 5-bit channel gives 248, not 255.
    const auto red = [](uint32_t c) { return (c >> 11) << 3; };
    const auto green = [](uint32_t c) { return ((c >> 5) & 63) << 2; };
    const auto blue = [](uint32_t c) { return (c & 31) << 3; };
    const uint32_t r0 = red(c0), g0 = green(c0), b0 = blue(c0);
    const uint32_t r1 = red(c1), g1 = green(c1), b1 = blue(c1);
    colours[0] = Pack(255, r0, g0, b0);
    colours[1] = Pack(255, r1, g1, b1);
    // The order of the raw 16-bit end points selects the mode. With c0 = 0xF800 and c1 = 0x001F
    // the third colour is red 165, blue 82 and the fourth is the reverse. Swapped, the third is
    // the plain average, 124 and 124, and the fourth is the transparent entry. Equal end points
    // also take the second branch when it is allowed.
    if (c1 < c0 || !allowThreeColours) {
        colours[2] = Pack(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
        colours[3] = Pack(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
    } else {
        colours[2] = Pack(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
        colours[3] = 0x00FF00FFu;
    }
}

void DecodeDXTBlock(D3DFORMAT format, const uint8_t *block, uint32_t pixels[16]) {
    const bool dxt1 = format == D3DFMT_DXT1;
    // The 16-byte formats keep eight bytes of alpha ahead of the colour half.
    const uint8_t *colour = dxt1 ? block : block + 8;
    uint32_t table[4];
    DXTColourTable(ReadLE16(colour), ReadLE16(colour + 2), dxt1, table);
    // Each row is one byte with two bits per pixel, the leftmost pixel lowest: 0xE4 selects
    // entries 0, 1, 2, 3.
    for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 4; ++x)
            pixels[row * 4 + x] = table[(colour[4 + row] >> (2 * x)) & 3];
    if (dxt1)
        return;
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int row = 0; row < 4; ++row) {
            // Four bits of alpha per pixel, leftmost lowest; times 17 spreads them over the full
            // range, so 8 becomes 136 and 15 becomes 255.
            const uint32_t bits = ReadLE16(block + 2 * row);
            for (int x = 0; x < 4; ++x)
                pixels[row * 4 + x] = (pixels[row * 4 + x] & 0x00FFFFFFu) | (((bits >> (4 * x)) & 15) * 17) << 24;
        }
        return;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    // The order of the two alphas chooses the table. With 255 and 0 there are six steps between
    // them, the first (6 * 255 + 3) / 7 = 219. With 0 and 255 there are four, the first (255 + 2)
    // / 5 = 51, and the last two entries are fixed at 0 and 255. The added 3 and 2 round to
    // nearest.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The sixteen 3-bit codes cross byte borders (the third pixel uses bits 6 to 8), so the six
    // bytes are joined into one word first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | alphas[(bits >> (3 * i)) & 7] << 24;
}

void EncodeDXTBlock(D3DFORMAT format, const uint32_t pixels[16], uint8_t *block) {
    uint8_t rgba[64];
    // The compressor gets bytes in the order R, G, B, A; taking them out by shifts keeps that
    // order on any machine.
    for (int i = 0; i < 16; ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgba[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
        rgba[i * 4 + 3] = static_cast<uint8_t>(pixels[i] >> 24);
    }
    if (format == D3DFMT_DXT1) {
        ImageImport::CompressDXTBlock(block, rgba, false);
    } else if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (int row = 0; row < 4; ++row) {
            // Alpha is rounded to four bits: 128 gives (1920 + 127) / 255 = 8, which decodes as
            // 136.
            uint32_t bits = 0;
            for (int x = 0; x < 4; ++x)
                bits |= ((pixels[row * 4 + x] >> 24) * 15 + 127) / 255 << (4 * x);
            WriteLE16(block + 2 * row, bits);
        }
        ImageImport::CompressDXTBlock(block + 8, rgba, false);
    } else {
        ImageImport::CompressDXTBlock(block, rgba, true);
    }
}

std::vector<uint32_t> DecodeImage(D3DFORMAT format, uint32_t width, uint32_t height, const uint8_t *data,
                                  uint32_t pitch) {
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height);
    if (IsDXTFormat(format)) {
        const uint32_t blockBytes = DXTBlockBytes(format);
        uint32_t block[16];
        // Sizes round up to whole blocks and the pitch spans one row of blocks, so a 5x5 image
        // reads 2x2 blocks and the pixels beyond its edge are dropped.
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                DecodeDXTBlock(format, data + static_cast<size_t>(by) * pitch + bx * blockBytes, block);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    if (x < width && y < height)
                        argb[static_cast<size_t>(y) * width + x] = block[i];
                }
            }
        return argb;
    }
    const uint32_t bytes = FormatPixelBytes(format);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            argb[static_cast<size_t>(y) * width + x] =
                PixelToARGB(format, data + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes);
    return argb;
}

void EncodeImage(D3DFORMAT format, uint32_t width, uint32_t height, const std::vector<uint32_t> &argb, uint8_t *data,
                 uint32_t pitch) {
    if (IsDXTFormat(format)) {
        const uint32_t blockBytes = DXTBlockBytes(format);
        uint32_t block[16];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                for (uint32_t i = 0; i < 16; ++i) {
                    uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // For a width of 5, columns 5 to 7 take column 4, so the filler brings no
                    // foreign colours into the block. An empty image never gets here, so width - 1
                    // cannot wrap.
                    x = x < width ? x : width - 1;
                    y = y < height ? y : height - 1;
                    block[i] = argb[static_cast<size_t>(y) * width + x];
                }
                EncodeDXTBlock(format, block, data + static_cast<size_t>(by) * pitch + bx * blockBytes);
            }
        return;
    }
    const uint32_t bytes = FormatPixelBytes(format);
    // Bytes between the end of a row and the pitch are left as they were.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            ARGBToPixel(format, argb[static_cast<size_t>(y) * width + x],
                        data + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes);
}

} // namespace Tovik
