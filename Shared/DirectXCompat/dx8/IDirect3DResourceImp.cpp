/*
 * Manages the storage behind a buffer: the first lock allocates it unless SetData has lent some,
 * and mOwnsStorage decides whether it is freed here. Locks are only counted, never refused for
 * being nested. The private data, priority and preload calls keep nothing and answer 0 where they
 * return a value.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DResourceImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

#include <cstdlib>

namespace Tovik {

namespace {
constexpr Windows::HRESULT kOutOfMemory = static_cast<Windows::HRESULT>(0x8007000Eu);
} // namespace

IDirect3DResourceImp::IDirect3DResourceImp(uint32_t storageSize) : mStorageSize(storageSize) {}

IDirect3DResourceImp::~IDirect3DResourceImp() {
    if (mOwnsStorage)
        std::free(mStorage);
    mStorage = nullptr;
}

Windows::HRESULT IDirect3DResourceImp::QueryInterface(Windows::REFIID, void **) {
    return 0;
}

// Both base classes bring reference counting; forwarding here gives callers of either one the same
// count.
Windows::ULONG IDirect3DResourceImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirect3DResourceImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT IDirect3DResourceImp::GetDevice(Windows::IDirect3DDevice8 **device) {
    if (device)
        *device = mDevice;
    return 0;
}

Windows::HRESULT IDirect3DResourceImp::SetPrivateData(Windows::REFGUID, const void *, Windows::DWORD, Windows::DWORD) {
    return 0;
}
Windows::HRESULT IDirect3DResourceImp::GetPrivateData(Windows::REFGUID, void *, Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DResourceImp::FreePrivateData(Windows::REFGUID) { return 0; }
Windows::DWORD IDirect3DResourceImp::SetPriority(Windows::DWORD) { return 0; }
Windows::DWORD IDirect3DResourceImp::GetPriority() { return 0; }
void IDirect3DResourceImp::PreLoad() {}
D3DRESOURCETYPE IDirect3DResourceImp::GetType() { return 0; }

Windows::HRESULT IDirect3DResourceImp::LockData(uint32_t offset, Windows::BYTE **data) {
    // The count rises even when the lock then fails, so a failed call still needs its UnlockData.
    ++mLockCount;
    if (!mStorage) {
        // One byte at least: an empty buffer still has an address to hand out.
        mStorage = static_cast<Windows::BYTE *>(std::malloc(mStorageSize ? mStorageSize : 1));
        mOwnsStorage = true;
    }
    // An offset equal to the size passes and yields the end address, which lets an empty buffer be
    // locked at 0.
    if (!mStorage || offset > mStorageSize) {
        if (data)
            *data = nullptr;
        return mStorage ? D3DERR_INVALIDCALL : kOutOfMemory;
    }
    if (data)
        *data = mStorage + offset;
    return 0;
}

Windows::HRESULT IDirect3DResourceImp::UnlockData() {
    --mLockCount;
    return 0;
}

// Lent memory must outlive its use here. After a null, the next lock allocates mStorageSize bytes
// and owns them.
void IDirect3DResourceImp::SetData(void *data) {
    if (mOwnsStorage)
        std::free(mStorage);
    mStorage = static_cast<Windows::BYTE *>(data);
    mOwnsStorage = false;
}

uint32_t GetFormatPixelSize(D3DFORMAT format) {
    // The range test relies on Direct3D numbering these 16-bit formats consecutively.
    if ((format >= D3DFMT_R5G6B5 && format <= D3DFMT_A4R4G4B4) || format == 60)
        return 2;
    return 4;
}

} // namespace Tovik
