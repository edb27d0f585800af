#pragma once
// The part every emulated buffer shares: reference count, the storage the engine locks (plain
// process memory, allocated by the first lock unless the device hands one over) and the device that
// made it.
#include "Shared/DirectXCompat/dx8/IDirect3DResource8.h"
#include "Shared/Elements/IUnknownImp.h"

#include <cstdint>

namespace Tovik {

class IDirect3DDeviceImp;

class IDirect3DResourceImp : public Windows::IDirect3DResource8, public IUnknownImp {
public:
    explicit IDirect3DResourceImp(uint32_t storageSize);
    ~IDirect3DResourceImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    // Always 0; the last release destroys the object.
    Windows::ULONG Release() override;
    // The creating device, without a reference.
    Windows::HRESULT GetDevice(Windows::IDirect3DDevice8 **device) override;
    Windows::HRESULT SetPrivateData(Windows::REFGUID guid, const void *data, Windows::DWORD size,
                                    Windows::DWORD flags) override;
    Windows::HRESULT GetPrivateData(Windows::REFGUID guid, void *data, Windows::DWORD *size) override;
    Windows::HRESULT FreePrivateData(Windows::REFGUID guid) override;
    Windows::DWORD SetPriority(Windows::DWORD priority) override;
    Windows::DWORD GetPriority() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override;

    // Storage + offset, allocating the storage on first use. A failed allocation or an offset past
    // the end answers an error and null.
    virtual Windows::HRESULT LockData(uint32_t offset, Windows::BYTE **data);
    virtual Windows::HRESULT UnlockData();

    // Adopts the caller's memory without ownership (owned storage is freed first).
    void SetData(void *data);
    void SetSize(uint32_t bytes) { mStorageSize = bytes; }
    void SetDevice(IDirect3DDeviceImp *device) { mDevice = device; }
    IDirect3DDeviceImp *Device() const { return mDevice; }
    Windows::BYTE *Storage() const { return mStorage; }
    uint32_t StorageSize() const { return mStorageSize; }
    int32_t LockCount() const { return mLockCount; }
    int32_t RefCount() const { return mRefCount; }

protected:
    Windows::BYTE *mStorage = nullptr;
    uint32_t mStorageSize;
    bool mOwnsStorage = true;
    int32_t mLockCount = 0;
    IDirect3DDeviceImp *mDevice = nullptr;
};

// Bytes per pixel of a surface format: 2 for the 16-bit formats and V8U8, 4 for every other.
uint32_t GetFormatPixelSize(D3DFORMAT format);

} // namespace Tovik
