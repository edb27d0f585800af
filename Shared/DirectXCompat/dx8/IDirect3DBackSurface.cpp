/*
 * Shows pixels written into the back buffer by drawing them as a textured quad over the render
 * target. A writing unlock makes the display texture on first use, marks it dirty and draws it
 * with the device's stage and transform state pushed around the draw. Resize drops that texture
 * together with the pixels, and the next writing unlock makes another.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DBackSurface.h"

#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <cstdlib>

namespace Tovik {

IDirect3DBackSurface::IDirect3DBackSurface() : IDirect3DSurfaceImp(kBackBuffer) {}

IDirect3DBackSurface::~IDirect3DBackSurface() {
    if (mDisplayTexture)
        mDisplayTexture->Release();
    mDisplayTexture = nullptr;
    mOwner = nullptr;
}

void IDirect3DBackSurface::Resize(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t byteSize) {
    // The same size and format keep the pixels, but only if there are any.
    if (width == mDesc.Width && height == mDesc.Height && format == mDesc.Format && mPixels)
        return;
    // The old pixels and the texture that showed them no longer fit.
    if (mDisplayTexture)
        mDisplayTexture->Release();
    mDisplayTexture = nullptr;
    mOwner = nullptr;
    // Pixels this surface does not own are only forgotten, not freed.
    if (mOwnsPixels)
        std::free(mPixels);
    mPixels = nullptr;
    mOwnsPixels = false;
    mPitch = 0;
    mDesc.Size = 0;
    SetFormat(format);
    SetSize(width, height);
    // Set last, so the caller's byte count stands over whatever SetSize left.
    mDesc.Size = byteSize;
}

Windows::HRESULT IDirect3DBackSurface::UnlockRect() {
    // Read before the base unlock, which may end the state it describes.
    const bool readOnly = mReadOnlyLock;
    IDirect3DSurfaceImp::UnlockRect();
    IDirect3DDeviceImp *device = GetCurrentDevice();
    if (readOnly || !device)
        return 0;
    if (!mDisplayTexture) {
        auto *texture = new ID3DXStandardTextureImp;
        try {
            texture->InitFromSurface(device, this, TextureCreateParams());
        } catch (...) {
            texture->Release();
            return Windows::kGenericFailure;
        }
        mDisplayTexture = texture;
    }
    mDisplayTexture->MarkDirty();
    DXTextureStages &stages = device->TextureStages();
    DXTransforms &transforms = device->Transforms();
    // Depth, culling and blending are turned off for the quad; the pops below bring the earlier
    // state back in reverse order.
    stages.push();
    stages.SetTextureOnly();
    stages.SetAlphaBlendOff();
    stages.SetTexture(0, mDisplayTexture);
    stages.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    stages.SetRenderState(D3DRS_ZENABLE, 0);
    stages.SetRenderState(D3DRS_CULLMODE, 1);
    stages.UpdateGLState(false);
    transforms.push();
    const uint32_t w = device->TargetWidth(), h = device->TargetHeight();
    transforms.SetPixelCoordsBL(w, h);
    device->DisableVertexProgram();
    // The last pixel's coordinate: a 640 x 480 target gives 639 and 479.
    const float right = static_cast<float>(w) - 1.0f, top = static_cast<float>(h) - 1.0f;
    // The surface's first row is shown at the top of the window.
    gGL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gGL.Begin(GL_QUADS);
    gGL.TexCoord2f(0.0f, 0.0f);
    gGL.Vertex3f(0.0f, top, 0.5f);
    gGL.TexCoord2f(0.0f, 1.0f);
    gGL.Vertex3f(0.0f, 0.0f, 0.5f);
    gGL.TexCoord2f(1.0f, 1.0f);
    gGL.Vertex3f(right, 0.0f, 0.5f);
    gGL.TexCoord2f(1.0f, 0.0f);
    gGL.Vertex3f(right, top, 0.5f);
    gGL.End();
    device->RestoreVertexShader();
    transforms.pop();
    stages.pop();
    COUNT_GL_OPERATION("2d surface display");
    return 0;
}

} // namespace Tovik
