#include "platform/ImageImport/ImageImporter.h"

#include <stb_dxt.h>

#include <climits>
#include <cstring>
#include <initializer_list>

#include "platform/ImageImport/StbImage.h"

namespace ImageImport {

namespace {

bool StartsWith(const uint8_t *data, size_t size, const char *signature) {
    const size_t length = std::strlen(signature);
    return size >= length && std::memcmp(data, signature, length) == 0;
}

// The formats that open with a signature; the decoder takes anything else for a TGA (it tries that
// format last).
bool HasSignature(const uint8_t *data, size_t size) {
    for (const char *signature : {"\xFF\xD8", "\x89PNG", "BM", "GIF8", "8BPS", "\x53\x80\xF6\x34", "P5", "P6",
                                  "#?RADIANCE\n", "#?RGBE\n"})
        if (StartsWith(data, size, signature))
            return true;
    return false;
}

// Whether the data can hold the pixels of a w x h image. The decoder fills whatever a file lacks
// with zeros, so a damaged header of a few bytes could ask for an image of hundreds of megabytes.
// A TGA holds every pixel, plainly or in runs of at most 128 pixels each; the other formats
// compress no better than 16384 pixels a byte (PNG's best: 1-bit pixels under deflate's 1032 to 1).
bool HoldsItsPixels(const uint8_t *data, size_t size, int w, int h) {
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    if (HasSignature(data, size))
        return pixels <= static_cast<uint64_t>(size) * 16384u;
    if (size < 18)
        return false;
    const uint64_t pixelBytes = (static_cast<uint64_t>(data[16]) + 7) / 8;
    const uint64_t mapLength = static_cast<uint64_t>(data[5]) | static_cast<uint64_t>(data[6]) << 8;
    const uint64_t mapBytes = data[1] ? mapLength * ((static_cast<uint64_t>(data[7]) + 7) / 8) : 0;
    const bool runs = data[2] >= 9;
    const uint64_t body = runs ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return 18 + static_cast<uint64_t>(data[0]) + mapBytes + body <= static_cast<uint64_t>(size);
}

// The Huffman tables of the JPEG segment whose marker (0xFF 0xC4) starts at data[at]: each a class
// and slot byte, 16 counts of codes by length, then one symbol for each code. Bytes past the end
// read as zero, as the decoder reads them.
bool HuffmanTablesFit(const uint8_t *data, size_t size, size_t at) {
    const auto byte = [data, size](size_t i) { return i < size ? data[i] : 0; };
    int32_t left = (byte(at + 2) << 8 | byte(at + 3)) - 2;
    size_t p = at + 4;
    while (left > 0) {
        int32_t codes = 0;
        for (size_t i = 1; i <= 16; ++i)
            codes += byte(p + i);
        if (codes > 256)
            return false;
        p += 17 + static_cast<size_t>(codes);
        left -= 17 + codes;
        if (p >= size)
            break;
    }
    return true;
}

bool IsPnmSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The three numbers of a binary PNM's header (width, height, largest value), read as the decoder
// reads them (white space and "#" comments between them): each fits an int.
bool PnmNumbersFit(const uint8_t *data, size_t size) {
    size_t p = 2;
    for (int number = 0; number < 3; ++number) {
        for (;;) {
            while (p < size && IsPnmSpace(data[p]))
                ++p;
            if (p >= size || data[p] != '#')
                break;
            while (p < size && data[p] != '\n' && data[p] != '\r')
                ++p;
        }
        int64_t value = 0;
        for (; p < size && data[p] >= '0' && data[p] <= '9'; ++p)
            if ((value = value * 10 + (data[p] - '0')) > INT_MAX)
                return false;
    }
    return true;
}

// The chunks of a PNG up to its end chunk, each a length, a type, the data and a check: the decoder
// sets aside the memory an image data chunk claims before it reads it, so a file of a hundred bytes
// claiming 2 GB would take that much. A chunk that claims more than the bytes after it is a cut or
// damaged file, which the decoder fails in any case.
bool PngChunksFit(const uint8_t *data, size_t size) {
    for (size_t at = 8; at + 8 <= size;) {
        const uint64_t length = static_cast<uint64_t>(data[at]) << 24 | static_cast<uint64_t>(data[at + 1]) << 16 |
                                static_cast<uint64_t>(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 8)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + static_cast<size_t>(length);
    }
    return true;
}

} // namespace

bool DecoderCanTake(const uint8_t *data, size_t size) {
    if (!data || size < 2)
        return true;
    if (StartsWith(data, size, "\x89PNG"))
        return PngChunksFit(data, size);
    if (data[0] == 'P' && (data[1] == '5' || data[1] == '6'))
        return PnmNumbersFit(data, size);
    // The decoder takes any data opening with 0xFF for a JPEG (fill bytes may come before the
    // start marker).
    if (data[0] != 0xFF)
        return true;
    // Every marker the decoder could take for a table's, wherever it lies: no other segment and no
    // entropy-coded data holds the pair 0xFF 0xC4 (coded data stuffs a zero after each 0xFF).
    for (size_t at = 0; at + 1 < size; ++at)
        if (data[at] == 0xFF && data[at + 1] == 0xC4 && !HuffmanTablesFit(data, size, at))
            return false;
    return true;
}

bool ReadImageSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height) {
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX) || !DecoderCanTake(data, size))
        return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) || w < 1 || h < 1 ||
        !HoldsItsPixels(data, size, w, h))
        return false;
    width = w;
    height = h;
    return true;
}

namespace {

uint16_t LittleWordAt(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

int32_t ImageDepth(const uint8_t *data, size_t size) {
    int32_t width = 0, height = 0;
    if (!ReadImageSize(data, size, width, height))
        return 0;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 26 && std::memcmp(data, kPngSignature, 8) == 0) {
        const int32_t bits = data[24], colourType = data[25];
        switch (colourType) {
        case 0: return 32 + bits;            // grey
        case 3: return bits;                 // indexed
        case 2: return 3 * bits;             // RGB
        case 4: return 2 * bits;             // grey with alpha
        default: return 4 * bits;            // RGBA
        }
    }
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0)
        return 8;
    if (size >= 30 && data[0] == 'B' && data[1] == 'M')
        return LittleWordAt(data + 28);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        return 24;
    // TGA: the header alone tells the kind; a colour-mapped image stores indices.
    if (size > 18) {
        const uint8_t type = data[2];
        if (type == 1 || type == 9 || type == 2 || type == 10)
            return data[16];
        if (type == 3 || type == 11)
            return 32 + data[16];
    }
    return 32;
}

bool DrawImage(const uint8_t *data, size_t size, PixelFormat format, uint8_t *pixels, uint32_t pitch,
               uint32_t width, uint32_t height) {
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX) || !pixels || !DecoderCanTake(data, size))
        return false;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels) || !HoldsItsPixels(data, size, w, h))
        return false;
    stbi_uc *rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!rgba)
        return false;
    const uint32_t rows = static_cast<uint32_t>(h) < height ? static_cast<uint32_t>(h) : height;
    const uint32_t columns = static_cast<uint32_t>(w) < width ? static_cast<uint32_t>(w) : width;
    for (uint32_t y = 0; y < rows; ++y) {
        const stbi_uc *source = rgba + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
        uint8_t *row = pixels + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < columns; ++x, source += 4) {
            if (format == PixelFormat::kARGB32) {
                const uint32_t word = uint32_t(source[3]) << 24 | uint32_t(source[0]) << 16 |
                                      uint32_t(source[1]) << 8 | uint32_t(source[2]);
                reinterpret_cast<uint32_t *>(row)[x] = word;
            } else {
                const uint16_t word = static_cast<uint16_t>((source[3] >= 128 ? 0x8000 : 0) | (source[0] >> 3) << 10 |
                                                            (source[1] >> 3) << 5 | (source[2] >> 3));
                reinterpret_cast<uint16_t *>(row)[x] = word;
            }
        }
    }
    stbi_image_free(rgba);
    return true;
}

void CompressDXTBlock(uint8_t *block, const uint8_t rgba[64], bool withAlpha) {
    stb_compress_dxt_block(block, rgba, withAlpha ? 1 : 0, STB_DXT_HIGHQUAL);
}

} // namespace ImageImport
