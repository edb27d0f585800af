#pragma once
// The bytes stb's decoder is given for an image its format's entry lets through: the data as it is,
// or a copy amended so that the decoder fills every pixel from the file (ImageFormat's mPrepare: an
// indexed PNG's palettes widened to every index, an OS/2 BMP's palette counted whole).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ImageImport {

class DecoderInput {
public:
    DecoderInput(const uint8_t *data, size_t size);

    const uint8_t *Data() const { return mData; }
    size_t Size() const { return mSize; }

private:
    std::vector<uint8_t> mAmended;
    const uint8_t *mData;
    size_t mSize;
};

} // namespace ImageImport
