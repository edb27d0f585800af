#pragma once
// The bytes stb's decoder is given for an image. Debian 12's decoder checks less than a damaged
// file needs: some files it must never see, and for others it would leave pixels as memory held.
// Those it is given either whole or as a copy amended so that it fills every pixel from the file.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ImageImport {

class DecoderInput {
public:
    // Whether the data may be handed to the decoder: false for a JPEG holding a Huffman table of more
    // codes than its 256 symbols (built past the end of its arrays), whose end marker comes before
    // a whole scan of each of its components (a scan its restart interval ends early is not whole),
    // or that decodes with a quantization or Huffman table it never defines; for a PNG with a chunk, other than its end chunk, longer than
    // the bytes after it (its memory set aside before it is read), or whose transparency table is
    // longer than its palette; for a BMP with a pixel past its palette; for a PSD whose
    // semi-transparent pixels the decoder would convert to a byte out of range.
    static bool Acceptable(const uint8_t *data, size_t size);

    // Whether the data can hold the pixels of a width x height image in the least its format takes:
    // an HDR its scans (four bytes a pixel flat, or its runs), an uncompressed BMP every row, a PNG
    // its rows under deflate's best packing, the other formats (TGA aside) 16384 pixels a byte. The
    // decoder sets aside the memory a header asks for before it reads, and fills what a file lacks
    // with zeros.
    static bool HoldsItsPixels(const uint8_t *data, size_t size, int32_t width, int32_t height);

    // Whether a PNG of grey or colour samples carries a transparency chunk before its image data,
    // which gives it an alpha channel the decoder's header query does not count.
    static bool PngHasTransparency(const uint8_t *data, size_t size);

    // The data of an image of the size, Acceptable, prepared for decoding: an indexed PNG's palettes
    // widened to every index (opaque black past the file's entries), HDR data of runs followed by
    // the zeros a fall back to flat pixels could read.
    DecoderInput(const uint8_t *data, size_t size, int32_t width, int32_t height);

    // Null when the prepared data would be too large for the decoder to take.
    const uint8_t *Data() const { return mData; }
    size_t Size() const { return mSize; }

private:
    std::vector<uint8_t> mAmended;
    const uint8_t *mData;
    size_t mSize;
};

} // namespace ImageImport
