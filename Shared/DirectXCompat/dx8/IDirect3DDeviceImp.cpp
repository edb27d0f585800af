#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDynamicVertexBufferImp.h"
#include "Shared/DirectXCompat/dx8/RenderRecorder.h"
#include "Shared/Elements/LogChannel.h"

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"

namespace Tovik {
namespace {

constinit LogChannel gLog("code", "IDirect3DDeviceImp", 4);

IDirect3DDeviceImp *gCurrentDevice = nullptr;

// Runs a draw, buffer or shader operation; a failure thrown inside is logged and answered with -2020,
// so that nothing thrown crosses the interface.
template <typename F> Windows::HRESULT Guarded(F work) {
    try {
        return work();
    } catch (const std::exception &error) {
        gLog.WriteException("ERROR", error);
        return Windows::kGenericFailure;
    }
}

// The window object while the handle is still the game window; null once it is gone.
BasicHWNDImpOBJC *LiveWindow(Windows::HWND window) {
    BasicHWNDImpOBJC *game = GetGameWindowObject();
    return game && window == game ? game : nullptr;
}

bool IsSixteenBit(D3DFORMAT format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

} // namespace

IDirect3DDeviceImp *GetCurrentDevice() {
    return gCurrentDevice;
}

IDirect3DDeviceImp::IDirect3DDeviceImp() : mLighting(mTransforms) {
    if (!gCurrentDevice)
        gCurrentDevice = this;
    RenderRecorder::Get();
    mDrawer.SetDevice(this);
}

IDirect3DDeviceImp::~IDirect3DDeviceImp() {
    // Nothing may reach a destroyed device through the current-device pointer.
    if (gCurrentDevice == this)
        gCurrentDevice = nullptr;
}

void IDirect3DDeviceImp::SetCreation(Windows::HWND window, Windows::DWORD behaviorFlags, uint32_t display,
                                     const D3DCAPS8 &caps) {
    mWindow = window;
    mBehaviorFlags = behaviorFlags;
    mDisplay = display;
    mCaps = caps;
    AdjustRenderPiecesForTextureUnits(caps.MaxSimultaneousTextures);
}

Windows::HRESULT IDirect3DDeviceImp::QueryInterface(Windows::REFIID iid, void **object) {
    return IUnknownImp::QueryInterface(iid, object);
}

Windows::ULONG IDirect3DDeviceImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirect3DDeviceImp::Release() {
    return IUnknownImp::Release();
}

Windows::HRESULT IDirect3DDeviceImp::TestCooperativeLevel() {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetDeviceCaps(D3DCAPS8 *caps) {
    if (caps)
        *caps = mCaps;
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::Reset(D3DPRESENT_PARAMETERS *parameters) {
    if (!parameters)
        return Windows::kGenericFailure;
    const bool sixteenBit = IsSixteenBit(parameters->BackBufferFormat);
    BasicHWNDImpOBJC *window = LiveWindow(mWindow);
    if (window)
        window->openOnAdapter(mDisplay, static_cast<float>(parameters->BackBufferWidth),
                              static_cast<float>(parameters->BackBufferHeight), sixteenBit ? 16 : 32,
                              !parameters->Windowed, parameters->FullScreen_RefreshRateInHz,
                              parameters->FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_ONE,
                              parameters->MultiSampleType ? 4 : 0);
    // The window's context now holds the picture; the open made it current on this thread.
    const GLContextRef context(window ? window->context : nullptr);
    MakeGLContextCurrent(context);
    gGL.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gGL.ClearDepth(1.0);
    mBackSurface.made = true;
    SetMainGLContext(context);
    mBackSurface.context = context;
    mBackSurface.shareContext = context;
    mBackSurface.settings.Load(context);
    mBackSurface.width = parameters->BackBufferWidth;
    mBackSurface.height = parameters->BackBufferHeight;
    mBackSurface.format = parameters->BackBufferFormat;
    mBackSurface.byteSize = (sixteenBit ? 2u : 4u) * mBackSurface.width * mBackSurface.height;
    BackSurfaceCardSettings().Load(context);
    AttachRenderTarget();
    CheckGLError("Device::Reset", __FILE__, __LINE__);
    return 0;
}

void IDirect3DDeviceImp::AttachRenderTarget() {
    if (mHasTarget)
        CheckGLError("pre-SetRenderTarget", __FILE__, __LINE__);
    mHasTarget = true;
    mContext = mBackSurface.context;
    EnsureGLContextCurrent(mContext);
    mTextureStages.SetContext(mContext, mBackSurface.shareContext, &mBackSurface.settings);
    mLighting.AttachDevice(mContext);
    mTransforms.AttachDevice(this, mContext);
    CheckGLError("SetRenderTarget", __FILE__, __LINE__);
}

Windows::HRESULT IDirect3DDeviceImp::Present(const Windows::RECT *, const Windows::RECT *, Windows::HWND,
                                             const Windows::RGNDATA *) {
    // Sound buffers whose deletion OpenAL refused while they played are retried once a frame.
    IDirectSoundBufferImp::RetryPendingALBufferDeletes();
    RenderRecorder::Get().OnDeviceCall("Present");
    if (!HasArea())
        return 0;
    if (BasicHWNDImpOBJC *window = LiveWindow(mWindow))
        window->present();
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::BeginScene() {
    RenderRecorder::Get().OnDeviceCall("BeginScene");
    CheckGLError("BeginScene", __FILE__, __LINE__);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::EndScene() {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::Clear(Windows::DWORD, const D3DRECT *, Windows::DWORD flags, D3DCOLOR color,
                                           float z, Windows::DWORD stencil) {
    if (!HasArea())
        return 0;
    EnsureGLContextCurrent(mContext);
    GLbitfield mask = 0;
    Windows::DWORD colorWrite = 15, depthWrite = 1;
    mTextureStages.GetStoredRenderState(D3DRS_COLORWRITEENABLE, &colorWrite);
    mTextureStages.GetStoredRenderState(D3DRS_ZWRITEENABLE, &depthWrite);
    bool restoreColorWrite = false, restoreDepthWrite = false;
    if (flags & D3DCLEAR_TARGET) {
        const auto channel = [color](int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; };
        gGL.ClearColor(channel(16), channel(8), channel(0), channel(24));
        if (colorWrite != 15) {
            SetRenderState(D3DRS_COLORWRITEENABLE, 15);
            restoreColorWrite = true;
        }
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gGL.ClearDepth(z);
        if (depthWrite != 1) {
            SetRenderState(D3DRS_ZWRITEENABLE, 1);
            restoreDepthWrite = true;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    GLint stencilWriteMask = -1;
    if (flags & D3DCLEAR_STENCIL) {
        gGL.ClearStencil(static_cast<GLint>(stencil));
        gGL.GetIntegerv(GL_STENCIL_WRITEMASK, &stencilWriteMask);
        gGL.StencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) {
        gGL.Clear(mask);
        if (flags & D3DCLEAR_STENCIL)
            gGL.StencilMask(static_cast<GLuint>(stencilWriteMask));
    }
    if (restoreDepthWrite)
        SetRenderState(D3DRS_ZWRITEENABLE, depthWrite);
    if (restoreColorWrite)
        SetRenderState(D3DRS_COLORWRITEENABLE, colorWrite);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX *matrix) {
    mTransforms.SetTransform(type, matrix);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX *matrix) {
    return mTransforms.GetTransform(type, matrix);
}

Windows::HRESULT IDirect3DDeviceImp::MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX *) {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetViewport(const D3DVIEWPORT8 *viewport) {
    const uint32_t width = mBackSurface.width, height = mBackSurface.height;
    // A window without area has no viewport to set.
    if (!HasArea())
        return 0;
    mViewport = viewport ? *viewport : D3DVIEWPORT8{0, 0, width, height, 0.0f, 1.0f};
    const GLint x = static_cast<GLint>(mViewport.X);
    const GLint y = static_cast<GLint>(height) - static_cast<GLint>(mViewport.Y) - static_cast<GLint>(mViewport.Height);
    const GLsizei w = static_cast<GLsizei>(mViewport.Width), h = static_cast<GLsizei>(mViewport.Height);
    gGL.Viewport(x, y, w, h);
    if (mViewport.X == 0 && mViewport.Y == 0 && mViewport.Width == width && mViewport.Height == height) {
        gGL.Disable(GL_SCISSOR_TEST);
    } else {
        gGL.Scissor(x, y, w, h);
        gGL.Enable(GL_SCISSOR_TEST);
    }
    COUNT_GL_OPERATION("glScissor");
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetViewport(D3DVIEWPORT8 *viewport) {
    if (viewport)
        *viewport = mViewport;
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetMaterial(const D3DMATERIAL8 *material) {
    mLighting.SetMaterial(material);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetMaterial(D3DMATERIAL8 *) {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetLight(Windows::DWORD index, const D3DLIGHT8 *light) {
    return mLighting.SetLight(index, light);
}

Windows::HRESULT IDirect3DDeviceImp::GetLight(Windows::DWORD, D3DLIGHT8 *) {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::LightEnable(Windows::DWORD index, Windows::BOOL enable) {
    return mLighting.LightEnable(index, enable != 0);
}

Windows::HRESULT IDirect3DDeviceImp::SetClipPlane(Windows::DWORD, const float *) {
    COUNT_GL_OPERATION("SetClipPlane");
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value) {
    const Windows::HRESULT stages = mTextureStages.SetRenderState(state, value);
    if (stages == 1)
        mLighting.SetRenderState(state, value);
    return stages == Windows::kGenericFailure ? Windows::kGenericFailure : 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD *value) {
    if (!mTextureStages.GetStoredRenderState(state, value))
        mLighting.GetRenderState(state, value);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetTextureStageState(Windows::DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                          Windows::DWORD value) {
    return mTextureStages.SetTextureStageState(static_cast<int32_t>(stage), type, value);
}

Windows::HRESULT IDirect3DDeviceImp::GetTextureStageState(Windows::DWORD, D3DTEXTURESTAGESTATETYPE,
                                                          Windows::DWORD *) {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::ValidateDevice(Windows::DWORD *passes) {
    if (passes)
        *passes = 1;
    return mTextureStages.Validate() ? 0 : Windows::kGenericFailure;
}

void IDirect3DDeviceImp::SyncGLState(bool force, bool skipTransforms) {
    EnsureGLContextCurrent(mContext);
    if (!skipTransforms)
        mTransforms.PrepareRenderMatrix(force);
    mTextureStages.UpdateGLState(force);
    mLighting.UpdateMaterialSourceIfDirty(force);
}

void IDirect3DDeviceImp::PushState() {
    SyncGLState(false, false);
    mTextureStages.push();
    mTransforms.push();
}

void IDirect3DDeviceImp::PopState() {
    mTransforms.pop();
    mTextureStages.pop();
}

// ---- Methods that answer 0 and write nothing ----

Windows::UINT IDirect3DDeviceImp::GetAvailableTextureMem() { return 0; }
Windows::HRESULT IDirect3DDeviceImp::ResourceManagerDiscardBytes(Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetDirect3D(Windows::IDirect3D8 **) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetDisplayMode(D3DDISPLAYMODE *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetCreationParameters(Windows::D3DDEVICE_CREATION_PARAMETERS *) { return 0; }
void IDirect3DDeviceImp::SetCursorPosition(Windows::UINT, Windows::UINT, Windows::DWORD) {}
Windows::BOOL IDirect3DDeviceImp::ShowCursor(Windows::BOOL) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *, Windows::IDirect3DSwapChain8 **) {
    return 0;
}
Windows::HRESULT IDirect3DDeviceImp::GetRasterStatus(Windows::D3DRASTER_STATUS *) { return 0; }
void IDirect3DDeviceImp::SetGammaRamp(Windows::DWORD, const Windows::D3DGAMMARAMP *) {}
void IDirect3DDeviceImp::GetGammaRamp(Windows::D3DGAMMARAMP *) {}
Windows::HRESULT IDirect3DDeviceImp::UpdateTexture(Windows::IDirect3DBaseTexture8 *, Windows::IDirect3DBaseTexture8 *) {
    return 0;
}
Windows::HRESULT IDirect3DDeviceImp::GetFrontBuffer(Windows::IDirect3DSurface8 *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetLightEnable(Windows::DWORD, Windows::BOOL *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetClipPlane(Windows::DWORD, float *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::BeginStateBlock() { return 0; }
Windows::HRESULT IDirect3DDeviceImp::EndStateBlock(Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::ApplyStateBlock(Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::CaptureStateBlock(Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::DeleteStateBlock(Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::CreateStateBlock(Windows::D3DSTATEBLOCKTYPE, Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::SetClipStatus(const Windows::D3DCLIPSTATUS8 *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetClipStatus(Windows::D3DCLIPSTATUS8 *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetTexture(Windows::DWORD, Windows::IDirect3DBaseTexture8 **) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetInfo(Windows::DWORD, void *, Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::SetPaletteEntries(Windows::UINT, const Windows::PALETTEENTRY *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetPaletteEntries(Windows::UINT, Windows::PALETTEENTRY *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::SetCurrentTexturePalette(Windows::UINT) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetCurrentTexturePalette(Windows::UINT *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::DrawIndexedPrimitiveUP(Windows::D3DPRIMITIVETYPE, Windows::UINT, Windows::UINT,
                                                            Windows::UINT, const void *, D3DFORMAT, const void *,
                                                            Windows::UINT) {
    return 0;
}
Windows::HRESULT IDirect3DDeviceImp::ProcessVertices(Windows::UINT, Windows::UINT, Windows::UINT,
                                                     Windows::IDirect3DVertexBuffer8 *, Windows::DWORD) {
    return 0;
}
Windows::HRESULT IDirect3DDeviceImp::DeleteVertexShader(Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetVertexShaderConstant(Windows::DWORD, void *, Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetVertexShaderDeclaration(Windows::DWORD, void *, Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetVertexShaderFunction(Windows::DWORD, void *, Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::DeletePixelShader(Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetPixelShaderConstant(Windows::DWORD, void *, Windows::DWORD) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::GetPixelShaderFunction(Windows::DWORD, void *, Windows::DWORD *) { return 0; }
Windows::HRESULT IDirect3DDeviceImp::DrawRectPatch(Windows::UINT, const float *, const Windows::D3DRECTPATCH_INFO *) {
    return 0;
}
Windows::HRESULT IDirect3DDeviceImp::DrawTriPatch(Windows::UINT, const float *, const Windows::D3DTRIPATCH_INFO *) {
    return 0;
}
Windows::HRESULT IDirect3DDeviceImp::DeletePatch(Windows::UINT) { return 0; }

// ---- Creation of objects this device cannot make: a failure, never an empty success ----

Windows::HRESULT IDirect3DDeviceImp::CreateVolumeTexture(Windows::UINT, Windows::UINT, Windows::UINT, Windows::UINT,
                                                         Windows::DWORD, D3DFORMAT, Windows::D3DPOOL,
                                                         Windows::IDirect3DVolumeTexture8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::CreateCubeTexture(Windows::UINT, Windows::UINT, Windows::DWORD, D3DFORMAT,
                                                       Windows::D3DPOOL, Windows::IDirect3DCubeTexture8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::CreateRenderTarget(Windows::UINT, Windows::UINT, D3DFORMAT,
                                                        Windows::D3DMULTISAMPLE_TYPE, Windows::BOOL,
                                                        Windows::IDirect3DSurface8 **) {
    return Windows::kGenericFailure;
}

// ---- Textures and surfaces: not built yet, so they fail ----

Windows::HRESULT IDirect3DDeviceImp::SetCursorProperties(Windows::UINT, Windows::UINT, Windows::IDirect3DSurface8 *) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::GetBackBuffer(Windows::UINT, Windows::D3DBACKBUFFER_TYPE,
                                                   Windows::IDirect3DSurface8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::CreateTexture(Windows::UINT, Windows::UINT, Windows::UINT, Windows::DWORD,
                                                   D3DFORMAT, Windows::D3DPOOL, Windows::IDirect3DTexture8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::CreateDepthStencilSurface(Windows::UINT, Windows::UINT, D3DFORMAT,
                                                               Windows::D3DMULTISAMPLE_TYPE,
                                                               Windows::IDirect3DSurface8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::CreateImageSurface(Windows::UINT, Windows::UINT, D3DFORMAT,
                                                        Windows::IDirect3DSurface8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::CopyRects(Windows::IDirect3DSurface8 *, const Windows::RECT *, Windows::UINT,
                                               Windows::IDirect3DSurface8 *, const Windows::POINT *) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::SetRenderTarget(Windows::IDirect3DSurface8 *, Windows::IDirect3DSurface8 *) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::GetRenderTarget(Windows::IDirect3DSurface8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::GetDepthStencilSurface(Windows::IDirect3DSurface8 **) {
    return Windows::kGenericFailure;
}
Windows::HRESULT IDirect3DDeviceImp::SetTexture(Windows::DWORD stage, Windows::IDirect3DBaseTexture8 *texture) {
    if (texture)
        return Windows::kGenericFailure;
    mTextureStages.SetTexture(static_cast<int32_t>(stage));
    return 0;
}

// ---- Buffers, streams, drawing and shaders ----

Windows::HRESULT IDirect3DDeviceImp::CreateVertexBuffer(Windows::UINT length, Windows::DWORD usage, Windows::DWORD fvf,
                                                        Windows::D3DPOOL pool, Windows::IDirect3DVertexBuffer8 **buffer) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    IDirect3DDynamicVertexBufferImp *made = nullptr;
    try {
        made = new IDirect3DDynamicVertexBufferImp(usage, fvf, pool);
        made->Init(made, this, length);
        made->SetDescSize(length);
        made->SetDevice(this);
        *buffer = made;
        return 0;
    } catch (const std::exception &error) {
        *buffer = nullptr;
        gLog.WriteException("ERROR", error);
        if (made)
            made->Release();
        return Windows::kGenericFailure;
    }
}

Windows::HRESULT IDirect3DDeviceImp::CreateIndexBuffer(Windows::UINT length, Windows::DWORD usage, D3DFORMAT format,
                                                       Windows::D3DPOOL pool, Windows::IDirect3DIndexBuffer8 **buffer) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    try {
        auto *made = new IDirect3DIndexBufferImp(length, usage, format, pool);
        made->SetDevice(this);
        *buffer = made;
        return 0;
    } catch (const std::exception &error) {
        *buffer = nullptr;
        gLog.WriteException("ERROR", error);
        return Windows::kGenericFailure;
    }
}

Windows::HRESULT IDirect3DDeviceImp::SetStreamSource(Windows::UINT stream, Windows::IDirect3DVertexBuffer8 *buffer,
                                                     Windows::UINT stride) {
    return mStreams.SetStreamSource(stream, static_cast<IDirect3DVertexBufferImp *>(buffer), stride);
}

Windows::HRESULT IDirect3DDeviceImp::GetStreamSource(Windows::UINT, Windows::IDirect3DVertexBuffer8 **,
                                                     Windows::UINT *) {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetIndices(Windows::IDirect3DIndexBuffer8 *buffer, Windows::UINT) {
    mStreams.SetIndices(static_cast<IDirect3DIndexBufferImp *>(buffer));
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetIndices(Windows::IDirect3DIndexBuffer8 **, Windows::UINT *) { return 0; }

Windows::HRESULT IDirect3DDeviceImp::DrawPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT startVertex,
                                                   Windows::UINT primitiveCount) {
    return Guarded([&] { return mDrawer.DrawPrimitive(type, startVertex, primitiveCount); });
}

Windows::HRESULT IDirect3DDeviceImp::DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                                          Windows::UINT vertexCount, Windows::UINT startIndex,
                                                          Windows::UINT primitiveCount) {
    return Guarded([&] {
        return mDrawer.DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    });
}

Windows::HRESULT IDirect3DDeviceImp::DrawPrimitiveUP(Windows::D3DPRIMITIVETYPE type, Windows::UINT primitiveCount,
                                                     const void *vertices, Windows::UINT stride) {
    return Guarded([&] { return mDrawer.DrawPrimitiveUP(type, primitiveCount, vertices, stride); });
}

Windows::HRESULT IDirect3DDeviceImp::CreateVertexShader(const Windows::DWORD *declaration,
                                                        const Windows::DWORD *function, Windows::DWORD *handle,
                                                        Windows::DWORD) {
    try {
        const Windows::DWORD made = mShaders.CreateVertexShader(declaration, function);
        if (handle)
            *handle = made;
        return 0;
    } catch (const std::exception &error) {
        gLog.WriteException("ERROR", error);
        if (handle)
            *handle = DXShaders::kFailedHandle;
        return Windows::kGenericFailure;
    }
}

Windows::HRESULT IDirect3DDeviceImp::SetVertexShader(Windows::DWORD handle) {
    return Guarded([&] { return mShaders.SetVertexShader(handle, mContext); });
}

Windows::HRESULT IDirect3DDeviceImp::GetVertexShader(Windows::DWORD *) { return 0; }

Windows::HRESULT IDirect3DDeviceImp::SetVertexShaderConstant(Windows::DWORD reg, const void *data,
                                                             Windows::DWORD count) {
    return mShaders.SetVertexShaderConstant(reg, data, count);
}

Windows::HRESULT IDirect3DDeviceImp::CreatePixelShader(const Windows::DWORD *function, Windows::DWORD *handle) {
    return mShaders.CreatePixelShader(function, handle);
}

Windows::HRESULT IDirect3DDeviceImp::SetPixelShader(Windows::DWORD handle) {
    return mShaders.SetPixelShader(handle);
}

void IDirect3DDeviceImp::DisableVertexProgram() {
    gGL.Disable(GL_VERTEX_PROGRAM_ARB);
}

void IDirect3DDeviceImp::RestoreVertexShader() {
    SetVertexShader(mShaders.CurrentHandle());
}

void IDirect3DDeviceImp::BeginRecording() {
    SyncGLState(false, false);
    mRecording = true;
    mTextureStages.SetRecordingMode();
}

void IDirect3DDeviceImp::EndRecording() {
    mRecording = false;
    mTextureStages.ClearRecordingMode();
}

void IDirect3DDeviceImp::PrepareReplay() {
    SyncGLState(false, false);
}

Windows::HRESULT IDirect3DDeviceImp::GetPixelShader(Windows::DWORD *handle) {
    if (handle)
        *handle = mShaders.PixelShader();
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::SetPixelShaderConstant(Windows::DWORD reg, const void *data,
                                                            Windows::DWORD count) {
    return mShaders.SetPixelShaderConstant(reg, data, count);
}

} // namespace Tovik
