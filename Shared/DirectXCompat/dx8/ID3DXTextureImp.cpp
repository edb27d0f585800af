/*
 * Gives a texture without pixels a built-in picture, and gives its subclasses a shared base: one
 * surface for level 0, locking through it, and filter and wrap state sent to GL on change. Locking
 * asks the virtual GetSurfaceLevel for the surface, so a subclass that overrides it gets locking
 * of its further levels too. upload makes and fills the GL texture; doneForStage then writes
 * parameters to whatever is bound on the stage's unit, so this texture must already be bound
 * there. ShowTextureOnScreen draws one texture over the whole view through the device's stages and
 * presents it.
 */
#include "Shared/DirectXCompat/dx8/ID3DXTextureImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/RenderStuff/CardSettings.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"

#include <cmath>
#include <cstdlib>
#include <exception>

namespace Tovik {
namespace {

// The test pattern of a texture without pixels of its own: blue, red diagonals, a light border.
uint32_t *Placeholder() {
    // Built on the first call and kept for the life of the process. When malloc fails the pointer
    // stays null, so the next call tries again.
    static uint32_t *image = nullptr;
    if (image)
        return image;
    image = static_cast<uint32_t *>(std::malloc(128 * 128 * sizeof(uint32_t)));
    if (!image)
        return nullptr;
    for (int i = 0; i < 128 * 128; ++i)
        image[i] = 0xff2222ffu;
    for (int i = 0; i < 128; ++i) {
        image[i * 128 + i] = 0xffff2222u;
        image[i * 128 + 127 - i] = 0xffff2222u;
    }
    // Drawn last, so the border covers the corners where the diagonals end. Index 127 * 128 =
    // 16256 is the first pixel of the bottom row.
    for (int i = 0; i < 128; ++i) {
        image[i] = image[127 * 128 + i] = 0xff8888ffu;
        image[i * 128] = image[i * 128 + 127] = 0xff8888ffu;
    }
    return image;
}

// Null without a device, so callers test the result before asking for an extension.
CardSettings *TargetSettings(IDirect3DDeviceImp *device) {
    return device ? device->RenderTargetCardSettings() : nullptr;
}

} // namespace

// The size and format match the built-in picture, so the description already holds before the
// first upload.
ID3DXTextureImp::ID3DXTextureImp() : mDesc{D3DFMT_A8R8G8B8, 0, 0, 0, 0, 0, 128, 128} {
    mSamplerCache.Invalidate();
}

ID3DXTextureImp::~ID3DXTextureImp() {
    // The surface may outlive the texture (as a render target): it no longer belongs to it.
    if (mSurface && mSurface->OwnerTexture() == this)
        mSurface->Orphan();
    // Drops the texture's own reference. This has to follow Orphan, as the surface may be gone
    // once it is released.
    if (mSurface)
        mSurface->Release();
    mSurface = nullptr;
}

Windows::HRESULT ID3DXTextureImp::QueryInterface(Windows::REFIID iid, void **object) {
    (void)iid;
    (void)object;
    return 0;
}

Windows::ULONG ID3DXTextureImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG ID3DXTextureImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT ID3DXTextureImp::GetDevice(Windows::IDirect3DDevice8 **) { return 0; }
Windows::HRESULT ID3DXTextureImp::SetPrivateData(Windows::REFGUID, const void *, Windows::DWORD, Windows::DWORD) {
    return 0;
}
Windows::HRESULT ID3DXTextureImp::GetPrivateData(Windows::REFGUID, void *, Windows::DWORD *) { return 0; }
Windows::HRESULT ID3DXTextureImp::FreePrivateData(Windows::REFGUID) { return 0; }
Windows::DWORD ID3DXTextureImp::SetPriority(Windows::DWORD) { return 0; }
Windows::DWORD ID3DXTextureImp::GetPriority() { return 0; }
void ID3DXTextureImp::PreLoad() {}
Windows::DWORD ID3DXTextureImp::SetLOD(Windows::DWORD) { return 0; }
Windows::DWORD ID3DXTextureImp::GetLOD() { return 0; }
Windows::HRESULT ID3DXTextureImp::AddDirtyRect(const Windows::RECT *) { return 0; }

D3DRESOURCETYPE ID3DXTextureImp::GetType() {
    return D3DRTYPE_FORCE_DWORD;
}

Windows::DWORD ID3DXTextureImp::GetLevelCount() {
    return 1;
}

Windows::HRESULT ID3DXTextureImp::GetLevelDesc(Windows::UINT level, D3DSURFACE_DESC *desc) {
    if (!desc)
        return Windows::kGenericFailure;
    *desc = D3DSURFACE_DESC{};
    // The description was cleared first, so a level out of range leaves zeros and no stale values.
    if (level != 0)
        return Windows::kGenericFailure;
    *desc = mDesc;
    return 0;
}

Windows::HRESULT ID3DXTextureImp::GetSurfaceLevel(Windows::UINT level, Windows::IDirect3DSurface8 **surface) {
    if (level != 0 || !surface)
        return Windows::kGenericFailure;
    // Made on first request and kept until the destructor, so repeated calls give the same
    // surface.
    if (!mSurface) {
        mSurface = new IDirect3DSurfaceImp(IDirect3DSurfaceImp::kTextureLevel);
        mSurface->SetDescription(mDesc);
        // The destructor compares this back pointer with itself to decide whether to orphan the
        // surface.
        mSurface->SetOwnerTexture(this);
    }
    // This reference is the caller's, who must release it; the texture keeps its own.
    mSurface->AddRef();
    *surface = mSurface;
    return 0;
}

Windows::HRESULT ID3DXTextureImp::LockRect(Windows::UINT level, D3DLOCKED_RECT *locked, const Windows::RECT *rect,
                                           Windows::DWORD flags) {
    Windows::IDirect3DSurface8 *surface = nullptr;
    const Windows::HRESULT result = GetSurfaceLevel(level, &surface);
    if (result != 0)
        return result;
    const Windows::HRESULT lock = surface->LockRect(locked, rect, flags);
    // The temporary reference can go while the lock is held, because the texture still holds the
    // surface. UnlockRect then finds the same one for level 0.
    surface->Release();
    return lock;
}

Windows::HRESULT ID3DXTextureImp::UnlockRect(Windows::UINT level) {
    Windows::IDirect3DSurface8 *surface = nullptr;
    const Windows::HRESULT result = GetSurfaceLevel(level, &surface);
    if (result != 0)
        return result;
    const Windows::HRESULT unlock = surface->UnlockRect();
    surface->Release();
    return unlock;
}

void ID3DXTextureImp::SetDevice(IDirect3DDeviceImp *device) {
    if (!device)
        throw std::exception();
    mDevice = device;
}

void ID3DXTextureImp::upload(const GLContextRef &context) {
    UploadFollowingShares(context, [this] {
        mDesc.Width = 128;
        mDesc.Height = 128;
        mDesc.Format = D3DFMT_A8R8G8B8;
        const uint32_t *image = Placeholder();
        if (!image)
            return;
        // Reached only once the picture exists, so running out of memory leaves no new GL name
        // behind.
        AllocateName();
        gGL.BindTexture(mTarget, mName);
        // Only level 0 is sent. With GL's default maximum level, a mipmapping filter would make
        // the texture incomplete.
        gGL.TexParameteri(mTarget, GL_TEXTURE_MAX_LEVEL, 0);
        // Zero means rows as long as the image is wide; a length left by another upload would skew
        // the picture.
        gGL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        CheckGLError("prep new", __FILE__, __LINE__);
        gGL.TexImage2D(mTarget, 0, GL_RGBA, 128, 128, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image);
        CheckGLError("glTexImage2D", __FILE__, __LINE__);
    });
}

// Rectangle textures can't repeat, so they clamp whatever the mode. Mode 2 mirrors where the card
// can and otherwise repeats, also without a device; mode 3 clamps; other values repeat.
GLint SelectWrapMode(IDirect3DDeviceImp *device, uint32_t mode, GLenum target) {
    if (target == GL_TEXTURE_RECTANGLE_ARB)
        return GL_CLAMP_TO_EDGE;
    if (mode == 2) {
        CardSettings *settings = TargetSettings(device);
        return settings && settings->Supports("GL_ARB_texture_mirrored_repeat") ? GL_MIRRORED_REPEAT_ARB : GL_REPEAT;
    }
    return mode == 3 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

void ID3DXTextureImp::doneForStage(const SamplerState &state, int32_t stage, bool force) {
    bool selected = false;
    // Switches to the stage's unit at most once, and only when something has to be sent.
    const auto select = [&] {
        if (!selected)
            gGL.ActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(stage));
        selected = true;
    };
    SamplerState &cache = mSamplerCache;
    if (force || state.magFilter != cache.magFilter) {
        cache.magFilter = state.magFilter;
        select();
        gGL.TexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, state.magFilter == 1 ? GL_NEAREST : GL_LINEAR);
    }
    if (force || state.minFilter != cache.minFilter || state.mipFilter != cache.mipFilter) {
        cache.minFilter = state.minFilter;
        cache.mipFilter = state.mipFilter;
        select();
        // A min filter of 0 borrows the mag filter, which the block above has just brought up to
        // date. With min 0, mag 1 and mip 2 the result is GL_NEAREST_MIPMAP_LINEAR.
        const uint32_t min = state.minFilter ? state.minFilter : cache.magFilter;
        // Rectangle textures have no mipmaps, so a mip filter would leave them incomplete.
        const uint32_t mip = IsRectangle() ? 0 : state.mipFilter;
        GLint filter;
        switch (mip) {
        case 0:
            filter = min == 1 ? GL_NEAREST : GL_LINEAR;
            break;
        case 1:
            filter = min == 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
            break;
        case 2:
            filter = min == 1 ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
            break;
        default:
            filter = GL_LINEAR_MIPMAP_LINEAR;
            break;
        }
        gGL.TexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, filter);
    }
    // A NaN bias differs from everything, so it is sent every time.
    if (force || !(state.mipLodBias == cache.mipLodBias)) {
        // Remembered even where the extension is absent, so an unchanged bias is not looked up
        // again.
        cache.mipLodBias = state.mipLodBias;
        select();
        CardSettings *settings = TargetSettings(mDevice);
        if (settings && settings->Supports("GL_EXT_texture_lod_bias"))
            gGL.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, state.mipLodBias);
    }
    if (force || state.addressU != cache.addressU || state.addressV != cache.addressV) {
        cache.addressU = state.addressU;
        cache.addressV = state.addressV;
        select();
        gGL.TexParameteri(mTarget, GL_TEXTURE_WRAP_S, SelectWrapMode(mDevice, state.addressU, mTarget));
        gGL.TexParameteri(mTarget, GL_TEXTURE_WRAP_T, SelectWrapMode(mDevice, state.addressV, mTarget));
    }
    // Unit 0 is made active again for the code that follows. When nothing differed, no GL call was
    // made.
    if (selected) {
        gGL.ActiveTextureARB(GL_TEXTURE0_ARB);
        COUNT_GL_OPERATION("ID3DXTextureImp::doneForStage");
    }
}

namespace {

// A quad filling a 2 x 2 view at depth -2, texture coordinates 0..1 with v downwards.
void DrawFullViewQuad() {
    // Depth -2 lies on the near plane that ShowTextureOnScreen sets, where the view spans -1 to 1
    // both ways, so the quad fills it exactly. The texture's first row (v = 0) lands at the top.
    gGL.Begin(GL_QUADS);
    gGL.TexCoord2f(0.0f, 1.0f);
    gGL.Vertex3f(-1.0f, -1.0f, -2.0f);
    gGL.TexCoord2f(1.0f, 1.0f);
    gGL.Vertex3f(1.0f, -1.0f, -2.0f);
    gGL.TexCoord2f(1.0f, 0.0f);
    gGL.Vertex3f(1.0f, 1.0f, -2.0f);
    gGL.TexCoord2f(0.0f, 0.0f);
    gGL.Vertex3f(-1.0f, 1.0f, -2.0f);
    gGL.End();
}

} // namespace

void ShowTextureOnScreen(ID3DXTextureImp *texture) {
    IDirect3DDeviceImp *device = texture ? texture->Device() : nullptr;
    if (!device)
        return;
    EnsureGLContextCurrent(device->Context());
    // Matched by PopState below; the early return comes before it, so the two stay balanced.
    device->PushState();
    DXTextureStages &stages = device->TextureStages();
    stages.SetRenderState(D3DRS_ZENABLE, 0);
    stages.SetRenderState(D3DRS_CULLMODE, 1);
    stages.SetAlphaBlendOff();
    stages.SetTextureOnly();
    stages.SetTexture(0, texture);
    stages.UpdateGLState(false);
    // Set after UpdateGLState, so these matrices stand whatever it loaded.
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.Frustum(-1.0, 1.0, -1.0, 1.0, 2.0, 10.0);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();

    gGL.ActiveTextureARB(GL_TEXTURE0_ARB);
    // Texturing is off on unit 0 for a red outline of the quad, then on again for the filled one
    // drawn over it.
    gGL.Disable(texture->GLTarget());
    gGL.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    gGL.Color4f(1.0f, 0.0f, 0.0f, 1.0f);
    DrawFullViewQuad();
    gGL.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gGL.Enable(texture->GLTarget());
    // Replaces the outline's red, which would otherwise stay the current colour.
    gGL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawFullViewQuad();
    device->PopState();
    CheckGLError("2d surface display", __FILE__, __LINE__);
    PresentGameWindow();
    CheckGLError("present", __FILE__, __LINE__);
}

} // namespace Tovik

