/*
 * Declares the abstract surface callers work through: GetDesc tells the size and format, LockRect
 * gives the address and pitch of the pixels, and UnlockRect ends that access.
 */
#pragma once
// The Direct3D 8 surface interface, in its published order.
#include "Shared/DirectXCompat/dx8/D3DTextureTypes.h"
#include "Shared/WindowsCompat/IUnknown.h"

namespace Windows {

struct IDirect3DDevice8;

struct IDirect3DSurface8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8 **device) = 0;
    virtual HRESULT SetPrivateData(REFGUID guid, const void *data, DWORD size, DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID guid, void *data, DWORD *size) = 0;
    virtual HRESULT FreePrivateData(REFGUID guid) = 0;
    virtual HRESULT GetContainer(REFIID iid, void **container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    // Protected and not virtual, so callers cannot delete through the interface and let go with
    // Release instead.
    ~IDirect3DSurface8() = default;
};

} // namespace Windows

using IDirect3DSurface8 = Windows::IDirect3DSurface8;
