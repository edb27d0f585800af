/*
 * Keeps each vertex buffer's data in a pool and, for draws with several streams, copies the
 * streams into one pool owned by the part that gathers them. A part's mSharedOwner tells whose
 * pool it sits in, and the gatherer's mMerged holds a counted reference to each other part it
 * took. Gathering moves data in; ReleaseMerged moves it back out, which has to happen before the
 * gatherer's pool goes.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DFastBufferImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBufferImp.h"

#include <cstring>

namespace Tovik {

namespace {
// Sizes only the vertices-per-block figure compared with the range's maximum.
constexpr uint32_t kPoolStride = 40;
} // namespace

// ReleaseMerged comes first because the other parts copy their data out of this pool. A pool
// shared from another part is left for its owner to delete.
IDirect3DFastBufferImp::~IDirect3DFastBufferImp() {
    ReleaseMerged();
    if (OwnsPool())
        delete mPool;
    mPool = nullptr;
}

void IDirect3DFastBufferImp::Init(IDirect3DVertexBufferImp *owner, IDirect3DDeviceImp *device, uint32_t length) {
    mOwner = owner;
    mDevice = device;
    mLength = length;
    auto *pool = new VARBufferPool(length, kPoolStride);
    pool->SetSingleBlock();
    mPool = pool;
    mOffset = 0;
    mSharedOwner = nullptr;
}

void IDirect3DFastBufferImp::SetPool(VARBufferPool *pool, uint32_t offset) {
    if (OwnsPool())
        delete mPool;
    mPool = pool;
    mOffset = offset;
}

// Null covers a part without a device, an empty stream, and a buffer that has no fast part.
IDirect3DFastBufferImp *IDirect3DFastBufferImp::GetStreamPart(int32_t stream) const {
    if (!mDevice)
        return nullptr;
    return dynamic_cast<IDirect3DFastBufferImp *>(mDevice->StreamBuffer(stream));
}

// The old pool belongs to another part, so it is read and then dropped, not deleted. mPool and
// mOffset change only after the copy, which still needs their old values.
void IDirect3DFastBufferImp::Unshare() {
    auto *pool = new VARBufferPool(mLength, kPoolStride);
    pool->SetSingleBlock();
    uint8_t *to = pool->Lock();
    std::memcpy(to, mPool->CurrentMemory() + mOffset, mLength);
    pool->Unlock();
    mPool = pool;
    mOffset = 0;
    mSharedOwner = nullptr;
}

void IDirect3DFastBufferImp::ReleaseMerged() {
    if (!mHasMerged)
        return;
    // Parts still in this pool get their data back before the pool can go.
    for (IDirect3DFastBufferImp *part : mMerged)
        if (part && part != this && part->mSharedOwner == this)
            part->Unshare();
    // References go in a second pass, since a Release may destroy a part that must first have
    // copied its data. A part listed for two streams is released twice, matching its two AddRef
    // calls.
    for (IDirect3DFastBufferImp *part : mMerged)
        if (part && part != this)
            part->mOwner->Release();
    std::memset(mMerged, 0, sizeof(mMerged));
    mHasMerged = false;
}

void IDirect3DFastBufferImp::MergeStreams() {
    if (!mDevice || !mDevice->StreamBuffer(1))
        return;
    IDirect3DFastBufferImp *parts[kStreams];
    for (int32_t i = 0; i < kStreams; ++i)
        parts[i] = GetStreamPart(i);
    // The earlier gathering is kept only if each stream has the same part as before and that part
    // still lives in this pool. A part since gathered elsewhere forces a new copy.
    if (mHasMerged) {
        bool together = true;
        for (int32_t i = 0; i < kStreams && together; ++i)
            together = mMerged[i] == parts[i] && (!parts[i] || parts[i] == this || parts[i]->mSharedOwner == this);
        if (together)
            return;
    }
    ReleaseMerged();
    if (!OwnsPool())
        Unshare();

    uint32_t total = 0;
    for (IDirect3DFastBufferImp *part : parts)
        if (part)
            total += part->mLength;
    auto *pool = new VARBufferPool(total, kPoolStride);
    pool->SetSingleBlock();
    uint8_t *block = pool->Lock();
    // Parts are packed end to end in stream order: lengths 400 and 240 give a pool of 640 with
    // offsets 0 and 400.
    uint32_t offset = 0;
    for (int32_t i = 0; i < kStreams; ++i) {
        IDirect3DFastBufferImp *part = parts[i];
        // A buffer bound to two streams is gathered once, and recorded for both, so that the next
        // draw with the same streams finds them together.
        bool seen = false;
        for (int32_t j = 0; j < i; ++j)
            seen = seen || parts[j] == part;
        if (!part)
            continue;
        if (seen) {
            if (part != this)
                part->mOwner->AddRef();
            mMerged[i] = part;
            continue;
        }
        if (part->OwnsPool()) {
            part->mPool->PrepareForDraw();
            part->mPool->Flush(true);
        }
        std::memcpy(block + offset, part->mPool->CurrentMemory() + part->mOffset, part->mLength);
        if (part->OwnsPool()) {
            part->mPool->EndDraw();
            delete part->mPool;
        } else if (part->mSharedOwner) {
            // It leaves another part's pool; that part gives it up.
            IDirect3DFastBufferImp *previous = part->mSharedOwner;
            for (IDirect3DFastBufferImp *&entry : previous->mMerged)
                if (entry == part) {
                    entry = nullptr;
                    part->mOwner->Release();
                }
        }
        part->mPool = pool;
        part->mOffset = offset;
        part->mSharedOwner = part == this ? nullptr : this;
        // This part takes no reference to itself, which would keep its count from reaching zero.
        if (part != this)
            part->mOwner->AddRef();
        mMerged[i] = part;
        offset += part->mLength;
    }
    mHasMerged = true;
    pool->Unlock();
}

} // namespace Tovik
