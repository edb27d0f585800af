#include "platform/ImageImport/ImageImporter.h"

#include <stb_dxt.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/ImageImport/DecoderInput.h"
#include "platform/ImageImport/ImageFormat.h"
#include "platform/ImageImport/PnmImage.h"
#include "platform/ImageImport/StbImage.h"

namespace ImageImport {

namespace {

// Decoded samples, row by row with no padding: one or two bytes each, up to a largest value.
struct Samples {
    const uint8_t *bytes = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bits = 8;
    bool bigEndian = false; // 16-bit samples as stored in a file, else native words
    uint32_t maxValue = 255;
};

// The byte a sample of up to a largest value draws as: the value scaled to 0-255, rounded, a value
// above the largest drawn as the largest.
uint8_t ScaledByte(uint32_t value, uint32_t maxValue) {
    if (value > maxValue)
        value = maxValue;
    return static_cast<uint8_t>((value * 255u + maxValue / 2) / maxValue);
}

// The readers of one sample as a byte, by how the samples are stored; each inlined into the row
// loops below, which are made for each of them, each channel count and each pixel format.
struct PlainBytes { // 8 bits, largest value 255
    const uint8_t *bytes;
    uint8_t operator()(size_t index) const { return bytes[index]; }
};
struct ScaledBytes { // 8 bits of a smaller largest value: a table of every value
    const uint8_t *bytes;
    const uint8_t *table;
    uint8_t operator()(size_t index) const { return table[bytes[index]]; }
};
struct NativeWords { // 16 bits in native words, largest value 65535
    const uint8_t *bytes;
    uint8_t operator()(size_t index) const {
        uint16_t word;
        std::memcpy(&word, bytes + 2 * index, 2);
        return static_cast<uint8_t>((uint32_t{word} * 255u + 32767u) / 65535u);
    }
};
struct BigEndianWords { // 16 bits as a file stores them, up to a largest value
    const uint8_t *bytes;
    uint32_t maxValue;
    uint8_t operator()(size_t index) const {
        const uint8_t *p = bytes + 2 * index;
        return ScaledByte(static_cast<uint32_t>(p[0]) << 8 | p[1], maxValue);
    }
};

// Draws the rows of samples of the given channel count (1 grey, 2 grey and alpha, 3 colour,
// 4 colour and alpha) into the bitmap, a row at a time.
template <size_t Channels, PixelFormat Format, class Read>
void DrawRows(Read read, int32_t samplesWidth, uint8_t *pixels, uint32_t pitch, uint32_t columns, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t *row = pixels + static_cast<size_t>(y) * pitch;
        size_t index = static_cast<size_t>(y) * static_cast<size_t>(samplesWidth) * Channels;
        for (uint32_t x = 0; x < columns; ++x, index += Channels) {
            uint8_t r, g, b, a = 255;
            if constexpr (Channels <= 2) {
                r = g = b = read(index);
                if constexpr (Channels == 2)
                    a = read(index + 1);
            } else {
                r = read(index);
                g = read(index + 1);
                b = read(index + 2);
                if constexpr (Channels == 4)
                    a = read(index + 3);
            }
            if constexpr (Format == PixelFormat::kARGB32) {
                const uint32_t word = uint32_t{a} << 24 | uint32_t{r} << 16 | uint32_t{g} << 8 | uint32_t{b};
                std::memcpy(row + 4 * static_cast<size_t>(x), &word, 4);
            } else {
                const uint16_t word =
                    static_cast<uint16_t>((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                std::memcpy(row + 2 * static_cast<size_t>(x), &word, 2);
            }
        }
    }
}

template <class Read>
void DrawWith(Read read, const Samples &samples, PixelFormat format, uint8_t *pixels, uint32_t pitch, uint32_t columns,
              uint32_t rows) {
    const bool argb = format == PixelFormat::kARGB32;
    switch (samples.channels) {
    case 1:
        return argb ? DrawRows<1, PixelFormat::kARGB32>(read, samples.width, pixels, pitch, columns, rows)
                    : DrawRows<1, PixelFormat::kL555>(read, samples.width, pixels, pitch, columns, rows);
    case 2:
        return argb ? DrawRows<2, PixelFormat::kARGB32>(read, samples.width, pixels, pitch, columns, rows)
                    : DrawRows<2, PixelFormat::kL555>(read, samples.width, pixels, pitch, columns, rows);
    case 3:
        return argb ? DrawRows<3, PixelFormat::kARGB32>(read, samples.width, pixels, pitch, columns, rows)
                    : DrawRows<3, PixelFormat::kL555>(read, samples.width, pixels, pitch, columns, rows);
    default:
        return argb ? DrawRows<4, PixelFormat::kARGB32>(read, samples.width, pixels, pitch, columns, rows)
                    : DrawRows<4, PixelFormat::kL555>(read, samples.width, pixels, pitch, columns, rows);
    }
}

void Draw(const Samples &samples, PixelFormat format, uint8_t *pixels, uint32_t pitch, uint32_t width,
          uint32_t height) {
    const uint32_t rows = static_cast<uint32_t>(samples.height) < height ? static_cast<uint32_t>(samples.height) : height;
    const uint32_t columns = static_cast<uint32_t>(samples.width) < width ? static_cast<uint32_t>(samples.width) : width;
    if (rows == 0 || columns == 0)
        return;
    if (samples.bits == 16) {
        if (samples.bigEndian)
            DrawWith(BigEndianWords{samples.bytes, samples.maxValue}, samples, format, pixels, pitch, columns, rows);
        else
            DrawWith(NativeWords{samples.bytes}, samples, format, pixels, pitch, columns, rows);
    } else if (samples.maxValue == 255) {
        DrawWith(PlainBytes{samples.bytes}, samples, format, pixels, pitch, columns, rows);
    } else {
        uint8_t table[256];
        for (uint32_t value = 0; value < 256; ++value)
            table[value] = ScaledByte(value, samples.maxValue);
        DrawWith(ScaledBytes{samples.bytes, table}, samples, format, pixels, pitch, columns, rows);
    }
}

// Decodes the image and draws what fits of it into the bitmap (none: width or height 0).
bool Decode(const uint8_t *data, size_t size, PixelFormat format, uint8_t *pixels, uint32_t pitch, uint32_t width,
            uint32_t height) {
    ImageInfo info;
    if (!ReadImageInfo(data, size, info))
        return false;
    Samples samples;
    samples.width = info.width;
    samples.height = info.height;
    samples.channels = info.channels;
    samples.bits = info.bits;
    PnmImage pnm;
    if (pnm.ReadHeader(data, size)) {
        // Stored raw, and whole (ReadImageInfo checked): the file's own samples.
        samples.bytes = data + pnm.SamplesAt();
        samples.bigEndian = true;
        samples.maxValue = pnm.MaxValue();
        Draw(samples, format, pixels, pitch, width, height);
        return true;
    }
    const DecoderInput input(data, size);
    if (input.Size() > static_cast<size_t>(INT_MAX))
        return false;
    // At the file's own depth and channels, so that the decoder converts nothing itself; save a
    // colour JPEG, which it converts from YCbCr in any case, and four bytes a pixel at a time
    // (opaque alpha added) much faster than three.
    if (ImageFormat::Of(data, size).mDecodedChannels == 4 && info.bits == 8 && info.channels == 3)
        samples.channels = 4;
    int w = 0, h = 0, channels = 0;
    void *decoded = info.bits == 16 ? static_cast<void *>(stbi_load_16_from_memory(input.Data(), static_cast<int>(input.Size()),
                                                                                   &w, &h, &channels, samples.channels))
                                    : static_cast<void *>(stbi_load_from_memory(input.Data(), static_cast<int>(input.Size()),
                                                                                &w, &h, &channels, samples.channels));
    if (!decoded)
        return false;
    if (w == info.width && h == info.height) {
        samples.bytes = static_cast<const uint8_t *>(decoded);
        samples.maxValue = info.bits == 16 ? 65535 : 255;
        Draw(samples, format, pixels, pitch, width, height);
    }
    stbi_image_free(decoded);
    return w == info.width && h == info.height;
}

} // namespace

ImageVerdict ExamineImage(const uint8_t *data, size_t size) {
    ImageVerdict verdict;
    if (!data || size == 0)
        return verdict;
    const ImageFormat &format = ImageFormat::Of(data, size);
    if (format.mStatedSize)
        format.mStatedSize(data, size, verdict.statedWidth, verdict.statedHeight);
    verdict.kind = format.mName;
    const auto decide = [&verdict](ImageFault fault) {
        verdict.fault = fault;
        return verdict;
    };
    if (format.mReader == ImageFormat::Reader::kNone)
        return decide(ImageFault::kKindNotRead);
    if (size > static_cast<size_t>(INT_MAX))
        return decide(ImageFault::kTooLarge);
    if (format.mFormNotRead && (verdict.form = format.mFormNotRead(data, size)))
        return decide(ImageFault::kFormNotRead);
    ImageInfo info;
    if (format.mReader == ImageFormat::Reader::kOwnReader) {
        // PNM is read by our own code, whole: its samples are raw.
        PnmImage pnm;
        if (!pnm.ReadHeader(data, size) || size - pnm.SamplesAt() < pnm.SampleBytes())
            return decide(ImageFault::kDamaged);
        verdict.info = ImageInfo{pnm.Width(), pnm.Height(), pnm.Channels(), pnm.Bits()};
        return decide(ImageFault::kNone);
    }
    if (format.mSafe && !format.mSafe(data, size))
        return decide(ImageFault::kDamaged);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
        // Data the decoder takes for no TGA either is no image.
        if (format.IsTga())
            verdict.kind = nullptr;
        return decide(format.IsTga() ? ImageFault::kNotAnImage : ImageFault::kDamaged);
    }
    info = ImageInfo{w, h, channels, stbi_is_16_bit_from_memory(data, static_cast<int>(size)) ? 16 : 8};
    if (format.mAmendInfo)
        format.mAmendInfo(data, size, info);
    if (!format.mStatedSize) {
        verdict.statedWidth = info.width;
        verdict.statedHeight = info.height;
    }
    if (info.width < 1 || info.height < 1 || info.channels < 1 || info.channels > 4)
        return decide(ImageFault::kDamaged);
    verdict.info = info;
    // The decoder sizes its buffers in ints; a header alone may ask for more.
    const uint64_t decoded = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height) *
                             static_cast<uint64_t>(format.mDecodedChannels > info.channels ? format.mDecodedChannels
                                                                                          : info.channels) *
                             static_cast<uint64_t>(info.bits / 8);
    if (decoded > static_cast<uint64_t>(INT_MAX) ||
        (format.mWorkBytes && format.mWorkBytes(data, size, info) > static_cast<uint64_t>(INT_MAX)))
        return decide(ImageFault::kTooLarge);
    if (format.mHoldsItsPixels && !format.mHoldsItsPixels(data, size, info))
        return decide(ImageFault::kDamaged);
    return decide(ImageFault::kNone);
}

std::string RefusalText(const ImageVerdict &verdict) {
    const char *kind = verdict.kind ? verdict.kind : "";
    char text[400];
    switch (verdict.fault) {
    case ImageFault::kNotAnImage:
        return "not an image of a kind the import reads (PNG, JPEG, TGA, BMP, GIF, PSD or PNM)";
    case ImageFault::kKindNotRead:
        std::snprintf(text, sizeof text, "a %s image, a kind the import does not read", kind);
        break;
    case ImageFault::kFormNotRead:
        std::snprintf(text, sizeof text, "a %s image %s: a form the import does not read", kind,
                      verdict.form ? verdict.form : "");
        break;
    case ImageFault::kTooLarge:
        std::snprintf(text, sizeof text,
                      "a %s image of %lld x %lld pixels of %d-bit samples: too large for the decoder, which holds up "
                      "to 2 GB of samples",
                      kind, static_cast<long long>(verdict.info.width), static_cast<long long>(verdict.info.height),
                      verdict.info.bits);
        break;
    default:
        std::snprintf(text, sizeof text, "a damaged or cut %s image: its pixels cannot be read", kind);
        break;
    }
    return text;
}

bool DecoderCanTake(const uint8_t *data, size_t size) {
    if (!data || size < 2)
        return true;
    const ImageFormat &format = ImageFormat::Of(data, size);
    if (format.mReader == ImageFormat::Reader::kOwnReader)
        return PnmImage().ReadHeader(data, size);
    return format.mReader == ImageFormat::Reader::kDecoder && !(format.mFormNotRead && format.mFormNotRead(data, size)) &&
           (!format.mSafe || format.mSafe(data, size));
}

bool ReadImageInfo(const uint8_t *data, size_t size, ImageInfo &info) {
    const ImageVerdict verdict = ExamineImage(data, size);
    if (verdict.fault != ImageFault::kNone)
        return false;
    info = verdict.info;
    return true;
}

bool IsTga(const uint8_t *data, size_t size) {
    return data && size > 0 && ImageFormat::Of(data, size).IsTga();
}

bool ReadImageSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height) {
    ImageInfo info;
    if (!ReadImageInfo(data, size, info))
        return false;
    width = info.width;
    height = info.height;
    return true;
}

int32_t ImageDepth(const uint8_t *data, size_t size) {
    ImageInfo info;
    if (!ReadImageInfo(data, size, info))
        return 0;
    const ImageFormat &format = ImageFormat::Of(data, size);
    return format.mDepth ? format.mDepth(data, size, info) : 32;
}

bool ImageDecodes(const uint8_t *data, size_t size) {
    return Decode(data, size, PixelFormat::kARGB32, nullptr, 0, 0, 0);
}

bool DrawImage(const uint8_t *data, size_t size, PixelFormat format, uint8_t *pixels, uint32_t pitch,
               uint32_t width, uint32_t height) {
    return pixels && Decode(data, size, format, pixels, pitch, width, height);
}

void CompressDXTBlock(uint8_t *block, const uint8_t rgba[64], bool withAlpha) {
    stb_compress_dxt_block(block, rgba, withAlpha ? 1 : 0, STB_DXT_HIGHQUAL);
}

} // namespace ImageImport
