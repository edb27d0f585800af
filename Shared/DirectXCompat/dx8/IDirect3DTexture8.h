/*
 * Abstract interfaces with no code of their own: a texture is used through these pure virtual
 * methods, each struct adding its methods behind those of its base, so the order of declaration is
 * the order callers rely on.
 */
#pragma once
// The Direct3D 8 texture interfaces (the base texture and the 2D texture), in their published order.
#include "Shared/DirectXCompat/dx8/D3DTextureTypes.h"
#include "Shared/DirectXCompat/dx8/IDirect3DResource8.h"

namespace Windows {

struct IDirect3DSurface8;

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    virtual DWORD SetLOD(DWORD lod) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;

protected:
    // Protected and not virtual, so a delete through an interface pointer does not compile;
    // lifetime runs through the reference count.
    ~IDirect3DBaseTexture8() = default;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8 **surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(const RECT *dirty) = 0;

protected:
    ~IDirect3DTexture8() = default;
};

} // namespace Windows

using IDirect3DBaseTexture8 = Windows::IDirect3DBaseTexture8;
using IDirect3DTexture8 = Windows::IDirect3DTexture8;
