#pragma once
// The window's back buffer as a surface. The engine may write its pixels: unlocking them shows them
// in the window, drawn through a rectangle texture over the surface's own pixels.
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"

namespace Tovik {

class ID3DXStandardTextureImp;

class IDirect3DBackSurface : public IDirect3DSurfaceImp {
public:
    IDirect3DBackSurface();
    ~IDirect3DBackSurface() override;

    // Shows the pixels after a writing unlock; -2020 when the texture that shows them cannot be made.
    Windows::HRESULT UnlockRect() override;

    // The size changes with a reset; the pixels follow on the next lock.
    void Resize(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t byteSize);

private:
    ID3DXStandardTextureImp *mDisplayTexture = nullptr;
};

} // namespace Tovik
