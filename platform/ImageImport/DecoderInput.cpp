/*
 * Points at the caller's bytes, which are not copied, unless mPrepare returns true with an amended
 * copy.
 */
#include "platform/ImageImport/DecoderInput.h"

#include "platform/ImageImport/ImageFormat.h"

namespace ImageImport {

DecoderInput::DecoderInput(const uint8_t *data, size_t size) : mData(data), mSize(size) {
    const ImageFormat &format = ImageFormat::Of(data, size);
    // After a false return mAmended may still hold bytes; they go unused.
    if (data && format.mPrepare && format.mPrepare(data, size, mAmended)) {
        mData = mAmended.data();
        mSize = mAmended.size();
    }
}

} // namespace ImageImport
