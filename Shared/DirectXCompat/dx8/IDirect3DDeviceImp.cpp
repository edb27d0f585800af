/*
 * Answers the Direct3D 8 device calls with OpenGL, handing most of the work to helper objects for
 * texture stages, lighting, transforms, streams, shaders and drawing. SetCreation stores the
 * window and capabilities, then Reset opens the window, makes the back surface and selects it
 * through SetRenderTarget, which attaches the helpers to that surface's GL context. State calls
 * are kept by the helpers and brought to GL by SyncGLState. The render target supplies the context
 * and size that the other methods rely on, so little works before the first Reset.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/ID3DXRenderTextureImp.h"
#include "Shared/DirectXCompat/dx8/ID3DXStandardTextureImp.h"
#include "Shared/DirectXCompat/dx8/BasicTexture.h"
#include "Shared/DirectXCompat/dx8/ID3DXUpdatedTextureImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DBackSurface.h"
#include "Shared/DirectXCompat/dx8/IDirectSoundBufferImp.h"
#include "Shared/DirectXCompat/dx8/PixelConversion.h"

#include "Shared/DirectXCompat/dx8/IDirect3DDynamicVertexBufferImp.h"
#include "Shared/DirectXCompat/dx8/RenderRecorder.h"
#include "Shared/Elements/LogChannel.h"

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/RenderStuff/VARBufferPool.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <cstring>
#include <vector>

namespace Tovik {
namespace {

// Initialised at compile time, so the channel is ready before any run-time initialiser that might
// log through it.
constinit LogChannel gIDirect3DDeviceImpLog("code", "IDirect3DDeviceImp", 4);

// The device the free functions below work on. It is a plain pointer without a reference, set by
// the constructor and cleared by the destructor.
IDirect3DDeviceImp *gCurrentDevice = nullptr;

// The vertex format set around a change of render target: transformed positions with a colour.
constexpr Windows::DWORD kTargetChangeFVF = 0x44;

// The render texture a surface belongs to, or null.
ID3DXRenderTextureImp *RenderTextureOf(IDirect3DSurfaceImp *surface) {
    // The owner can be another kind of texture, so the cast is checked; a mismatch or a missing
    // owner gives null.
    return surface ? dynamic_cast<ID3DXRenderTextureImp *>(surface->OwnerTexture()) : nullptr;
}

// Runs a draw, buffer or shader operation; a failure thrown inside is logged and answered with -2020,
// so that nothing thrown crosses the interface.
template <typename F> Windows::HRESULT Guarded(F work) {
    // When nothing is thrown the operation's own result goes back unchanged, so a failure code it
    // returns by itself is not logged here.
    try {
        return work();
    } catch (const std::exception &error) {
        gIDirect3DDeviceImpLog.WriteException("ERROR", error);
        return Windows::kGenericFailure;
    }
}

// The window object while the handle is still the game window; null once it is gone.
BasicHWNDImpOBJC *LiveWindow(Windows::HWND window) {
    // The stored handle is only compared with the live window, never followed, so a handle left
    // from a window that is gone does no harm.
    BasicHWNDImpOBJC *game = GetGameWindowObject();
    return game && window == game ? game : nullptr;
}

// Reset treats each format not named here as 32 bits deep.
bool IsSixteenBit(D3DFORMAT format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

} // namespace

IDirect3DDeviceImp *GetCurrentDevice() {
    return gCurrentDevice;
}

// Must be matched by PopCurrentDeviceTransforms. Without a current device both do nothing, so a
// pair stays balanced as long as the device does not come or go in between.
void PushCurrentDeviceTransforms() {
    if (IDirect3DDeviceImp *device = GetCurrentDevice())
        device->Transforms().push();
}

void PopCurrentDeviceTransforms() {
    if (IDirect3DDeviceImp *device = GetCurrentDevice())
        device->Transforms().pop();
}

// Saves the transforms before replacing them with pixel coordinates the size of the render target,
// so that PopPixelCoords can restore them. A null device makes both calls do nothing.
void PushPixelCoordsTL(IDirect3DDeviceImp *device) {
    if (!device)
        return;
    device->Transforms().push();
    device->Transforms().SetPixelCoordsTL(device->TargetWidth(), device->TargetHeight());
}

void PopPixelCoords(IDirect3DDeviceImp *device) {
    if (device)
        device->Transforms().pop();
}

// A second device does not take the place of one that is already current. It becomes current only
// if it is made while there is none.
IDirect3DDeviceImp::IDirect3DDeviceImp() : mLighting(mTransforms) {
    if (!gCurrentDevice)
        gCurrentDevice = this;
    RenderRecorder::Get();
    mDrawer.SetDevice(this);
}

IDirect3DDeviceImp::~IDirect3DDeviceImp() {
    // The back surface can be held twice, by mBackSurface since its creation and by mRenderTarget
    // since SetRenderTarget, so each pointer gives up its own reference.
    if (mRenderTarget)
        mRenderTarget->Release();
    mRenderTarget = nullptr;
    if (mBackSurface)
        mBackSurface->Release();
    mBackSurface = nullptr;
    DXTextureStages::ReleaseDefaultTexture(this);
    // Nothing may reach a destroyed device through the current-device pointer.
    if (gCurrentDevice == this)
        gCurrentDevice = nullptr;
    // What was learned of the device's context goes with it: the next device reads its own.
    ForgetMainGLContext(mContext);
    // These answers are shared by all devices and not kept in this one, so they would otherwise
    // outlive the context they were read from.
    ID3DXStandardTextureImp::ForgetTextureCapabilities();
    ForgetTextureRectangleSupport();
    DXShaders::ForgetFragmentPrograms();
    VARBufferPool::ForgetRangeSupport();
}

// Has to run before Reset, which finds its window through mWindow and opens it on mDisplay. The
// capabilities kept here are what GetDeviceCaps copies out.
void IDirect3DDeviceImp::SetCreation(Windows::HWND window, Windows::DWORD behaviorFlags, uint32_t display,
                                     const D3DCAPS8 &caps) {
    mWindow = window;
    mBehaviorFlags = behaviorFlags;
    mDisplay = display;
    mCaps = caps;
    AdjustRenderPiecesForTextureUnits(caps.MaxSimultaneousTextures);
}

// The COM interface only declares these three methods; the overrides lead them to the reference
// count kept by IUnknownImp.
Windows::HRESULT IDirect3DDeviceImp::QueryInterface(Windows::REFIID iid, void **object) {
    return IUnknownImp::QueryInterface(iid, object);
}

Windows::ULONG IDirect3DDeviceImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirect3DDeviceImp::Release() {
    return IUnknownImp::Release();
}

// The device never reports itself lost, so callers do not enter their recovery path.
Windows::HRESULT IDirect3DDeviceImp::TestCooperativeLevel() {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::GetDeviceCaps(D3DCAPS8 *caps) {
    if (caps)
        *caps = mCaps;
    return 0;
}

// Opens the window in the requested mode, sizes the back surface to match and makes it the render
// target. Calling it again reuses the same back surface, so a pointer to that surface held
// elsewhere stays good while its size and pixels change.
Windows::HRESULT IDirect3DDeviceImp::Reset(D3DPRESENT_PARAMETERS *parameters) {
    if (!parameters)
        return Windows::kGenericFailure;
    // Decides both the colour depth asked of the window and the bytes per pixel used for the back
    // surface below.
    const bool sixteenBit = IsSixteenBit(parameters->BackBufferFormat);
    BasicHWNDImpOBJC *window = LiveWindow(mWindow);
    // The parameters are reduced to what the window needs: Windowed is inverted into full screen,
    // only an interval of exactly one asks for a synchronised present, and any multisampling at
    // all becomes 4 samples.
    if (window)
        window->openOnAdapter(mDisplay, static_cast<float>(parameters->BackBufferWidth),
                              static_cast<float>(parameters->BackBufferHeight), sixteenBit ? 16 : 32,
                              !parameters->Windowed, parameters->FullScreen_RefreshRateInHz,
                              parameters->FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_ONE,
                              parameters->MultiSampleType ? 4 : 0);
    // The window's context now holds the picture; the open made it current on this thread.
    const GLContextRef context(window ? window->context : nullptr);
    // The clear values below go to whichever context is current, so this comes before them.
    MakeGLContextCurrent(context);
    gGL.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gGL.ClearDepth(1.0);
    // Made once, with the one reference that belongs to mBackSurface; SetRenderTarget adds its
    // own.
    if (!mBackSurface)
        mBackSurface = new IDirect3DBackSurface;
    SetMainGLContext(context);
    mBackSurface->SetContext(context, context);
    // The last argument is the byte count: 800 x 600 gives 960000 bytes at 16 bits and 1920000 at
    // 32.
    mBackSurface->Resize(parameters->BackBufferWidth, parameters->BackBufferHeight, parameters->BackBufferFormat,
                         (sixteenBit ? 2u : 4u) * parameters->BackBufferWidth * parameters->BackBufferHeight);
    BackSurfaceCardSettings().Load(context);
    // Ends rendering into any render texture that was still the target, and attaches the helpers
    // to the window's context.
    SetRenderTarget(mBackSurface, nullptr);
    CheckGLError("Device::Reset", __FILE__, __LINE__);
    return 0;
}

// Returns a reference, so without a target it has to name the lasting null object and not a
// temporary.
const GLContextRef &IDirect3DDeviceImp::ShareContext() const {
    return mRenderTarget ? mRenderTarget->ShareContext() : NullGLContextRef;
}

// Null until a render target is set, so callers have to test it.
CardSettings *IDirect3DDeviceImp::RenderTargetCardSettings() {
    return mRenderTarget ? mRenderTarget->Settings() : nullptr;
}

// This and the next three getters read the current target's description, so they follow a switch
// to a render texture at once. Without a target they answer 0.
uint32_t IDirect3DDeviceImp::TargetWidth() const {
    return mRenderTarget ? mRenderTarget->Description().Width : 0;
}

uint32_t IDirect3DDeviceImp::TargetHeight() const {
    return mRenderTarget ? mRenderTarget->Description().Height : 0;
}

D3DFORMAT IDirect3DDeviceImp::TargetFormat() const {
    return mRenderTarget ? mRenderTarget->Description().Format : 0;
}

uint32_t IDirect3DDeviceImp::TargetByteSize() const {
    return mRenderTarget ? mRenderTarget->Description().Size : 0;
}

// Moves drawing to another surface and its GL context. The old target is finished and released
// first, then the new one is started and the stages, lighting and transforms are attached to it.
// The vertex shader is left at kTargetChangeFVF, so a caller has to select its own again
// afterwards. The depth surface is ignored.
Windows::HRESULT IDirect3DDeviceImp::SetRenderTarget(Windows::IDirect3DSurface8 *renderTarget,
                                                     Windows::IDirect3DSurface8 *) {
    auto *target = static_cast<IDirect3DSurfaceImp *>(renderTarget);
    if (!target)
        return Windows::kGenericFailure;
    // Held first: the new target may be the old one.
    target->AddRef();
    if (mRenderTarget) {
        CheckGLError("pre-SetRenderTarget", __FILE__, __LINE__);
        // Any vertex program of the old target's context is left.
        SetVertexShader(kTargetChangeFVF);
        // The texture must end its rendering before the release below, which may drop the last
        // reference to its surface.
        if (ID3DXRenderTextureImp *texture = RenderTextureOf(mRenderTarget))
            texture->EndRender();
        mRenderTarget->Release();
    }
    mRenderTarget = target;
    if (ID3DXRenderTextureImp *texture = RenderTextureOf(target))
        texture->BeginRender();
    // Read after BeginRender, so that a context set up there is the one picked up.
    mContext = target->Context();
    // The attach calls that follow may talk to GL, so the new context is made current before them.
    EnsureGLContextCurrent(mContext);
    mTextureStages.AttachDevice(this);
    mLighting.AttachDevice(mContext);
    mTransforms.AttachDevice(this, mContext);
    // Set a second time because SetVertexShader works on mContext: the call above reached the old
    // context, and this one reaches the new.
    SetVertexShader(kTargetChangeFVF);
    CheckGLError("SetRenderTarget", __FILE__, __LINE__);
    return 0;
}

// Shows the whole window; the rectangles, override window and dirty region play no part.
Windows::HRESULT IDirect3DDeviceImp::Present(const Windows::RECT *, const Windows::RECT *, Windows::HWND,
                                             const Windows::RGNDATA *) {
    // Sound buffers whose deletion OpenAL refused while they played are retried once a frame.
    IDirectSoundBufferImp::RetryPendingALBufferDeletes();
    RenderRecorder::Get().OnDeviceCall("Present");
    // Tested only after the sound retries and the recorder, so those still run each frame when
    // there is nothing to show.
    if (!HasArea())
        return 0;
    if (BasicHWNDImpOBJC *window = LiveWindow(mWindow))
        window->present();
    return 0;
}

// Needs no GL work. It tells the recorder that a scene starts and checks for errors left by
// earlier calls.
Windows::HRESULT IDirect3DDeviceImp::BeginScene() {
    RenderRecorder::Get().OnDeviceCall("BeginScene");
    CheckGLError("BeginScene", __FILE__, __LINE__);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::EndScene() {
    return 0;
}

// Clears the planes named in flags and leaves the device's own write states as it found them. The
// rectangles are not used, but GL confines a clear to the scissor box, which SetViewport enables
// for a viewport smaller than the target.
Windows::HRESULT IDirect3DDeviceImp::Clear(Windows::DWORD, const D3DRECT *, Windows::DWORD flags, D3DCOLOR color,
                                           float z, Windows::DWORD stencil) {
    if (!HasArea())
        return 0;
    EnsureGLContextCurrent(mContext);
    GLbitfield mask = 0;
    // Both write states are read before anything is changed, as they are the values put back at
    // the end.
    const Windows::DWORD colorWrite = mTextureStages.StoredRenderState(D3DRS_COLORWRITEENABLE);
    const Windows::DWORD depthWrite = mTextureStages.StoredRenderState(D3DRS_ZWRITEENABLE);
    bool restoreColorWrite = false, restoreDepthWrite = false;
    if (flags & D3DCLEAR_TARGET) {
        // Turns one byte of the ARGB colour into the range 0 to 1: 0x80FF4000 gives red 1.0, green
        // 0.251, blue 0 and alpha 0.502.
        const auto channel = [color](int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; };
        gGL.ClearColor(channel(16), channel(8), channel(0), channel(24));
        // A GL clear obeys the colour write mask, so all four channel bits have to be on or the
        // masked channels would keep their old contents.
        if (colorWrite != 15) {
            SetRenderState(D3DRS_COLORWRITEENABLE, 15);
            restoreColorWrite = true;
        }
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gGL.ClearDepth(z);
        // The depth mask limits a clear in the same way: with depth writes off the depth buffer
        // would stay as it was.
        if (depthWrite != 1) {
            SetRenderState(D3DRS_ZWRITEENABLE, 1);
            restoreDepthWrite = true;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    GLint stencilWriteMask = -1;
    if (flags & D3DCLEAR_STENCIL) {
        gGL.ClearStencil(static_cast<GLint>(stencil));
        // The stencil mask is saved from GL itself. All bits are then opened for the clear, and
        // the saved mask is set again right after it.
        gGL.GetIntegerv(GL_STENCIL_WRITEMASK, &stencilWriteMask);
        gGL.StencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Flags that name none of the three planes leave the mask at 0, and nothing is cleared.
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

// Stores the viewport and sends it to GL. A null pointer selects the whole render target with
// depth from 0 to 1.
Windows::HRESULT IDirect3DDeviceImp::SetViewport(const D3DVIEWPORT8 *viewport) {
    const uint32_t width = TargetWidth(), height = TargetHeight();
    // A window without area has no viewport to set.
    if (!HasArea())
        return 0;
    mViewport = viewport ? *viewport : D3DVIEWPORT8{0, 0, width, height, 0.0f, 1.0f};
    const GLint x = static_cast<GLint>(mViewport.X);
    // Direct3D measures Y down from the top and GL measures up from the bottom. On a target 600
    // high, Y 100 with height 200 becomes 600 - 100 - 200 = 300.
    const GLint y = static_cast<GLint>(height) - static_cast<GLint>(mViewport.Y) - static_cast<GLint>(mViewport.Height);
    const GLsizei w = static_cast<GLsizei>(mViewport.Width), h = static_cast<GLsizei>(mViewport.Height);
    gGL.Viewport(x, y, w, h);
    // The GL viewport alone does not confine clears, so a partial viewport gets a scissor box of
    // the same rectangle. A full one needs none, and the test is switched off so that an older box
    // cannot linger.
    if (mViewport.X == 0 && mViewport.Y == 0 && mViewport.Width == width && mViewport.Height == height) {
        gGL.Disable(GL_SCISSOR_TEST);
    } else {
        gGL.Scissor(x, y, w, h);
        gGL.Enable(GL_SCISSOR_TEST);
    }
    COUNT_GL_OPERATION("glScissor");
    return 0;
}

// Gives the last viewport stored. A SetViewport call that returned early for lack of area has not
// changed it.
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

// Any nonzero BOOL counts as on, not just 1.
Windows::HRESULT IDirect3DDeviceImp::LightEnable(Windows::DWORD index, Windows::BOOL enable) {
    return mLighting.LightEnable(index, enable != 0);
}

Windows::HRESULT IDirect3DDeviceImp::SetClipPlane(Windows::DWORD, const float *) {
    COUNT_GL_OPERATION("SetClipPlane");
    return 0;
}

// The texture stages see each state first, and an answer of 1 from them passes it on to the
// lighting. That 1 stays inside: the caller gets either the failure code or 0.
Windows::HRESULT IDirect3DDeviceImp::SetRenderState(D3DRENDERSTATETYPE state, Windows::DWORD value) {
    const Windows::HRESULT stages = mTextureStages.SetRenderState(state, value);
    if (stages == 1)
        mLighting.SetRenderState(state, value);
    return stages == Windows::kGenericFailure ? Windows::kGenericFailure : 0;
}

// Follows the same split as SetRenderState: the lighting is asked only when the texture stages
// hold no value for the state.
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

// The pass count is written as 1 whatever the outcome, so only the returned result tells whether
// the stage setup is valid.
Windows::HRESULT IDirect3DDeviceImp::ValidateDevice(Windows::DWORD *passes) {
    if (passes)
        *passes = 1;
    return mTextureStages.Validate() ? 0 : Windows::kGenericFailure;
}

// Brings GL up to date with the state the helpers hold. The context is made current first, because
// all the rest acts on the current one. With force set, the helpers are asked to send state even
// if it seems unchanged, and skipTransforms leaves the matrices alone.
void IDirect3DDeviceImp::SyncGLState(bool force, bool skipTransforms) {
    EnsureGLContextCurrent(mContext);
    if (!skipTransforms)
        mTransforms.PrepareRenderMatrix(force);
    mTextureStages.UpdateGLState(force);
    mLighting.UpdateMaterialSourceIfDirty(force);
}

// Pending state is sent before the pushes, so that what is saved and what GL holds agree. Each
// call needs a PopState.
void IDirect3DDeviceImp::PushState() {
    SyncGLState(false, false);
    mTextureStages.push();
    mTransforms.push();
}

// Undoes the two pushes of PushState in reverse order.
void IDirect3DDeviceImp::PopState() {
    mTransforms.pop();
    mTextureStages.pop();
}

// ---- Methods that answer 0 and write nothing ----

Windows::UINT IDirect3DDeviceImp::GetAvailableTextureMem() { return 0; }
// An out parameter in this group keeps the value the caller gave it, so code that reads one after
// the answer of 0 must have initialised it first.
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
// State blocks record nothing, and EndStateBlock writes no token. Code that needs state saved and
// restored has PushState and PopState instead.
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
// Unlike DrawPrimitiveUP, this draws nothing. Indexed geometry has to go through bound buffers and
// DrawIndexedPrimitive.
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
    // The out pointer is not touched here or in the next two methods, so a caller must look at the
    // result before using it.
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

// ---- Buffers, streams, drawing and shaders ----

Windows::HRESULT IDirect3DDeviceImp::CreateVertexBuffer(Windows::UINT length, Windows::DWORD usage, Windows::DWORD fvf,
                                                        Windows::D3DPOOL pool, Windows::IDirect3DVertexBuffer8 **buffer) {
    // Tested before anything is made, because there would be nowhere to put the buffer.
    if (!buffer)
        return D3DERR_INVALIDCALL;
    // Declared outside the try so that the catch can release a half-built buffer. It is still null
    // there if the constructor itself threw.
    IDirect3DDynamicVertexBufferImp *made = nullptr;
    try {
        made = new IDirect3DDynamicVertexBufferImp(usage, fvf, pool);
        // The caller's pointer is written only once these three steps have succeeded, so it never
        // receives a buffer that is only partly set up.
        made->Init(made, this, length);
        made->SetDescSize(length);
        made->SetDevice(this);
        *buffer = made;
        return 0;
    } catch (const std::exception &error) {
        *buffer = nullptr;
        gIDirect3DDeviceImpLog.WriteException("ERROR", error);
        if (made)
            made->Release();
        return Windows::kGenericFailure;
    }
}

// Follows the same contract as CreateVertexBuffer: a null out pointer is an invalid call, and a
// thrown failure is logged and leaves the caller with a null buffer.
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
        gIDirect3DDeviceImpLog.WriteException("ERROR", error);
        return Windows::kGenericFailure;
    }
}

Windows::HRESULT IDirect3DDeviceImp::SetStreamSource(Windows::UINT stream, Windows::IDirect3DVertexBuffer8 *buffer,
                                                     Windows::UINT stride) {
    // The cast is unchecked, so the buffer has to be one of this emulation's own, such as
    // CreateVertexBuffer hands out. A null pointer stays null through it.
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
    // The lambda may capture by reference because Guarded runs it before this call returns.
    return Guarded([&] { return mDrawer.DrawPrimitive(type, startVertex, primitiveCount); });
}

Windows::HRESULT IDirect3DDeviceImp::DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, Windows::UINT minIndex,
                                                          Windows::UINT vertexCount, Windows::UINT startIndex,
                                                          Windows::UINT primitiveCount) {
    // The drawer finds its buffers through the device it was given in the constructor, so only the
    // ranges are passed.
    return Guarded([&] {
        return mDrawer.DrawIndexedPrimitive(type, minIndex, vertexCount, startIndex, primitiveCount);
    });
}

Windows::HRESULT IDirect3DDeviceImp::DrawPrimitiveUP(Windows::D3DPRIMITIVETYPE type, Windows::UINT primitiveCount,
                                                     const void *vertices, Windows::UINT stride) {
    // Nothing is copied at this level; the caller's vertices have to stay readable until the call
    // returns.
    return Guarded([&] { return mDrawer.DrawPrimitiveUP(type, primitiveCount, vertices, stride); });
}

// Makes a shader without selecting it. The handle pointer may be null; otherwise it receives the
// new handle, or kFailedHandle on failure, so that an old handle is not mistaken for the new one.
Windows::HRESULT IDirect3DDeviceImp::CreateVertexShader(const Windows::DWORD *declaration,
                                                        const Windows::DWORD *function, Windows::DWORD *handle,
                                                        Windows::DWORD) {
    try {
        const Windows::DWORD made = mShaders.CreateVertexShader(declaration, function);
        if (handle)
            *handle = made;
        return 0;
    } catch (const std::exception &error) {
        gIDirect3DDeviceImpLog.WriteException("ERROR", error);
        if (handle)
            *handle = DXShaders::kFailedHandle;
        return Windows::kGenericFailure;
    }
}

// The shader is selected in the context of the current render target, which is why SetRenderTarget
// calls this both before and after it changes mContext.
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

// Turns the program off in GL only. The shader helper keeps its current handle, which is what lets
// RestoreVertexShader bring the program back after a fixed-function draw such as the one in
// IDirect3DBackSurface::UnlockRect.
void IDirect3DDeviceImp::DisableVertexProgram() {
    gGL.Disable(GL_VERTEX_PROGRAM_ARB);
}

// Selects the remembered handle again through the normal path, so that a plain vertex format and a
// real program are both restored correctly.
void IDirect3DDeviceImp::RestoreVertexShader() {
    SetVertexShader(mShaders.CurrentHandle());
}

// State that is already pending goes to GL before recording mode starts, so that it does not get
// mixed into the recording. EndRecording has to follow.
void IDirect3DDeviceImp::BeginRecording() {
    SyncGLState(false, false);
    mRecording = true;
    mTextureStages.SetRecordingMode();
}

void IDirect3DDeviceImp::EndRecording() {
    mRecording = false;
    mTextureStages.ClearRecordingMode();
}

// A replay does not go through the usual state calls, so whatever is pending has to reach GL
// before it starts.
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

// ---- Textures and surfaces ----

Windows::HRESULT IDirect3DDeviceImp::SetTexture(Windows::DWORD stage, Windows::IDirect3DBaseTexture8 *texture) {
    // Every texture this device hands out is one of the emulation's.
    auto *imp = texture ? static_cast<ID3DXTextureImp *>(static_cast<Windows::IDirect3DTexture8 *>(texture)) : nullptr;
    // A null texture is passed on as null, which leaves the stage without one.
    mTextureStages.SetTexture(static_cast<int32_t>(stage), imp);
    return 0;
}

// Picks the class by usage: the render flag is tested first and wins over the dynamic flag, and
// with neither the result is a standard texture. The pool is ignored. The caller's pointer is
// written only on success.
Windows::HRESULT IDirect3DDeviceImp::CreateTexture(Windows::UINT width, Windows::UINT height, Windows::UINT levels,
                                                   Windows::DWORD usage, D3DFORMAT format, Windows::D3DPOOL,
                                                   Windows::IDirect3DTexture8 **texture) {
    if (!texture)
        return Windows::kGenericFailure;
    TextureCreateParams params;
    params.Width = width;
    params.Height = height;
    params.MipLevels = levels;
    params.Format = format;
    // Each branch stores its object here before setting it up, so that when the setup throws, the
    // catch can release it, whichever kind it is.
    ID3DXTextureImp *made = nullptr;
    try {
        if (usage & kUsageRenderTexture) {
            auto *render = new ID3DXRenderTextureImp;
            made = render;
            // A render texture needs only a format and a size; the fields in between stay 0, and
            // the level count is not passed on.
            render->Init(this, D3DSURFACE_DESC{format, 0, 0, 0, 0, 0, width, height});
        } else if (usage & D3DUSAGE_DYNAMIC) {
            // A dynamic texture is rewritten often, so it gets the ring of buffers that spares the
            // writer from waiting for the GPU.
            auto *updated = new ID3DXUpdatedTextureImp;
            made = updated;
            updated->Create(this, params);
        } else {
            auto *standard = new ID3DXStandardTextureImp;
            made = standard;
            standard->InitEmpty(this, params);
        }
    } catch (const std::exception &error) {
        gIDirect3DDeviceImpLog.WriteException("ERROR", error);
        if (made)
            made->Release();
        return Windows::kGenericFailure;
    }
    *texture = made;
    return 0;
}

// Makes a surface that has a description but gets no pixels here. SetRenderTarget ignores the
// depth surface it is given, so this one serves only as something for the caller to hold and
// query.
Windows::HRESULT IDirect3DDeviceImp::CreateDepthStencilSurface(Windows::UINT width, Windows::UINT height,
                                                               D3DFORMAT format, Windows::D3DMULTISAMPLE_TYPE multiSample,
                                                               Windows::IDirect3DSurface8 **surface) {
    if (!surface)
        return Windows::kGenericFailure;
    auto *made = new IDirect3DSurfaceImp(IDirect3DSurfaceImp::kDepthStencil);
    made->SetDescription(D3DSURFACE_DESC{format, 0, 0, 0, 0, multiSample, width, height});
    *surface = made;
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::CreateImageSurface(Windows::UINT width, Windows::UINT height, D3DFORMAT format,
                                                        Windows::IDirect3DSurface8 **surface) {
    if (!surface)
        return Windows::kGenericFailure;
    auto *made = new IDirect3DSurfaceImp(IDirect3DSurfaceImp::kImage);
    // The format comes before the size, the same order as in IDirect3DBackSurface::Resize, since
    // the bytes an image needs depend on both.
    made->SetFormat(format);
    if (!made->SetSize(width, height)) {
        // The surface has not been handed out yet, so this drops its only reference.
        made->Release();
        return Windows::kGenericFailure;
    }
    *surface = made;
    return 0;
}

// Index and type play no part. The answer is the current render target, with a reference the
// caller must release.
Windows::HRESULT IDirect3DDeviceImp::GetBackBuffer(Windows::UINT, Windows::D3DBACKBUFFER_TYPE,
                                                   Windows::IDirect3DSurface8 **backBuffer) {
    return GetRenderTarget(backBuffer);
}

Windows::HRESULT IDirect3DDeviceImp::GetRenderTarget(Windows::IDirect3DSurface8 **renderTarget) {
    if (!renderTarget || !mRenderTarget)
        return Windows::kGenericFailure;
    // The reference is added for the caller; without it, the caller's later Release would take
    // away the device's own.
    mRenderTarget->AddRef();
    *renderTarget = mRenderTarget;
    return 0;
}

// No separate depth surface is kept, so a caller gets the render target's surface and must release
// it like any other.
Windows::HRESULT IDirect3DDeviceImp::GetDepthStencilSurface(Windows::IDirect3DSurface8 **depthStencil) {
    return GetRenderTarget(depthStencil);
}

// Copies rectangles between two surfaces of equal pixel size, without scaling or conversion. All
// the checks come before the first lock, so a refused call has changed nothing, not even for the
// rectangles that would have fitted.
Windows::HRESULT IDirect3DDeviceImp::CopyRects(Windows::IDirect3DSurface8 *source, const Windows::RECT *rects,
                                               Windows::UINT count, Windows::IDirect3DSurface8 *destination,
                                               const Windows::POINT *points) {
    if (!source || !destination)
        return Windows::kGenericFailure;
    D3DSURFACE_DESC from{}, to{};
    source->GetDesc(&from);
    destination->GetDesc(&to);
    const uint32_t bytes = FormatPixelBytes(from.Format);
    // Equal pixel sizes let rows be copied as plain bytes. Compressed formats are refused because
    // they store blocks, so a pixel has no byte address of its own.
    if (bytes != FormatPixelBytes(to.Format) || IsDXTFormat(from.Format) || IsDXTFormat(to.Format))
        return Windows::kGenericFailure;
    const Windows::RECT whole{0, 0, static_cast<Windows::LONG>(from.Width), static_cast<Windows::LONG>(from.Height)};
    // With no list given, the whole source becomes the single rectangle, and the loops below need
    // no special case.
    if (!rects || count == 0) {
        rects = &whole;
        count = 1;
    }
    // Every rectangle and its destination must lie within the two surfaces.
    for (Windows::UINT i = 0; i < count; ++i) {
        const Windows::RECT &r = rects[i];
        // Held in 64 bits so that adding a width cannot wrap. At x 600 a rectangle 100 wide ends
        // at 700 and is refused on a target 640 wide. An empty rectangle passes and copies
        // nothing.
        const int64_t x = points ? points[i].x : 0, y = points ? points[i].y : 0;
        if (r.left < 0 || r.top < 0 || r.left > r.right || r.top > r.bottom || uint32_t(r.right) > from.Width ||
            uint32_t(r.bottom) > from.Height || x < 0 || y < 0 || x + (r.right - r.left) > int64_t(to.Width) ||
            y + (r.bottom - r.top) > int64_t(to.Height))
            return Windows::kGenericFailure;
    }
    D3DLOCKED_RECT sourceLock{}, destLock{};
    // Locked for reading only, so that the unlock does not count as a change; on the back surface,
    // for example, a writing unlock would draw it again.
    Windows::HRESULT result = source->LockRect(&sourceLock, nullptr, D3DLOCK_READONLY);
    if (result != 0)
        return result;
    // The old contents may be discarded only if the first rectangle replaces all of them. A 256 x
    // 256 copy to the origin of a 256 x 256 surface does; one that is 128 wide does not, and the
    // rest has to survive.
    const bool firstAtOrigin = !points || (points[0].x == 0 && points[0].y == 0);
    const bool coversDest = uint32_t(rects[0].right - rects[0].left) >= to.Width &&
                            uint32_t(rects[0].bottom - rects[0].top) >= to.Height;
    result = destination->LockRect(&destLock, nullptr, firstAtOrigin && coversDest ? D3DLOCK_DISCARD : 0);
    if (result != 0) {
        // The source is already locked at this point and must not stay so when the call fails.
        source->UnlockRect();
        return result;
    }
    // A lock can succeed without giving memory. The copy is then skipped, but both surfaces are
    // still unlocked below.
    if (sourceLock.pBits && destLock.pBits) {
        const auto *sourcePixels = static_cast<const uint8_t *>(sourceLock.pBits);
        auto *destPixels = static_cast<uint8_t *>(destLock.pBits);
        for (Windows::UINT i = 0; i < count; ++i) {
            const Windows::RECT &r = rects[i];
            const int64_t x = points ? points[i].x : 0, y = points ? points[i].y : 0;
            const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bytes;
            // Goes row by row because the two pitches may differ. With 4 bytes per pixel and a
            // pitch of 1024, the row at y 10 starting at x 5 begins at byte 10 * 1024 + 5 * 4 =
            // 10260.
            for (int64_t row = 0; row < r.bottom - r.top; ++row)
                std::memcpy(destPixels + static_cast<size_t>(y + row) * destLock.Pitch + static_cast<size_t>(x) * bytes,
                            sourcePixels + static_cast<size_t>(r.top + row) * sourceLock.Pitch +
                                static_cast<size_t>(r.left) * bytes,
                            rowBytes);
        }
    }
    destination->UnlockRect();
    source->UnlockRect();
    return 0;
}

// Turns a surface into the window's cursor image. Each failed check throws, so that all of them
// share one exit that logs the reason and returns the failure code.
Windows::HRESULT IDirect3DDeviceImp::SetCursorProperties(Windows::UINT hotSpotX, Windows::UINT hotSpotY,
                                                         Windows::IDirect3DSurface8 *bitmap) {
    try {
        if (!bitmap)
            TOVIK_THROW("data inconsistency", 0);
        D3DSURFACE_DESC desc{};
        bitmap->GetDesc(&desc);
        // The loop below reads one 32-bit value per pixel, which neither a smaller pixel nor a
        // compressed block would supply.
        if (FormatPixelBytes(desc.Format) != 4 || IsDXTFormat(desc.Format))
            TOVIK_THROW("only support 4 byte ARGB right now", 0);
        // Rejects an empty image as well as a side over 256, which also limits the converted copy
        // to 256 * 256 * 4 = 262144 bytes.
        if (desc.Width == 0 || desc.Height == 0 || desc.Width > 256 || desc.Height > 256)
            TOVIK_THROW("couldn't make rep", 0);
        D3DLOCKED_RECT locked{};
        if (bitmap->LockRect(&locked, nullptr, 0) != 0)
            TOVIK_THROW("failed getting surface data", 0);
        // Each pixel's ARGB value becomes the bytes R, G, B, A, on either byte order.
        std::vector<uint8_t> rgba(static_cast<size_t>(desc.Width) * desc.Height * 4);
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x) {
                // The pixel is copied into an integer and taken apart by shifts, so it needs no
                // alignment: 0x80FF4020 is written as the bytes FF, 40, 20, 80.
                uint32_t argb;
                std::memcpy(&argb, static_cast<const uint8_t *>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch + x * 4,
                            4);
                // The output rows are packed without gaps, while the source rows are Pitch bytes
                // apart.
                uint8_t *out = &rgba[(static_cast<size_t>(y) * desc.Width + x) * 4];
                out[0] = static_cast<uint8_t>(argb >> 16);
                out[1] = static_cast<uint8_t>(argb >> 8);
                out[2] = static_cast<uint8_t>(argb);
                out[3] = static_cast<uint8_t>(argb >> 24);
            }
        bitmap->UnlockRect();
        BasicHWNDImpOBJC *window = LiveWindow(mWindow);
        GameOpenGLView *view = window ? window->renderView() : nullptr;
        // Without a live window or view there is nowhere to set the cursor; the image is dropped
        // and the call still succeeds.
        if (view && !view->setCursorImage(rgba.data(), static_cast<int32_t>(desc.Width),
                                          static_cast<int32_t>(desc.Height), static_cast<int32_t>(hotSpotX),
                                          static_cast<int32_t>(hotSpotY)))
            TOVIK_THROW("couldn't make a cursor", 0);
    } catch (const std::exception &error) {
        gIDirect3DDeviceImpLog.WriteException("ERROR", error);
        return Windows::kGenericFailure;
    }
    return 0;
}

} // namespace Tovik
