#pragma once
// What the import knows of each image format, one entry each: how its data opens, whether and by
// what it is read, the size its header states, the forms of it the decoder does not read, what the
// decoder must never be given, what its bytes can hold, what the decoder sets aside for it, how it is
// drawn and the copy the decoder is given. Debian 12's decoder checks less than a damaged file needs,
// so every image is looked up here once and asked these in turn before the decoder sees it; a
// format no entry reads never reaches the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ImageImport/ImageImporter.h"

namespace ImageImport {

struct ImageFormat {
    enum class Reader { kDecoder, kOwnReader, kNone };

    // The format's name in messages ("PNG").
    const char *mName = nullptr;
    // Whether the data opens as the decoder tells this format; null for TGA, which opens with no
    // signature and is what the decoder takes any other data for.
    bool (*mOpens)(const uint8_t *data, size_t size) = nullptr;
    // Who reads it: the decoder, our own reader (binary PNM), or nothing (refused as a kind the
    // import does not read).
    Reader mReader = Reader::kNone;
    // The size the header states, whether or not the file holds it; false when too short to say.
    bool (*mStatedSize)(const uint8_t *data, size_t size, int64_t &width, int64_t &height) = nullptr;
    // A form of the format the decoder does not read or would read wrong, in words that follow the
    // format's name ("coded in runs (RLE)"); null for none.
    const char *(*mFormNotRead)(const uint8_t *data, size_t size) = nullptr;
    // Whether the decoder may be given the data: false for what it would mishandle in memory.
    bool (*mSafe)(const uint8_t *data, size_t size) = nullptr;
    // What the decoder's header query gets wrong or leaves out, set right (null: nothing).
    void (*mAmendInfo)(const uint8_t *data, size_t size, ImageInfo &info) = nullptr;
    // Whether the data can hold the pixels of the image its header states (null: our own reader
    // checks it whole). The decoder sets aside what a header asks for before it reads, and fills
    // what a file lacks with zeros.
    bool (*mHoldsItsPixels)(const uint8_t *data, size_t size, const ImageInfo &info) = nullptr;
    // The channels the decoder decodes into before it converts (0: the image's own).
    int32_t mDecodedChannels = 0;
    // The bytes of a buffer the decoder sets aside besides the decoded samples (null: none larger).
    uint64_t (*mWorkBytes)(const uint8_t *data, size_t size, const ImageInfo &info) = nullptr;
    // The depth an image description gives (bits per pixel, 32 plus the bits of a grey value).
    int32_t (*mDepth)(const uint8_t *data, size_t size, const ImageInfo &info) = nullptr;
    // Fills the copy the decoder is given instead of the data; false when the data is given as it is.
    bool (*mPrepare)(const uint8_t *data, size_t size, std::vector<uint8_t> &copy) = nullptr;

    // The entry of the format the data opens as; TGA's for data of no other.
    static const ImageFormat &Of(const uint8_t *data, size_t size);
    bool IsTga() const { return mOpens == nullptr; }
};

} // namespace ImageImport
