/*
 * Keeps a block of bytes together with the way it was allocated, so that the destructor can
 * release it by the matching call.
 */
#include "Shared/DirectXCompat/dx8/ID3DXBufferImp.h"

#include <cstdlib>
#include <stdexcept>

namespace Tovik {

ID3DXBufferImp::~ID3DXBufferImp() {
    switch (mKind) {
    case kNew: delete static_cast<char *>(mData); break;
    case kNewArray: delete[] static_cast<char *>(mData); break;
    case kMalloc: std::free(mData); break;
    case kEmpty: break;
    }
    mData = nullptr;
    mSize = 0;
    mKind = kEmpty;
}

Windows::HRESULT ID3DXBufferImp::QueryInterface(Windows::REFIID, void **) {
    return 0;
}

// The same pointer may be set again to change its size or kind; with kEmpty the block is never
// released here.
void ID3DXBufferImp::SetContent(void *data, uint32_t size, Kind kind) {
    if (mData && mData != data)
        throw std::logic_error("Setting content to a buffer that is already filled");
    if (kind < kEmpty || kind > kMalloc)
        throw std::logic_error("Unknown buffer type during delete");
    mData = data;
    mSize = size;
    mKind = kind;
}

} // namespace Tovik
