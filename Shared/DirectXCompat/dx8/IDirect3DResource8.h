#pragma once
// The published Direct3D 8 resource interface that buffers, textures and surfaces share, in its
// published method order.
#include "Shared/DirectXCompat/dx8/IDirect3DDevice8.h"

namespace Windows {

struct IDirect3DResource8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8 **device) = 0;
    virtual HRESULT SetPrivateData(REFGUID guid, const void *data, DWORD size, DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID guid, void *data, DWORD *size) = 0;
    virtual HRESULT FreePrivateData(REFGUID guid) = 0;
    virtual DWORD SetPriority(DWORD priority) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource8() = default;
};

} // namespace Windows
