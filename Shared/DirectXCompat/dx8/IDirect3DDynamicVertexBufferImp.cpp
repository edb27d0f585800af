/*
 * Serves vertex locks and draw steps from a vertex-array-range pool. Addresses are the pool's
 * memory plus this part's offset, so the same code works in a pool of its own and in one shared
 * with other streams. The draw steps act only for the part that owns its pool; a part held in
 * another's pool leaves them to that owner.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DDynamicVertexBufferImp.h"

namespace Tovik {

IDirect3DDynamicVertexBufferImp::IDirect3DDynamicVertexBufferImp(Windows::DWORD usage, Windows::DWORD fvf,
                                                                 Windows::D3DPOOL pool)
    : IDirect3DVertexBufferImp(0, usage, fvf, pool) {}

IDirect3DDynamicVertexBufferImp::~IDirect3DDynamicVertexBufferImp() = default;

Windows::HRESULT IDirect3DDynamicVertexBufferImp::Lock(Windows::UINT offsetToLock, Windows::UINT,
                                                       Windows::BYTE **data, Windows::DWORD) {
    // The end itself is accepted: with a length of 100, offset 100 passes and 101 is refused.
    if (!mPool || offsetToLock > mLength) {
        if (data)
            *data = nullptr;
        return D3DERR_INVALIDCALL;
    }
    mDirty = true;
    Touch();
    uint8_t *block = mPool->Lock();
    if (data)
        *data = block + mOffset + offsetToLock;
    return 0;
}

Windows::HRESULT IDirect3DDynamicVertexBufferImp::Unlock() {
    if (mPool)
        mPool->Unlock();
    return 0;
}

Windows::BYTE *IDirect3DDynamicVertexBufferImp::GetVertexData() {
    return mPool ? mPool->CurrentMemory() + mOffset : nullptr;
}

bool IDirect3DDynamicVertexBufferImp::PrepareForDraw() {
    if (!OwnsPool())
        return true;
    return mPool->PrepareForDraw();
}

void IDirect3DDynamicVertexBufferImp::BeginDraw(bool) {
    if (OwnsPool())
        mPool->Flush(true);
}

void IDirect3DDynamicVertexBufferImp::EndDraw() {
    if (OwnsPool())
        mPool->EndDraw();
}

} // namespace Tovik
