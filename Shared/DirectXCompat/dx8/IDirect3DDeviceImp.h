#pragma once
// The Direct3D 8 device through which the engine draws, on the OpenGL context of its render target
// (the game window's back surface). It keeps the Direct3D state OpenGL has no direct equivalent for
// in three parts (render states and texture stages, transforms, lights and material) and brings GL
// up to date before drawing. Headless (no context) every call succeeds without drawing.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/DirectXCompat/dx8/DXLighting.h"
#include "Shared/DirectXCompat/dx8/DXTextureStages.h"
#include "Shared/DirectXCompat/dx8/DXTransforms.h"
#include "Shared/Elements/IUnknownImp.h"
#include "Shared/RenderStuff/CardSettings.h"

namespace Tovik {

class IDirect3DDeviceImp : public IUnknownImp {
public:
    IDirect3DDeviceImp();
    ~IDirect3DDeviceImp() override;

    // What CreateDevice records: the focus window, behaviour flags, the adapter's display and the caps.
    void SetCreation(Windows::HWND window, Windows::DWORD behaviorFlags, uint32_t display, const D3DCAPS8 &caps);

    // The device is never lost here: 0.
    Windows::HRESULT TestCooperativeLevel();
    Windows::HRESULT GetDeviceCaps(D3DCAPS8 *caps);
    // Opens the window at the back-buffer size, makes its context the main one and the back surface
    // the render target.
    Windows::HRESULT Reset(D3DPRESENT_PARAMETERS *parameters);
    Windows::HRESULT Present(const Windows::RECT *source, const Windows::RECT *destination,
                             Windows::HWND overrideWindow, const void *dirtyRegion);
    Windows::HRESULT BeginScene();
    Windows::HRESULT EndScene();
    // Clears within the scissor rectangle (the rectangles are not used).
    Windows::HRESULT Clear(Windows::DWORD count, const D3DRECT *rects, Windows::DWORD flags, D3DCOLOR color,
                           float z, Windows::DWORD stencil);

    Windows::HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix);
    Windows::HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix);
    Windows::HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix);
    // Null: the whole target.
    Windows::HRESULT SetViewport(const D3DVIEWPORT8 *viewport);
    Windows::HRESULT GetViewport(D3DVIEWPORT8 *viewport);
    Windows::HRESULT SetMaterial(const D3DMATERIAL8 *material);
    Windows::HRESULT GetMaterial(D3DMATERIAL8 *material);
    Windows::HRESULT SetLight(Windows::DWORD index, const D3DLIGHT8 *light);
    Windows::HRESULT GetLight(Windows::DWORD index, D3DLIGHT8 *light);
    Windows::HRESULT LightEnable(Windows::DWORD index, Windows::BOOL enable);
    Windows::HRESULT SetClipPlane(Windows::DWORD index, const float *plane);
    // -2020 for a state outside 0 to 172.
    Windows::HRESULT SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value);
    Windows::HRESULT GetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value);
    Windows::HRESULT SetTextureStageState(Windows::DWORD stage, D3DTEXTURESTAGESTATETYPE type, Windows::DWORD value);
    Windows::HRESULT GetTextureStageState(Windows::DWORD stage, D3DTEXTURESTAGESTATETYPE type, Windows::DWORD *value);
    // -2020 when a stage needs a GL extension the card lacks.
    Windows::HRESULT ValidateDevice(Windows::DWORD *passes);

    // Brings GL up to date before drawing.
    void SyncGLState(bool force, bool skipTransforms);
    // Around drawing that does not go through the device.
    void PushState();
    void PopState();

    DXTextureStages &TextureStages() { return mTextureStages; }
    DXTransforms &Transforms() { return mTransforms; }
    DXLighting &Lighting() { return mLighting; }
    const GLContextRef &Context() const { return mContext; }
    uint32_t TargetWidth() const { return mBackSurface.width; }
    uint32_t TargetHeight() const { return mBackSurface.height; }
    D3DFORMAT TargetFormat() const { return mBackSurface.format; }
    uint32_t TargetByteSize() const { return mBackSurface.byteSize; }

private:
    // The window's back surface: the render target, with its context and card settings.
    struct BackSurface {
        uint32_t width = 0;
        uint32_t height = 0;
        D3DFORMAT format = 0;
        uint32_t byteSize = 0;
        GLContextRef context;
        GLContextRef shareContext;
        CardSettings settings;
        bool made = false;
    };

    void AttachRenderTarget();
    bool HasArea() const { return mBackSurface.width != 0 && mBackSurface.height != 0; }

    GLContextRef mContext;
    DXTransforms mTransforms;
    DXTextureStages mTextureStages;
    DXLighting mLighting;
    D3DVIEWPORT8 mViewport = {};
    bool mHasTarget = false;
    Windows::HWND mWindow = nullptr;
    Windows::DWORD mBehaviorFlags = 0;
    uint32_t mDisplay = 0;
    D3DCAPS8 mCaps = {};
    BackSurface mBackSurface;
};

// The first device constructed (until it is destroyed); buffers and textures reach the device by it.
IDirect3DDeviceImp *GetCurrentDevice();

} // namespace Tovik

using IDirect3DDevice8 = Tovik::IDirect3DDeviceImp;
