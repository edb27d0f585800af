#pragma once
// A binary PNM image (grey "P5" or colour "P6"), read by our own code: its header (white space and
// "#" comments between the width, the height and the largest sample value), then its samples stored
// raw, one byte each, or two bytes big-endian when the largest value is above 255.
#include <cstddef>
#include <cstdint>

namespace ImageImport {

class PnmImage {
public:
    static bool HasSignature(const uint8_t *data, size_t size);

    // Reads the header; false unless the data opens with a PNM signature and its numbers are an
    // image: a width and height of at least 1, a largest value of 1 to 65535, each within an int.
    bool ReadHeader(const uint8_t *data, size_t size);

    // The bytes the samples take (UINT64_MAX for more than that counts); the file holds them all from
    // SamplesAt() on when it is whole.
    uint64_t SampleBytes() const;

    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    int32_t Channels() const { return mChannels; }
    int32_t Bits() const { return mMaxValue > 255 ? 16 : 8; }
    uint32_t MaxValue() const { return mMaxValue; }
    size_t SamplesAt() const { return mSamplesAt; }

private:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mChannels = 0;
    uint32_t mMaxValue = 0;
    size_t mSamplesAt = 0;
};

} // namespace ImageImport
