#pragma once
// Image files held in memory (PNG, JPEG, TGA, BMP, GIF, PSD and binary PNM): their natural size, and
// their pixels drawn into a caller's bitmap; for an image refused, what it is in words. Each image is decoded
// at its own sample depth and channel count and converted to the bitmap's pixels here. Also the block
// compressor of S3TC (DXT) data.
#include <cstddef>
#include <cstdint>
#include <string>

namespace ImageImport {

// 32-bit pixels as native words 0xAARRGGBB, or 16-bit native words with 1 alpha bit over 5-5-5.
enum class PixelFormat { kARGB32, kL555 };

// What an image's header says: its size, its channels (1 grey, 2 grey and alpha, 3 colour, 4 colour
// and alpha) and the bits of each sample (8 or 16).
struct ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bits = 0;
};

// Why the import refuses an image, if it does: data of no format it knows, a format it does not read
// (a Radiance HDR), a form of a format it does not read (a BMP coded in runs), an image too large
// for the decoder to hold, or a damaged or cut one.
enum class ImageFault { kNone, kNotAnImage, kKindNotRead, kFormNotRead, kTooLarge, kDamaged };

struct ImageVerdict {
    ImageFault fault = ImageFault::kNotAnImage;
    const char *kind = nullptr; // the format's name ("PNG"); null for data of no format
    const char *form = nullptr; // for kFormNotRead, the form in words ("coded in runs (RLE)")
    int64_t statedWidth = 0;    // the size the header states, 0 when unknown
    int64_t statedHeight = 0;
    ImageInfo info; // for kNone and kTooLarge, what the header says
};

// What the import makes of the data's header, asking each question of its format's entry once:
// kNone when ReadImageInfo reads it. Decodes nothing, so DrawImage may still fail (damaged).
ImageVerdict ExamineImage(const uint8_t *data, size_t size);

// What the verdict says the image is, in words that follow "is" ("a damaged or cut PNG image: its
// pixels cannot be read"); for kNone, of an image whose decoding failed, that it is damaged or cut.
std::string RefusalText(const ImageVerdict &verdict);

// Whether the data may be handed to the decoder at all, which Debian 12's version does not check
// for itself (its format's entry in platform/ImageImport/ImageFormat.h says what it refuses: a
// format or form it does not read, or what it would mishandle); for a binary PNM, which our own
// reader reads, whether its header holds an image. Every reading of an image asks this first.
bool DecoderCanTake(const uint8_t *data, size_t size);

// The header of the image; false when the data is no image the decoder reads, or too short to hold
// the pixels its header promises. The pixels are not decoded: DrawImage may still fail.
bool ReadImageInfo(const uint8_t *data, size_t size, ImageInfo &info);
bool ReadImageSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height);

// Whether the decoder takes the data for a TGA, which opens with no signature: it opens as no other
// format the decoder knows.
bool IsTga(const uint8_t *data, size_t size);

// The depth the image is stored in, as an image description gives it: bits per pixel for colour
// (indexed images the bits of an index), 32 plus the bits of a grey value for grey images; 0 when the
// data is no image the decoder reads. Images of 16 or fewer are drawn as kL555, deeper ones as kARGB32.
int32_t ImageDepth(const uint8_t *data, size_t size);

// Whether the whole image decodes: the decision DrawImage makes, without a bitmap.
bool ImageDecodes(const uint8_t *data, size_t size);

// Decodes the image and draws it at the top-left corner of the bitmap (width x height pixels,
// pitch bytes per row), cut to the bitmap; alpha is straight, not premultiplied. False when the
// data cannot be decoded or is too short for its pixels. Nothing outside the image is written.
bool DrawImage(const uint8_t *data, size_t size, PixelFormat format, uint8_t *pixels, uint32_t pitch,
               uint32_t width, uint32_t height);

// Compresses one 4 x 4 block of R, G, B, A bytes (row by row) into 8 bytes of DXT colour data, or,
// with alpha, 16 bytes of DXT5 data (interpolated alpha first).
void CompressDXTBlock(uint8_t *block, const uint8_t rgba[64], bool withAlpha);

} // namespace ImageImport
