#pragma once
// A Direct3D surface: a rectangle of pixels in process memory with its description. It is a
// texture's level 0 (sharing the texture's pixels), an image or depth-stencil surface of the device,
// or (as IDirect3DBackSurface) the window's back buffer. A surface that stands for a GL drawable
// also carries that drawable's context, its card settings and the vertex programs loaded there.
#include "Shared/DirectXCompat/dx8/IDirect3DSurface8.h"
#include "Shared/Elements/IUnknownImp.h"
#include "Shared/RenderStuff/GLContextRef.h"

#include <memory>
#include <vector>

class CardSettings;

namespace Tovik {

class ID3DXTextureImp;

class IDirect3DSurfaceImp : public Windows::IDirect3DSurface8, public IUnknownImp {
public:
    enum Kind : int32_t { kDepthStencil = 0, kTextureLevel = 1, kImage = 3, kBackBuffer = 4 };
    explicit IDirect3DSurfaceImp(int32_t kind);
    ~IDirect3DSurfaceImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    // Always 0; the last release deletes the surface.
    Windows::ULONG Release() override;
    Windows::HRESULT GetDevice(Windows::IDirect3DDevice8 **device) override;
    Windows::HRESULT SetPrivateData(Windows::REFGUID guid, const void *data, Windows::DWORD size,
                                    Windows::DWORD flags) override;
    Windows::HRESULT GetPrivateData(Windows::REFGUID guid, void *data, Windows::DWORD *size) override;
    Windows::HRESULT FreePrivateData(Windows::REFGUID guid) override;
    Windows::HRESULT GetContainer(Windows::REFIID iid, void **container) override;
    Windows::HRESULT GetDesc(D3DSURFACE_DESC *desc) override;
    // Texture levels, image surfaces and the back buffer can be locked; pixels are made on the first
    // lock. A rectangle must lie within the surface.
    Windows::HRESULT LockRect(D3DLOCKED_RECT *locked, const Windows::RECT *rect, Windows::DWORD flags) override;
    // After a writing lock the owner texture learns that its pixels changed.
    Windows::HRESULT UnlockRect() override;

    void SetFormat(D3DFORMAT format);
    // The pitch (when none yet) becomes the row's bytes raised to a multiple of 16; the size (when
    // none yet) pitch x height. False for a size beyond the largest texture side.
    bool SetSize(uint32_t width, uint32_t height);
    void SetDescription(const D3DSURFACE_DESC &desc);
    // Stands for a GL drawable; the card settings are made for its context.
    void SetContext(const GLContextRef &context, const GLContextRef &shareContext);
    // Shows other pixels (a texture's level) without owning them.
    void SetPixels(uint8_t *pixels, uint32_t pitch);

    bool IsProgramLoaded(uint32_t number);
    void SetProgramLoaded(uint32_t number, bool loaded);
    uint32_t ProgramNameBase() const { return mProgramNameBase; }

    int32_t Kind() const { return mKind; }
    const D3DSURFACE_DESC &Description() const { return mDesc; }
    uint32_t Pitch() const { return mPitch; }
    uint32_t BytesPerPixel() const { return mBytesPerPixel; }
    uint8_t *Pixels() const { return mPixels; }
    int32_t LockCount() const { return mLockCount; }
    const GLContextRef &Context() const { return mContext; }
    const GLContextRef &ShareContext() const { return mShareContext; }
    // The card settings of the surface's context, made for it on first request.
    CardSettings *Settings();
    ID3DXTextureImp *OwnerTexture() const { return mOwner; }
    void SetOwnerTexture(ID3DXTextureImp *owner) { mOwner = owner; }
    // The texture that owned it is gone: the surface belongs to none and lets go of the texture's
    // pixels (a later lock makes its own).
    void Orphan();

protected:
    D3DSURFACE_DESC mDesc;
    int32_t mKind;
    uint32_t mPitch = 0;
    uint8_t *mPixels = nullptr;
    bool mOwnsPixels = false;
    int32_t mLockCount = 0;
    bool mReadOnlyLock = false;
    uint32_t mBytesPerPixel = 4;
    GLContextRef mContext;
    GLContextRef mShareContext;
    std::unique_ptr<CardSettings> mSettings;
    std::vector<bool> mProgramsLoaded;
    uint32_t mProgramNameBase;
    ID3DXTextureImp *mOwner = nullptr;
};

// Copies the source's rectangle into the dest's, scaling by nearest sampling and converting between
// formats; a null rectangle is the whole surface. Palettes, filter and colour key have no effect.
Windows::HRESULT D3DXLoadSurfaceFromSurface(Windows::IDirect3DSurface8 *dest, const void *destPalette,
                                           const Windows::RECT *destRect, Windows::IDirect3DSurface8 *source,
                                           const void *sourcePalette, const Windows::RECT *sourceRect,
                                           Windows::DWORD filter, D3DCOLOR colorKey);

// Writes the surface as "<baseName>.tga", first row at the top.
void DumpTGA(IDirect3DSurfaceImp *surface, const char *baseName);

} // namespace Tovik

// The published D3DX function, where the engine finds the others.
namespace Windows {
using Tovik::D3DXLoadSurfaceFromSurface;
} // namespace Windows
