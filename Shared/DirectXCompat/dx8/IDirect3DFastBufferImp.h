#pragma once
// The vertex-array-range part of a dynamic vertex buffer: its data lives in a pool of fenced blocks,
// either its own or, after a multi-stream draw gathered the streams together, a pool that the
// stream-0 buffer owns (one vertex-array range can be bound at a time).
#include "Shared/RenderStuff/VARBufferPool.h"

#include <cstdint>

namespace Tovik {

class IDirect3DDeviceImp;
class IDirect3DVertexBufferImp;

class IDirect3DFastBufferImp {
public:
    static constexpr int32_t kStreams = 8;

    IDirect3DFastBufferImp() = default;
    // Gives back the parts gathered into this part's pool, then destroys the pool when owned.
    virtual ~IDirect3DFastBufferImp();
    IDirect3DFastBufferImp(const IDirect3DFastBufferImp &) = delete;
    IDirect3DFastBufferImp &operator=(const IDirect3DFastBufferImp &) = delete;

    // A single-block pool of the length of its own.
    void Init(IDirect3DVertexBufferImp *owner, IDirect3DDeviceImp *device, uint32_t length);
    // Gathers the data of every stream of the device into one pool owned by this (stream-0) part,
    // unless it is gathered already.
    void MergeStreams();
    // Takes another pool at an offset (the owned pool is destroyed).
    void SetPool(VARBufferPool *pool, uint32_t offset);
    // The fast part of the device's stream buffer, or null.
    IDirect3DFastBufferImp *GetStreamPart(int32_t stream) const;

    VARBufferPool *Pool() const { return mPool; }
    uint32_t Offset() const { return mOffset; }
    uint32_t Length() const { return mLength; }
    bool OwnsPool() const { return mSharedOwner == nullptr; }
    IDirect3DVertexBufferImp *Owner() const { return mOwner; }

protected:
    // Moves the data out of a shared pool into a new pool of its own.
    void Unshare();
    void ReleaseMerged();

    IDirect3DVertexBufferImp *mOwner = nullptr;
    IDirect3DDeviceImp *mDevice = nullptr;
    VARBufferPool *mPool = nullptr;
    uint32_t mOffset = 0;
    uint32_t mLength = 0;
    // The part whose pool holds this part's data; null when the pool is this part's own.
    IDirect3DFastBufferImp *mSharedOwner = nullptr;
    // The parts gathered into this part's pool, one per stream; empty when nothing was gathered.
    IDirect3DFastBufferImp *mMerged[kStreams + 1] = {};
    bool mHasMerged = false;
};

} // namespace Tovik
