/*
 * Keeps vertices in the storage of the resource base and hands out pointers into it, marking the
 * buffer dirty and stamping the time at each lock. The draw operations here do nothing beyond
 * reporting that the data can go to GL as arrays; derived buffers override them.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBufferImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

#include <ctime>

namespace Tovik {

IDirect3DVertexBufferImp::IDirect3DVertexBufferImp(uint32_t storageSize, Windows::DWORD usage, Windows::DWORD fvf,
                                                   Windows::D3DPOOL pool)
    : IDirect3DResourceImp(storageSize), mDesc{0, 0, usage, pool, storageSize, fvf} {
    Touch();
}

IDirect3DVertexBufferImp::~IDirect3DVertexBufferImp() {
    // The device may still hold this buffer in a stream slot, which would dangle after the delete.
    // Without a current device there is nothing to empty.
    if (IDirect3DDeviceImp *device = GetCurrentDevice())
        device->ForgetVertexBuffer(this);
}

void IDirect3DVertexBufferImp::Touch() {
    // Whole seconds: two locks within the same second leave the same stamp, so the dirty flag is
    // the finer sign of a change.
    mLastModified = static_cast<uint32_t>(std::time(nullptr));
}

Windows::HRESULT IDirect3DVertexBufferImp::Lock(Windows::UINT offsetToLock, Windows::UINT, Windows::BYTE **data,
                                                Windows::DWORD) {
    mDirty = true;
    Touch();
    return LockData(offsetToLock, data);
}

Windows::HRESULT IDirect3DVertexBufferImp::Unlock() {
    return UnlockData();
}

Windows::HRESULT IDirect3DVertexBufferImp::GetDesc(D3DVERTEXBUFFER_DESC *desc) {
    if (desc)
        *desc = mDesc;
    return 0;
}

Windows::BYTE *IDirect3DVertexBufferImp::GetVertexData() {
    return mStorage;
}

bool IDirect3DVertexBufferImp::PrepareForDraw() {
    return true;
}

void IDirect3DVertexBufferImp::BeginDraw(bool) {}

void IDirect3DVertexBufferImp::EndDraw() {}

} // namespace Tovik
