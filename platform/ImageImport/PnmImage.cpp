#include "platform/ImageImport/PnmImage.h"

#include <climits>
#include <cstdint>

namespace ImageImport {

namespace {

bool IsPnmSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// White space and comments, then a decimal number; false when it does not fit an int.
bool ReadPnmNumber(const uint8_t *data, size_t size, size_t &p, int64_t &value) {
    for (;;) {
        while (p < size && IsPnmSpace(data[p]))
            ++p;
        if (p >= size || data[p] != '#')
            break;
        while (p < size && data[p] != '\n' && data[p] != '\r')
            ++p;
    }
    value = 0;
    for (; p < size && data[p] >= '0' && data[p] <= '9'; ++p)
        if ((value = value * 10 + (data[p] - '0')) > INT_MAX)
            return false;
    return true;
}

} // namespace

bool PnmImage::HasSignature(const uint8_t *data, size_t size) {
    return data && size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

bool PnmImage::ReadHeader(const uint8_t *data, size_t size) {
    *this = PnmImage();
    if (!HasSignature(data, size))
        return false;
    size_t p = 2;
    int64_t width = 0, height = 0, maxValue = 0;
    if (!ReadPnmNumber(data, size, p, width) || !ReadPnmNumber(data, size, p, height) ||
        !ReadPnmNumber(data, size, p, maxValue))
        return false;
    // One white space character ends the header.
    if (width < 1 || height < 1 || maxValue < 1 || maxValue > 65535 || p >= size || !IsPnmSpace(data[p]))
        return false;
    mWidth = static_cast<int32_t>(width);
    mHeight = static_cast<int32_t>(height);
    mChannels = data[1] == '6' ? 3 : 1;
    mMaxValue = static_cast<uint32_t>(maxValue);
    mSamplesAt = p + 1;
    return true;
}

uint64_t PnmImage::SampleBytes() const {
    // Width and height are each below 2^31, so their product fits; the samples' bytes of a vast
    // header may not, and count as more than any file holds.
    const uint64_t pixels = static_cast<uint64_t>(mWidth) * static_cast<uint64_t>(mHeight);
    const uint64_t bytesPerPixel = static_cast<uint64_t>(mChannels) * static_cast<uint64_t>(Bits() / 8);
    return pixels > UINT64_MAX / bytesPerPixel ? UINT64_MAX : pixels * bytesPerPixel;
}

} // namespace ImageImport
