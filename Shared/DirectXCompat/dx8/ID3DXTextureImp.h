#pragma once
// The base of every emulated Direct3D texture: the published IDirect3DTexture8 interface over a GL
// texture object, with the texture's description, its level-0 surface and the sampler state last
// applied to the GL object. A texture without an upload of its own shows a test pattern.
#include "Shared/DirectXCompat/dx8/BasicTexture.h"
#include "Shared/DirectXCompat/dx8/IDirect3DTexture8.h"
#include "Shared/DirectXCompat/dx8/SamplerState.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

class IDirect3DDeviceImp;
class IDirect3DSurfaceImp;

class ID3DXTextureImp : public Windows::IDirect3DTexture8, public BasicTexture, public IUnknownImp {
public:
    ID3DXTextureImp();
    ~ID3DXTextureImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    // Always 0; the last release deletes the texture.
    Windows::ULONG Release() override;
    Windows::HRESULT GetDevice(Windows::IDirect3DDevice8 **device) override;
    Windows::HRESULT SetPrivateData(Windows::REFGUID guid, const void *data, Windows::DWORD size,
                                    Windows::DWORD flags) override;
    Windows::HRESULT GetPrivateData(Windows::REFGUID guid, void *data, Windows::DWORD *size) override;
    Windows::HRESULT FreePrivateData(Windows::REFGUID guid) override;
    Windows::DWORD SetPriority(Windows::DWORD priority) override;
    Windows::DWORD GetPriority() override;
    void PreLoad() override;
    // 0x7fffffff, not D3DRTYPE_TEXTURE.
    D3DRESOURCETYPE GetType() override;
    Windows::DWORD SetLOD(Windows::DWORD lod) override;
    Windows::DWORD GetLOD() override;
    Windows::DWORD GetLevelCount() override;
    // Only level 0 has a description; others answer -2020 with the record cleared.
    Windows::HRESULT GetLevelDesc(Windows::UINT level, D3DSURFACE_DESC *desc) override;
    // Level 0's surface, made on first request; the caller gets a reference.
    Windows::HRESULT GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) override;
    Windows::HRESULT LockRect(Windows::UINT level, D3DLOCKED_RECT *locked, const Windows::RECT *rect,
                              Windows::DWORD flags) override;
    Windows::HRESULT UnlockRect(Windows::UINT level) override;
    Windows::HRESULT AddDirtyRect(const Windows::RECT *dirty) override;

    // Applies a stage's sampler state to the GL object bound on that stage's unit, group by group
    // where it changed (every group when forced).
    virtual void doneForStage(const SamplerState &state, int32_t stage, bool force);
    // Shows the 128 x 128 test pattern.
    void upload(const GLContextRef &context) override;

    // Throws when the device is null.
    void SetDevice(IDirect3DDeviceImp *device);
    IDirect3DDeviceImp *Device() const { return mDevice; }
    void SetDescription(const D3DSURFACE_DESC &desc) { mDesc = desc; }
    const D3DSURFACE_DESC &Description() const { return mDesc; }
    IDirect3DSurfaceImp *LevelZeroSurface() const { return mSurface; }

protected:
    IDirect3DDeviceImp *mDevice = nullptr;
    D3DSURFACE_DESC mDesc;
    IDirect3DSurfaceImp *mSurface = nullptr;
    SamplerState mSamplerCache;
};

// The GL wrap mode of a Direct3D address mode on a target, by the card of the device's render target.
GLint SelectWrapMode(IDirect3DDeviceImp *device, uint32_t mode, GLenum target);

// A debugging aid: draws, with its device's state saved around it, a red wireframe quad and then the
// texture over the whole target, and presents the game window. Nothing for a texture without device.
void ShowTextureOnScreen(ID3DXTextureImp *texture);

} // namespace Tovik
