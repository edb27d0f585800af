#pragma once
// Image files held in memory (PNG, JPEG, TGA, BMP and the other formats the decoder knows): their
// natural size, and their pixels drawn into a caller's bitmap. Also the block compressor of S3TC
// (DXT) data.
#include <cstddef>
#include <cstdint>

namespace ImageImport {

// 32-bit pixels as native words 0xAARRGGBB, or 16-bit native words with 1 alpha bit over 5-5-5.
enum class PixelFormat { kARGB32, kL555 };

// Whether the data may be handed to the decoder at all, which Debian 12's version does not check
// for itself: false for a JPEG holding a Huffman table of more codes than the 256 its symbols allow
// (the decoder would build the table past the end of its arrays), for a binary PNM whose header
// holds a number beyond the int the decoder reads it into, and for a PNG with a chunk longer than
// the bytes after it (the decoder would set aside what it claims). Every reading of an image asks
// this first (ReadImageSize and DrawImage do).
bool DecoderCanTake(const uint8_t *data, size_t size);

// The natural width and height of the image; false when the data is no image the decoder reads,
// or too short to hold the pixels its header promises.
bool ReadImageSize(const uint8_t *data, size_t size, int32_t &width, int32_t &height);

// The depth the image is stored in, as an image description gives it: bits per pixel for colour
// (indexed images the bits of an index), 32 plus the bits of a grey value for grey images; 0 when the
// data is no image the decoder reads. Images of 16 or fewer are drawn as kL555, deeper ones as kARGB32.
int32_t ImageDepth(const uint8_t *data, size_t size);

// Decodes the image and draws it at the top-left corner of the bitmap (width x height pixels,
// pitch bytes per row), cut to the bitmap; alpha is straight, not premultiplied. False when the
// data cannot be decoded or is too short for its pixels.
bool DrawImage(const uint8_t *data, size_t size, PixelFormat format, uint8_t *pixels, uint32_t pitch,
               uint32_t width, uint32_t height);

// Compresses one 4 x 4 block of R, G, B, A bytes (row by row) into 8 bytes of DXT colour data, or,
// with alpha, 16 bytes of DXT5 data (interpolated alpha first).
void CompressDXTBlock(uint8_t *block, const uint8_t rgba[64], bool withAlpha);

} // namespace ImageImport
