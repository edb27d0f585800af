/*
 * Runs the engine's one Direct3D 8 device: it chooses the adapter, creates or resets the device,
 * passes state changes through caches, and draws the splash images, cursor, billboards and debug
 * shapes. CreateDevice serves both the first start and each re-creation; setting changes only
 * raise a flag, and Present acts on it or on a lost device. The state setters send a value only
 * when it differs from the cached one, so the caches have to be emptied whenever the device starts
 * afresh. The debug shapes are sent as they are, under the transforms and states the caller has
 * set, while DrawLines and DrawBillboard set up most of their own.
 */
#include "render/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "Shared/Elements/MovieHooks.h"
#include "Shared/WindowsCompat/LaunchClock.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "core/ConsoleBase.h"
#include "render/BillboardShaderParams.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DPixelShader.h"
#include "render/D3DShader.h"
#include "render/D3DTexture.h"
#include "render/DeviceFont.h"
#include "render/ShaderParams.h"
#include "resource/Function.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/CursorRollover.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"

// The render states whose values ReadRenderStates copies from the device into the cache. A state
// not listed, such as 153 (software vertex processing), starts out uncached.
const int32_t RenderDevice::kSeededRenderStates[RenderDevice::kNumSeededRenderStates] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,
    35,  36,  37,  38,  48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130,
    131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151,
    152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165, 166, 167, 168, 170, 171};

Map<int32_t, int32_t> RenderDevice::mRenderStates;
Map<int32_t, int32_t> RenderDevice::mTextureStageStates[RenderDevice::kNumTextureStages];
D3DXMATRIX RenderDevice::mWorld;
D3DXMATRIX RenderDevice::mView;
D3DXMATRIX RenderDevice::mProjection;
D3DVertexBuffer RenderDevice::mQuadPositions;
D3DVertexBuffer RenderDevice::mQuadUVs;
Map<int32_t, D3DTexture> RenderDevice::mSpecularTextures;
Handle<D3DTexture> RenderDevice::mhCursorTexture;
DCArray<RenderDevice::Line> RenderDevice::mLines;
DCArray<RenderDevice::DebugVertex> RenderDevice::mLineVertices;

namespace {

constexpr const char *kPrefsName = "prefs.prop";
// Lost means the device cannot be used or reset yet; not reset means the loss is over and a reset
// may now be tried. Present tells the two apart.
constexpr Windows::HRESULT kDeviceLost = static_cast<Windows::HRESULT>(0x88760868u);
constexpr Windows::HRESULT kDeviceNotReset = static_cast<Windows::HRESULT>(0x88760869u);

// Render states and values the device code names.
enum : int32_t {
    kRS_AlphaTestEnable = 15,
    kRS_SrcBlend = 19,
    kRS_DestBlend = 20,
    kRS_AlphaRef = 24,
    kRS_AlphaFunc = 25,
    kRS_AlphaBlendEnable = 27,
    kRS_Lighting = 137,
    kRS_SoftwareVertexProcessing = 153,
    kRS_BlendOp = 171,

    kBlend_Zero = 1,
    kBlend_One = 2,
    kBlend_InvSrcColor = 4,
    kBlend_SrcAlpha = 5,
    kBlend_InvSrcAlpha = 6,
    kBlend_DestColor = 9,
    kBlendOp_Add = 1,
    kBlendOp_RevSubtract = 3,
    kCmp_Less = 2,
    kCmp_Greater = 5,
};

// Capability bits and formats of the bump-map choice and the filters.
constexpr Windows::DWORD kTexOpCapsBumpEnvMap = 0x200000;
constexpr Windows::DWORD kTexOpCapsBumpEnvMapLuminance = 0x400000;
constexpr Windows::DWORD kFilterCapsMinAnisotropic = 0x400;
constexpr Windows::DWORD kFilterCapsMagAnisotropic = 0x4000000;
constexpr D3DFORMAT kFormatL6V5U5 = 61;
constexpr int32_t kTopBumpEnvMap = 22;
constexpr int32_t kTopBumpEnvMapLuminance = 23;
constexpr int32_t kTopSelectArg2 = 3;
constexpr int32_t kFilterLinear = 2;
constexpr int32_t kFilterAnisotropic = 3;
constexpr Windows::DWORD kPresentIntervalImmediate = 0x80000000u;
constexpr Windows::UINT kSwapEffectDiscard = 1;

// A colour component as a byte: times 255, truncated, low 8 bits kept. A value outside what an
// int holds (or no number) gives 0.
uint32_t ColorByte(float component) {
    // 0.5 gives 127 and 1.0 gives 255. Values are not clamped: 1.5 gives 382, whose low byte is
    // 126.
    const float scaled = component * 255.0f;
    // Written as a negated test so that NaN, which fails every comparison, leaves here too;
    // converting it or a value out of range to an int is undefined.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
}

// The cached value of a state, inserting 0 for one never seen; true when value is new.
bool UpdateCache(Map<int32_t, int32_t> &cache, int32_t state, int32_t value) {
    int32_t &cached = cache[state];
    // An unseen state compares as 0, so a first request for 0 counts as already set and is not
    // sent. That is why the cache is seeded from the device for the states whose defaults matter.
    if (cached == value)
        return false;
    cached = value;
    return true;
}

D3DXVECTOR3 ToD3DX(const Vector3 &v) { return D3DXVECTOR3(v.x, v.y, v.z); }

} // namespace

// Alpha goes in the top byte, then red, green and blue, so opaque red is 0xFFFF0000.
D3DCOLOR RenderDevice::ColorToD3DColor(const Color &color) {
    return ColorByte(color.a) << 24 | ColorByte(color.r) << 16 | ColorByte(color.g) << 8 | ColorByte(color.b);
}

// ---- Device lifetime ----

bool RenderDevice::CreateDevice(Windows::HWND window) {
    // Taken down before anything can fail, so a request that cannot be met is not tried again at
    // every Present.
    mbRecreateDevice = false;
    Handle<PropertySet> hPrefs{String(kPrefsName)};
    PropertySet *prefs = hPrefs.GetObject();
    d_bool antiAliasing = false, forceSoftware = false;
    if (prefs) {
        d_bool value;
        if (prefs->GetKeyValue("Windowed", value, true))
            mbWindowed = value;
        prefs->GetKeyValue("Fullscreen anti-aliasing", antiAliasing, true);
        prefs->GetKeyValue("Force software vertex processing", forceSoftware, true);
        if (prefs->GetKeyValue("Lightmaps only", value, true))
            mbLightmapsOnly = value;
        if (prefs->GetKeyValue("Base Texture only", value, true))
            mbBaseTextureOnly = value;
    }

    mhDeviceWindow = window;
    // Made once and kept over re-creations until Shutdown releases it.
    if (!mpD3D) {
        mpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        if (!mpD3D)
            return false;
    }

    // The first adapter that answers the capability query; the capabilities of a failed query
    // count as none.
    Windows::UINT adapter = 0;
    D3DCAPS8 caps{};
    const Windows::UINT adapters = mpD3D->GetAdapterCount();
    for (Windows::UINT i = 0; i < adapters; ++i) {
        D3DADAPTER_IDENTIFIER8 identifier{};
        mpD3D->GetAdapterIdentifier(i, 0, &identifier);
        caps = D3DCAPS8{};
        // When no adapter answers, the first one is used with empty capabilities, which leads
        // below to software vertex processing and the fixed pixel pipeline.
        if (mpD3D->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps) != 0) {
            caps = D3DCAPS8{};
            continue;
        }
        adapter = i;
        // The driver fills these fixed arrays; ending them here lets them be printed as strings.
        identifier.Driver[sizeof(identifier.Driver) - 1] = 0;
        identifier.Description[sizeof(identifier.Description) - 1] = 0;
        // Which adapter was taken helps to follow a run; a clean run does not show it.
        if (ConsoleBase *console = DebugConsoleFor("Render"))
            *console << "Selected: " << identifier.Driver << ", " << identifier.Description << "\n";
        break;
    }

    D3DDISPLAYMODE mode{};
    // Failing here comes before fonts and shaders are dropped, so a device already running keeps
    // them.
    if (mpD3D->GetAdapterDisplayMode(adapter, &mode) != 0)
        return false;
    // What was made on the old device goes before the reset, since Direct3D 8 refuses a reset
    // while resources of its default pool are held.
    DeviceFont::DeleteAll();
    D3DShader::ReleaseAll();
    D3DPixelShader::ReleaseAll();

    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 800;
    parameters.BackBufferHeight = 600;
    // A windowed back buffer has to match the desktop's format, so the adapter's current mode
    // supplies it.
    parameters.BackBufferFormat = mode.Format;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = kSwapEffectDiscard;
    parameters.hDeviceWindow = nullptr;
    parameters.Windowed = mbWindowed ? Windows::TRUE : Windows::FALSE;
    parameters.EnableAutoDepthStencil = Windows::TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    // In a window Direct3D 8 accepts only the default interval 0. Full screen asks to present at
    // once, without waiting for the retrace.
    parameters.FullScreen_PresentationInterval = mbWindowed ? 0 : kPresentIntervalImmediate;

    // Shader versions carry 0xFFFE (vertex) or 0xFFFF (pixel) in the high half and major and minor
    // in the low one. Version 1.1 is 0xFFFE0101 and passes; 1.0 and an empty capability do not.
    const bool hardwareVertexShaders = caps.VertexShaderVersion > 0xFFFE0100u;
    mbPixelShaders = caps.PixelShaderVersion > 0xFFFF0100u;
    if (!mbPixelShaders)
        if (ConsoleBase *console = ConsoleFor())
            *console << "Display adapter does not support pixel shaders. Using fixed pipeline.\n";
    mbSoftwareVertexProcessing = !hardwareVertexShaders || forceSoftware;
    if (mbSoftwareVertexProcessing)
        if (ConsoleBase *console = ConsoleFor())
            *console << "Display adapter does not support vertex shaders. Using software processing.\n";

    // Takes the smallest sample count the adapter supports. If none is, the type stays 0 and the
    // device is made without multisampling.
    if (!mbSoftwareVertexProcessing && antiAliasing)
        for (Windows::UINT samples = 2; samples <= 15; ++samples)
            if (mpD3D->CheckDeviceMultiSampleType(adapter, D3DDEVTYPE_HAL, mode.Format, parameters.Windowed,
                                                  samples) == 0) {
                parameters.MultiSampleType = samples;
                break;
            }
    // Records the preference, not the sampling obtained. OnAntiAliasingChanged compares against
    // it, so an adapter that cannot multisample does not cause a re-creation whenever the callback
    // runs.
    mbCreatedWithAntiAliasing = antiAliasing;

    if (mpDevice) {
        SetRenderState(kRS_SoftwareVertexProcessing, mbSoftwareVertexProcessing ? 1 : 0);
        D3DShader::ReleaseAll();
        D3DPixelShader::ReleaseAll();
        mpDevice->Reset(&parameters);
    } else {
        // A mixed device can switch to software processing by render state, so the forced-software
        // preference works on hardware that has vertex shaders.
        const Windows::DWORD behaviour =
            hardwareVertexShaders ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        Windows::IDirect3DDevice8 *device = nullptr;
        if (mpD3D->CreateDevice(adapter, D3DDEVTYPE_HAL, mhDeviceWindow, behaviour, &parameters, &device) != 0 ||
            !device) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Failed to create D3D device!\n";
            return false;
        }
        mpDevice = device;
        SetRenderState(kRS_SoftwareVertexProcessing, mbSoftwareVertexProcessing ? 1 : 0);
        if (prefs) {
            // The device's callbacks come off first, so that none is registered twice when a
            // device is created again in the same process. The clear colour alone is put back
            // before the second round of calls, which hands it the stored value at once. The
            // others are added after it, so they answer later changes and do not ask for a
            // re-creation during start-up.
            prefs->RemoveCallback("Windowed", &OnWindowedChanged);
            prefs->RemoveCallback("Fullscreen anti-aliasing", &OnAntiAliasingChanged);
            prefs->RemoveCallback("Background Color", &SetClearColor);
            prefs->RemoveCallback("Lightmaps only", &OnLightmapsOnlyChanged);
            prefs->RemoveCallback("Base Texture only", &OnBaseTextureOnlyChanged);
            prefs->CallAllCallbacks();
            prefs->AddCallback("Background Color", new Function<Color>(&SetClearColor));
            prefs->CallAllCallbacks();
            prefs->AddCallback("Windowed", &OnWindowedChanged);
            prefs->AddCallback("Fullscreen anti-aliasing", &OnAntiAliasingChanged);
            prefs->AddCallback("Lightmaps only", &OnLightmapsOnlyChanged);
            prefs->AddCallback("Base Texture only", &OnBaseTextureOnlyChanged);
        }
    }

    // A new or reset device is back at its defaults. Values cached from before would make the
    // setters skip calls that are needed now.
    mRenderStates.clear();
    for (Map<int32_t, int32_t> &stage : mTextureStageStates)
        stage.clear();
    // Forgotten without being deleted: the stages are only records of what is bound, and the next
    // SetTexture must reach the device even for the same texture.
    for (D3DTexture *&texture : mTextures)
        texture = nullptr;
    const auto formatSupported = [&](D3DFORMAT format) {
        return mpD3D->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, format) == 0;
    };
    // Bump mapping is chosen from best to worst: a format with luminance where the device also has
    // the luminance operation, then plain V8U8, and last an ordinary colour format whose operation
    // just passes its second argument on. Both the format and its operation must be supported for
    // a choice to count.
    if (formatSupported(D3DFMT_X8L8V8U8) && (caps.TextureOpCaps & kTexOpCapsBumpEnvMapLuminance)) {
        mBumpMapOp = kTopBumpEnvMapLuminance;
        mBumpMapFormat = D3DFMT_X8L8V8U8;
    } else if (formatSupported(kFormatL6V5U5) && (caps.TextureOpCaps & kTexOpCapsBumpEnvMapLuminance)) {
        mBumpMapOp = kTopBumpEnvMapLuminance;
        mBumpMapFormat = kFormatL6V5U5;
    } else if (formatSupported(D3DFMT_V8U8) && (caps.TextureOpCaps & kTexOpCapsBumpEnvMap)) {
        mBumpMapOp = kTopBumpEnvMap;
        mBumpMapFormat = D3DFMT_V8U8;
    } else {
        mBumpMapOp = kTopSelectArg2;
        mBumpMapFormat = D3DFMT_X8R8G8B8;
    }
    mMinFilter = (caps.TextureFilterCaps & kFilterCapsMinAnisotropic) ? kFilterAnisotropic : kFilterLinear;
    mMagFilter = (caps.TextureFilterCaps & kFilterCapsMagAnisotropic) ? kFilterAnisotropic : kFilterLinear;

    D3DShader::CreateAll();
    D3DPixelShader::CreateAll();
    // Has to follow the clearing of the cache and precede the first SetRenderState that relies on
    // it.
    ReadRenderStates();

    mFrameParity = 0;
    // Makes ApplyDefaultPixelShader look the shader up again on its next use.
    mpDefaultPixelShader = nullptr;
    CreateDefaultResources();
    if (mbWindowed)
        GameWindowHooks::ApplyWindowPosition();
    // Direct3D starts with lighting on, and vertices with a colour but no normal would come out
    // dark. The cache must be seeded first: in an empty one this 0 would pass for already set and
    // never be sent.
    SetRenderState(kRS_Lighting, 0);
    return true;
}

void RenderDevice::Present() {
    if (!mpDevice || !mbRenderEnabled)
        return;
    // Each call uses up one step of the delay and shows nothing, so a delay of 3 swallows the next
    // three calls.
    if (mRenderDelay >= 1) {
        --mRenderDelay;
        return;
    }
    if (mbDeviceValid) {
        // Only a lost device stops the parity from turning; any other result counts as a frame.
        if (mpDevice->Present(nullptr, nullptr, mhDeviceWindow, nullptr) == kDeviceLost)
            mbDeviceValid = false;
        else
            mFrameParity ^= 1;
    } else if (mpDevice->TestCooperativeLevel() == kDeviceNotReset) {
        // The device exists, so this takes the reset path. While it is still lost nothing happens
        // here and the next Present asks again.
        CreateDevice(mhDeviceWindow);
        mbDeviceValid = true;
    }
    // Setting changes wait for this point, after the frame has been handed over, so the device is
    // not replaced while a scene is being drawn. A re-creation just above has already cleared the
    // flag, so the two do not both run.
    if (mbRecreateDevice)
        CreateDevice(mhDeviceWindow);
}

void RenderDevice::PresentUntilParity(int32_t parity) {
    // Bounded: a pending present delay is used up first, and a lost device never turns the parity.
    for (int32_t tries = mRenderDelay + 2; mpDevice && mFrameParity != parity && tries > 0; --tries) {
        // Present does nothing while rendering is off, so it is switched on for this one call and
        // then put back. With a delay of 2 there are four tries: two use up the delay, the third
        // turns the parity and one is spare.
        const bool enabled = mbRenderEnabled;
        mbRenderEnabled = true;
        Present();
        mbRenderEnabled = enabled;
    }
}

void RenderDevice::ToggleWindowed() {
    // Flipped before the preference is written: should that write run OnWindowedChanged, it finds
    // both values equal and does not toggle back.
    mbWindowed = !mbWindowed;
    Handle<PropertySet> hPrefs{String(kPrefsName)};
    if (PropertySet *prefs = hPrefs.GetObject())
        prefs->SetKeyValue("Windowed", d_bool(mbWindowed));
    // Only a request; the next Present that gets past its delay does the work.
    mbRecreateDevice = true;
}

void RenderDevice::ReleaseResources() {
    mSpecularTextures.clear();
    // The cursor keeps its size, offsets, colour and callback names.
    mhCursorTexture.ClearHandle();
    CursorRollover::ReleaseHandles();
    // These three are owned here through plain pointers. Clearing them lets this method run twice
    // and lets CreateDefaultResources delete them again without harm.
    for (D3DTexture **texture : {&mpWhiteTexture, &mpGreyTexture, &mpFalloffTexture}) {
        delete *texture;
        *texture = nullptr;
    }
    // Only forgotten, not deleted, since it was obtained from D3DPixelShader::FindShader.
    mpDefaultPixelShader = nullptr;
    mQuadPositions.ReleaseBuffer();
    mQuadUVs.ReleaseBuffer();
}

bool RenderDevice::Shutdown() {
    // Everything made on the device goes before the device, and the device before the Direct3D
    // object that created it.
    ReleaseResources();
    DeviceFont::DeleteAll();
    D3DShader::DeleteAll();
    D3DPixelShader::DeleteAll();
    if (mpDevice)
        mpDevice->Release();
    mpDevice = nullptr;
    if (mpD3D)
        mpD3D->Release();
    mpD3D = nullptr;
    // What belonged to the device goes with it, so that a device created later (the engine started
    // again in the same process) starts from the values of a first start.
    mhDeviceWindow = nullptr;
    mbWindowed = false;
    mbCreatedWithAntiAliasing = false;
    mbRecreateDevice = false;
    // Present shows a frame only while this is true; left false, a new device would first be
    // tested for a loss it never had.
    mbDeviceValid = true;
    mbPixelShaders = false;
    mbSoftwareVertexProcessing = false;
    // So do what the preferences and scripts chose for its drawing: a later start takes them again
    // from its own preferences and scripts.
    mbLightmapsOnly = false;
    mbBaseTextureOnly = false;
    mbRenderEnabled = true;
    mClearColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    mRenderDelay = 0;
    mFrameParity = 0;
    mRenderStates.clear();
    for (Map<int32_t, int32_t> &stage : mTextureStageStates)
        stage.clear();
    for (D3DTexture *&texture : mTextures)
        texture = nullptr;
    mCurrentAlphaMode = 0;
    // The shaders were deleted above, and CurrentShaderDraws reads the handle of whatever this
    // points to.
    mpCurrentVertexShader = nullptr;
    ResetCursor();
    // Lines queued for a frame that never came are not drawn by the next device.
    while (mLines.mSize > 0)
        mLines.RemoveElement(mLines.mSize - 1);
    ResetStats();
    return true;
}

// ---- Preference callbacks ----

void RenderDevice::OnWindowedChanged(d_bool windowed) {
    if (bool(windowed) != mbWindowed)
        ToggleWindowed();
}

void RenderDevice::OnAntiAliasingChanged(d_bool antiAliasing) {
    if (bool(antiAliasing) != mbCreatedWithAntiAliasing)
        mbRecreateDevice = true;
}

void RenderDevice::OnLightmapsOnlyChanged(d_bool on) { mbLightmapsOnly = on; }

void RenderDevice::OnBaseTextureOnlyChanged(d_bool on) { mbBaseTextureOnly = on; }

void RenderDevice::SetClearColor(const Color &color) { mClearColor = color; }

bool RenderDevice::CycleLightingMode() {
    Handle<PropertySet> hPrefs{String(kPrefsName)};
    PropertySet *prefs = hPrefs.GetObject();
    if (!prefs)
        return mbLightmapsOnly;
    d_bool value;
    // The stored preferences win over the current flags, so the step starts from what was last
    // saved.
    if (prefs->GetKeyValue("Lightmaps only", value, true))
        mbLightmapsOnly = value;
    if (prefs->GetKeyValue("Base Texture only", value, true))
        mbBaseTextureOnly = value;
    const char *line;
    // The cycle runs from normal to lightmaps only, to base textures only, and back to normal.
    // Should both flags be set, this branch wins and leaves only the second, so they are never
    // both on afterwards.
    if (mbLightmapsOnly) {
        mbLightmapsOnly = false;
        mbBaseTextureOnly = true;
        line = "Base textures only\n";
    } else if (mbBaseTextureOnly) {
        mbBaseTextureOnly = false;
        line = "Normal lighting\n";
    } else {
        mbLightmapsOnly = true;
        line = "Lightmaps only\n";
    }
    if (ConsoleBase *console = ConsoleFor())
        *console << line;
    // Both are written each time, so the stored pair always describes one mode of the cycle.
    prefs->SetKeyValue("Lightmaps only", d_bool(mbLightmapsOnly));
    prefs->SetKeyValue("Base Texture only", d_bool(mbBaseTextureOnly));
    return mbLightmapsOnly;
}

// ---- Frame ----

void RenderDevice::BeginScene() {
    // The draw counters therefore cover one scene, from here to the next BeginScene.
    ResetStats();
    if (mpDevice)
        mpDevice->BeginScene();
}

void RenderDevice::Clear() {
    if (!mpDevice || !mbRenderEnabled)
        return;
    // The target's alpha is cleared to 0 whatever the clear colour says: opaque black, 0xFF000000,
    // is sent as 0.
    const D3DCOLOR color = ColorToD3DColor(mClearColor) & 0x00FFFFFFu;
    mpDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
}

void RenderDevice::ClearZBuffer() {
    if (!mpDevice || !mbRenderEnabled)
        return;
    const D3DCOLOR color = ColorToD3DColor(mClearColor) & 0x00FFFFFFu;
    // Only depth is named, so the colour passed is not used and the picture stays. The depth
    // becomes 1.0, the far end of its range.
    mpDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, color, 1.0f, 0);
}

void RenderDevice::EndScene() {
    if (mpDevice)
        mpDevice->EndScene();
}

void RenderDevice::AddRenderDelay(int32_t frames) {
    // Summed in 64 bits and clamped, as a 32-bit sum could overflow. A negative count shortens a
    // pending delay.
    const int64_t delay = static_cast<int64_t>(mRenderDelay) + frames;
    mRenderDelay = static_cast<int32_t>(std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX));
}

// ---- Splash sequence ----

void RenderDevice::ShowSplashScreens() {
    // A full-window quad: position, colour, texture coordinates.
    struct SplashVertex {
        float x, y, z;
        D3DCOLOR color;
        float u, v;
    };
    // The struct has to match the vertex format 0x142 below: position (0x002), diffuse colour
    // (0x040) and one pair of texture coordinates (0x100), which is 12 + 4 + 8 bytes.
    static_assert(sizeof(SplashVertex) == 24);
    constexpr Windows::DWORD kSplashFVF = 0x142;
    constexpr uint32_t kSplashMilliseconds = 2500;

    Tovik::MovieHooks::PlayIntroSequence(true);
    Handle<D3DTexture> hSplash;
    for (int32_t n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "qvk_splash%d.d3dtx", static_cast<int>(n));
        hSplash = String(name);
        D3DTexture *texture = hSplash.GetObject();
        // The images are numbered from 1 and the first missing number ends the sequence, so a gap
        // hides the images after it.
        if (!texture)
            break;
        // The frame is not cleared: transparent parts of the image show what the back buffer holds.
        BeginScene();
        Windows::RECT client{};
        if (mhDeviceWindow)
            Windows::GetClientRect(mhDeviceWindow, &client);
        const float w = static_cast<float>(client.right - client.left);
        const float h = static_cast<float>(client.bottom - client.top);
        // Two triangles cover the window. The projection puts y 0 at the bottom while image rows
        // count from the top, so v is 1 at y 0 and 0 at y h. The depth of 1 lies between the near
        // and far planes, 0.01 and 100.
        const SplashVertex quad[6] = {
            {0, 0, 1, 0xFFFFFFFFu, 0, 1}, {0, h, 1, 0xFFFFFFFFu, 0, 0}, {w, h, 1, 0xFFFFFFFFu, 1, 0},
            {w, h, 1, 0xFFFFFFFFu, 1, 0}, {w, 0, 1, 0xFFFFFFFFu, 1, 1}, {0, 0, 1, 0xFFFFFFFFu, 0, 1},
        };
        // The image's own transforms; the renderer's matrices stay as they are.
        D3DXMATRIX identity, projection;
        Windows::D3DXMatrixIdentity(&identity);
        Windows::D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, w, 0.0f, h, 0.01f, 100.0f);
        if (mpDevice) {
            // Sent straight to the device, which keeps them after the splash until SetCamera and
            // SetWorldTransform send the renderer's own again.
            mpDevice->SetTransform(D3DTS_WORLD, &identity);
            mpDevice->SetTransform(D3DTS_VIEW, &identity);
            mpDevice->SetTransform(D3DTS_PROJECTION, &projection);
        }
        SetAlphaMode(eAlphaMode_AlphaBlend);
        SetRenderState(136, 1); // clipping
        SetRenderState(22, 1);  // no culling
        SetRenderState(7, 0);   // no depth test
        SetRenderState(14, 0);  // no depth writes
        SetRenderState(23, 4);  // depth function LESSEQUAL
        // The raw vertex format set below replaces any engine shader on the device, so the record
        // of one is dropped too.
        mpCurrentVertexShader = nullptr;
        ApplyDefaultPixelShader();
        SetTextureStageState(0, 17, mMinFilter);
        SetTextureStageState(0, 16, mMagFilter);
        SetTextureStageState(0, 18, kFilterLinear);
        SetTextureStageState(0, 13, 3); // clamp
        SetTextureStageState(0, 14, 3);
        SetTexture(0, texture);
        if (mpDevice) {
            mpDevice->SetVertexShader(kSplashFVF);
            mpDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(SplashVertex));
        }
        EndScene();
        Present();
        // Nothing is handled meanwhile: the image stays its full time.
        if (mpSplashWait)
            mpSplashWait(kSplashMilliseconds);
        else
            Windows::Sleep(kSplashMilliseconds);
    }
    hSplash.ClearHandle();
    Tovik::MovieHooks::PlayIntroSequence(false);
}

// ---- Cached state ----

void RenderDevice::SetRenderState(int32_t state, int32_t value) {
    // The cache takes the value even without a device. CreateDevice empties it, so nothing
    // recorded beforehand is mistaken for a state of the new device.
    if (!UpdateCache(mRenderStates, state, value) || !mpDevice)
        return;
    mpDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), static_cast<Windows::DWORD>(value));
}

void RenderDevice::SetTextureStageState(int32_t stage, int32_t state, int32_t value) {
    // The order of the tests matters: the stage is checked before it indexes the cache array, and
    // a value already cached stops here.
    if (stage < 0 || stage >= kNumTextureStages || !UpdateCache(mTextureStageStates[stage], state, value) ||
        !mpDevice)
        return;
    mpDevice->SetTextureStageState(static_cast<Windows::DWORD>(stage), static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                   static_cast<Windows::DWORD>(value));
}

void RenderDevice::SetTexture(int32_t stage, D3DTexture *texture) {
    // The cache compares engine textures, not their Direct3D textures.
    if (stage < 0 || stage >= kNumTextureStages || mTextures[stage] == texture)
        return;
    // Because of that comparison, a bound texture whose Direct3D object is made anew is sent again
    // only after the stage has held something else.
    mTextures[stage] = texture;
    if (mpDevice)
        mpDevice->SetTexture(static_cast<Windows::DWORD>(stage), texture ? texture->GetD3DTexture() : nullptr);
}

void RenderDevice::SetAlphaMode(int32_t mode) {
    switch (mode) {
    case eAlphaMode_Opaque:
        SetRenderState(kRS_AlphaTestEnable, 0);
        SetRenderState(kRS_AlphaBlendEnable, 0);
        break;
    case eAlphaMode_BlendCutout:
    case eAlphaMode_Cutout:
    case eAlphaMode_InverseCutout:
        // The cutout modes set no blend factors; where blending is on, those set last stay in
        // force.
        SetRenderState(kRS_AlphaBlendEnable, mode == eAlphaMode_BlendCutout ? 1 : 0);
        SetRenderState(kRS_AlphaTestEnable, 1);
        SetRenderState(kRS_AlphaFunc, mode == eAlphaMode_InverseCutout ? kCmp_Less : kCmp_Greater);
        // The normal and inverse tests split the alpha range without gap or overlap: 127 fails
        // "greater than 127" but passes "less than 128", and 128 does the opposite.
        SetRenderState(kRS_AlphaRef, mode == eAlphaMode_InverseCutout ? 128 : 127);
        break;
    case eAlphaMode_AlphaBlend:
    case eAlphaMode_Additive:
    case eAlphaMode_Multiply:
    case eAlphaMode_Darken:
    case eAlphaMode_AlphaAdditive:
    case eAlphaMode_AlphaSubtract: {
        // Each row is operation, source factor, destination factor, found by the mode's own value.
        // The empty rows belong to modes handled by other cases and keep the later rows in place,
        // so a new blending mode needs its row at its own number.
        static constexpr int32_t kFactors[10][3] = {
            {},
            {kBlendOp_Add, kBlend_SrcAlpha, kBlend_InvSrcAlpha},
            {},
            {},
            {},
            {kBlendOp_Add, kBlend_One, kBlend_One},
            {kBlendOp_Add, kBlend_DestColor, kBlend_Zero},
            {kBlendOp_Add, kBlend_Zero, kBlend_InvSrcColor},
            {kBlendOp_Add, kBlend_SrcAlpha, kBlend_One},
            {kBlendOp_RevSubtract, kBlend_SrcAlpha, kBlend_One},
        };
        SetRenderState(kRS_AlphaTestEnable, 0);
        SetRenderState(kRS_AlphaBlendEnable, 1);
        // For example, multiply gives source * destination + 0, darken gives destination * (1 -
        // source), and the subtracting mode takes source * alpha away from the destination.
        SetRenderState(kRS_BlendOp, kFactors[mode][0]);
        SetRenderState(kRS_SrcBlend, kFactors[mode][1]);
        SetRenderState(kRS_DestBlend, kFactors[mode][2]);
        break;
    }
    default:
        break;
    }
    // Recorded for every value, including one the switch does not know, which leaves the states as
    // they were.
    mCurrentAlphaMode = mode;
}

void RenderDevice::ReadRenderStates() {
    if (!mpDevice)
        return;
    for (int32_t state : kSeededRenderStates) {
        Windows::DWORD value = 0;
        // A state the device does not answer for keeps the 0 set above, the same as one never
        // seen.
        mpDevice->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
        mRenderStates[state] = static_cast<int32_t>(value);
    }
}

// ---- Shaders, buffers and drawing ----

void RenderDevice::SetVertexShader(D3DShader *shader) {
    // Null only drops the record and sends nothing, so the device keeps its last shader until a
    // handle or vertex format is set, as DrawLines does next.
    mpCurrentVertexShader = shader;
    if (shader && mpDevice)
        mpDevice->SetVertexShader(shader->mHandle);
}

void RenderDevice::SetPixelShader(D3DPixelShader *shader) {
    // Handle 0 turns pixel shaders off and returns to the texture stage pipeline.
    if (mpDevice)
        mpDevice->SetPixelShader(shader ? static_cast<Windows::DWORD>(shader->mHandle) : 0);
}

void RenderDevice::ApplyDefaultPixelShader() {
    // Looked up on first use and kept until CreateDevice or ReleaseResources forgets it. If it
    // cannot be found, the search is repeated on each call and the current pixel shader stays.
    if (!mpDefaultPixelShader)
        mpDefaultPixelShader = D3DPixelShader::FindShader("Default");
    if (mpDefaultPixelShader)
        mpDefaultPixelShader->Apply(ShaderParams());
}

void RenderDevice::SetVertexShaderHandle(Windows::DWORD handle) {
    if (mpDevice)
        mpDevice->SetVertexShader(handle);
}

void RenderDevice::SetIndices(D3DIndexBuffer *buffer) {
    if (mpDevice)
        mpDevice->SetIndices(buffer ? buffer->mpD3DIndexBuffer : nullptr, 0);
}

void RenderDevice::SetStreamSource(int32_t stream, D3DVertexBuffer *buffer) {
    if (!mpDevice)
        return;
    // The stride comes from the buffer itself, so the two cannot disagree. Null unbinds the
    // stream.
    if (buffer)
        mpDevice->SetStreamSource(static_cast<Windows::UINT>(stream), buffer->mpD3DVertexBuffer,
                                  static_cast<Windows::UINT>(buffer->mVertSize));
    else
        mpDevice->SetStreamSource(static_cast<Windows::UINT>(stream), nullptr, 0);
}

// The count is in registers of four floats, not in floats, so the overloads below pass their four
// values as 1.
void RenderDevice::SetVertexShaderConstant(int32_t reg, const void *data, int32_t count) {
    if (mpDevice)
        mpDevice->SetVertexShaderConstant(static_cast<Windows::DWORD>(reg), data, static_cast<Windows::DWORD>(count));
}

void RenderDevice::SetVertexShaderConstant(int32_t reg, const Vector3 &v, float w) {
    const float values[4] = {v.x, v.y, v.z, w};
    SetVertexShaderConstant(reg, values, 1);
}

void RenderDevice::SetVertexShaderConstant(int32_t reg, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    SetVertexShaderConstant(reg, values, 1);
}

void RenderDevice::DrawIndexedPrimitive(Windows::D3DPRIMITIVETYPE type, int32_t minIndex, int32_t numVertices,
                                        int32_t startIndex, int32_t primitiveCount) {
    // A refused draw leaves the counters alone, while one without a device is still counted.
    if (!CurrentShaderDraws())
        return;
    ++mStatDrawCalls;
    mStatPrimitives += primitiveCount;
    mStatVertices += numVertices;
    if (mpDevice)
        mpDevice->DrawIndexedPrimitive(type, static_cast<Windows::UINT>(minIndex), static_cast<Windows::UINT>(numVertices),
                                       static_cast<Windows::UINT>(startIndex),
                                       static_cast<Windows::UINT>(primitiveCount));
}

void RenderDevice::DrawPrimitive(Windows::D3DPRIMITIVETYPE type, int32_t startVertex, int32_t numVertices,
                                 int32_t primitiveCount) {
    if (!CurrentShaderDraws())
        return;
    ++mStatDrawCalls;
    mStatPrimitives += primitiveCount;
    mStatVertices += numVertices;
    if (mpDevice)
        mpDevice->DrawPrimitive(type, static_cast<Windows::UINT>(startVertex), static_cast<Windows::UINT>(primitiveCount));
}

// No current shader counts as able to draw, since a plain vertex format may have been set by
// handle.
bool RenderDevice::CurrentShaderDraws() {
    // A shader whose program the device could not build has no device shader: drawing through it
    // would draw the device's fallback instead, so nothing is drawn.
    return !mpCurrentVertexShader || mpCurrentVertexShader->mHandle != 0;
}

void RenderDevice::ResetStats() {
    mStatDrawCalls = 0;
    mStatPrimitives = 0;
    mStatVertices = 0;
}

// ---- Transforms ----

void RenderDevice::SetCamera(Camera *camera) {
    if (!camera || !camera->mpAgent)
        return;
    Node *node = camera->mpAgent->GetNode();
    if (!node)
        return;
    const Transform &world = node->GetWorldTransform();
    const Vector3 eye = world.mTrans;
    // A node looks along its own +z with +y up. The look-at point lies one unit ahead, as the
    // matrix needs two distinct points.
    const Vector3 at = eye + Vector3(0.0f, 0.0f, 1.0f) * world.mRot;
    const Vector3 up = Vector3(0.0f, 1.0f, 0.0f) * world.mRot;
    const D3DXVECTOR3 eyeD3D = ToD3DX(eye), atD3D = ToD3DX(at), upD3D = ToD3DX(up);
    Windows::D3DXMatrixLookAtRH(&mView, &eyeD3D, &atD3D, &upD3D);
    // Kept with the view even when there is no device.
    mEyePosition = eye;
    if (mpDevice)
        mpDevice->SetTransform(D3DTS_VIEW, &mView);

    // An empty client area has no aspect: the projection stays as it was.
    Windows::RECT client{};
    if (!mhDeviceWindow || !Windows::GetClientRect(mhDeviceWindow, &client))
        return;
    const int32_t width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    // The field of view is horizontal and in degrees, while D3DX takes the vertical angle in
    // radians. At 800 by 600, 60 degrees / 1.333 is 45 degrees, or about 0.785.
    const float fov = camera->mHFOV / aspect * 0.017453292f;
    Windows::D3DXMatrixPerspectiveFovRH(&mProjection, fov, aspect, camera->mNearClip, camera->mFarClip);
    if (mpDevice)
        mpDevice->SetTransform(D3DTS_PROJECTION, &mProjection);
}

void RenderDevice::SetWorldTransform(const Vector3 &position, const Quaternion &rotation, float scale) {
    SetWorldTransform(position, rotation, Vector3(scale, scale, scale));
}

void RenderDevice::SetWorldTransform(const Vector3 &position, const Quaternion &rotation, const Vector3 &scale) {
    const D3DXVECTOR3 scaling = ToD3DX(scale), translation = ToD3DX(position);
    D3DXQUATERNION quaternion;
    quaternion.x = rotation.x;
    quaternion.y = rotation.y;
    quaternion.z = rotation.z;
    quaternion.w = rotation.w;
    // The null arguments leave out a scaling axis and a centre, so a point is scaled, then turned
    // about the origin, then moved.
    Windows::D3DXMatrixTransformation(&mWorld, nullptr, nullptr, &scaling, nullptr, &quaternion, &translation);
    if (mpDevice)
        mpDevice->SetTransform(D3DTS_WORLD, &mWorld);
}

// ---- Built-in resources ----

void RenderDevice::CreateDefaultResources() {
    // Also runs when the device is re-created, so the previous textures go first.
    for (D3DTexture **texture : {&mpWhiteTexture, &mpGreyTexture, &mpFalloffTexture}) {
        delete *texture;
        *texture = nullptr;
    }
    mpWhiteTexture = new D3DTexture;
    mpWhiteTexture->CreateSolidColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    mpGreyTexture = new D3DTexture;
    mpGreyTexture->CreateSolidColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
    mpFalloffTexture = CreateFalloffTexture(128);
    // A unit square in fan order: bottom left, top left, top right, bottom right. DrawBillboard
    // draws it as two triangles. The coordinates beside it turn v over, so the image's first row
    // is at the top.
    static const float kPositions[4][3] = {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    static const float kUVs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    // The vertex sizes, three floats and here-after two, have to equal the length of a table row,
    // because SetVertex copies that many bytes from each.
    mQuadPositions.Create(4, 12, D3DVertexBuffer::eType_Position);
    if (mQuadPositions.Lock(false)) {
        for (int32_t i = 0; i < 4; ++i)
            mQuadPositions.SetVertex(i, kPositions[i]);
        mQuadPositions.Unlock();
    }
    mQuadUVs.Create(4, 8, D3DVertexBuffer::eType_TexCoord);
    if (mQuadUVs.Lock(false)) {
        for (int32_t i = 0; i < 4; ++i)
            mQuadUVs.SetVertex(i, kUVs[i]);
        mQuadUVs.Unlock();
    }
}

D3DTexture *RenderDevice::CreateFalloffTexture(int32_t size) {
    auto *texture = new D3DTexture;
    // A texture that cannot be made or locked is still returned, without content, so the result is
    // never null and the caller owns it.
    if (!texture->Create(size, size, false, false))
        return texture;
    int32_t pitch = 0;
    uint8_t *texels = texture->Lock(pitch);
    if (!texels)
        return texture;
    // A disc brightest in the middle, falling off with the square of the distance.
    const float span = size > 1 ? static_cast<float>(size - 1) : 1.0f;
    // Texel centres map to -1..1 across the texture: at size 128, index 0 gives -1 and 127 gives
    // 1. A size of 1 divides by 1 instead of 0.
    for (int32_t j = 0; j < size; ++j)
        for (int32_t i = 0; i < size; ++i) {
            const float x = 2.0f * static_cast<float>(i) / span - 1.0f;
            const float y = 2.0f * static_cast<float>(j) / span - 1.0f;
            uint32_t value = 0;
            if (x * x + y * y < 1.0f) {
                // Squared again below, so the value is 255 * (1 - x * x - y * y): halfway from the
                // middle to the edge it is 191.
                const float root = std::sqrt(1.0f - x * x - y * y);
                value = static_cast<uint32_t>(std::clamp(255.0f * root * root, 0.0f, 255.0f));
            }
            // Grey in the three colour bytes, with the top byte left at 0.
            const uint32_t word = value << 16 | value << 8 | value;
            std::memcpy(texels + static_cast<size_t>(j) * pitch + static_cast<size_t>(i) * 4, &word, 4);
        }
    texture->Unlock();
    return texture;
}

D3DTexture *RenderDevice::GetSpecularTexture(float eccentricity) {
    const float e = eccentricity < 0.01f ? 0.01f : eccentricity >= 1.0f ? 1.0f : eccentricity;
    // One texture serves each hundredth, keys 1 to 100. 0.251 and 0.259 share key 25, and
    // whichever is asked for first sets the sharpness for both.
    const int32_t key = static_cast<int32_t>(e * 100.0f);
    auto found = mSpecularTextures.find(key);
    if (found != mSpecularTextures.end())
        return &found->second;
    // The map owns the texture, so the pointer handed out is no longer good once ReleaseResources
    // clears the map. If making it fails, the empty texture stays under its key and is not tried
    // again.
    D3DTexture *texture = &mSpecularTextures[key];
    if (!texture->Create(64, 64, false, true))
        return texture;
    int32_t pitch = 0;
    if (uint8_t *texels = texture->Lock(pitch)) {
        // A highlight spot whose sharpness grows as the eccentricity shrinks.
        const float exponent = 1.0f + 1.0f / (e * e);
        // The exponent above is 2 at eccentricity 1, 5 at 0.5 and 101 at 0.1.
        for (int32_t j = 0; j < 64; ++j)
            for (int32_t i = 0; i < 64; ++i) {
                // The middle is texel 32 and 31 texels make a distance of 1. The limit below
                // therefore leaves the outermost texels black, so clamping at the edge does not
                // smear the spot outward.
                const float d = std::sqrt(static_cast<float>((i - 32) * (i - 32) + (j - 32) * (j - 32))) / 31.0f;
                uint32_t value = 0;
                if (d < 0.984375f) {
                    // At distance 0.5 with exponent 5, the cosine 0.707 becomes 0.177, a value of
                    // 45. The maximum keeps a negative base away from pow, which would give NaN.
                    const float spot = std::pow(std::max(0.0f, std::cos(d * 1.5707964f)), exponent);
                    value = static_cast<uint32_t>(std::clamp(255.0f * spot, 0.0f, 255.0f));
                }
                const uint32_t word = 0xFF000000u | value << 16 | value << 8 | value;
                std::memcpy(texels + static_cast<size_t>(j) * pitch + static_cast<size_t>(i) * 4, &word, 4);
            }
        texture->Unlock();
    }
    // Has to come after the top level is filled, as the smaller levels are made from it.
    texture->GenerateMipMaps();
    return texture;
}

// ---- Cursor and rollover ----

void RenderDevice::SetCursorTexture(const Handle<D3DTexture> &texture) { mhCursorTexture = texture; }

void RenderDevice::ResetCursor() {
    mbCursorVisible = false;
    mCursorSize = 24.0f;
    mCursorOffsetX = 1.0f;
    mCursorOffsetY = 1.0f;
    mCursorColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    mhCursorTexture.ClearHandle();
}

Handle<D3DTexture> RenderDevice::GetCursorTexture() { return mhCursorTexture; }

void RenderDevice::SetCursorProps(const Handle<PropertySet> &props) { CursorRollover::SetCursorProps(props); }

void RenderDevice::ApplyCursorProps() {
    // A key the set lacks leaves the value in force before, not the ResetCursor default.
    PropertySet *props = CursorRollover::GetCurrentCursorProps().GetObject();
    if (!props)
        return;
    float value = 0.0f;
    if (props->GetKeyValue("Cursor Size", value, true))
        mCursorSize = value;
    if (props->GetKeyValue("Cursor Offset X", value, true))
        mCursorOffsetX = value;
    if (props->GetKeyValue("Cursor Offset Y", value, true))
        mCursorOffsetY = value;
    Color color;
    if (props->GetKeyValue("Cursor Color", color, true))
        mCursorColor = color;
    Handle<D3DTexture> texture;
    if (props->GetKeyValue("Cursor Texture", texture, true))
        mhCursorTexture = texture;
}

void RenderDevice::SetRolledOnCallback(const String &name) { CursorRollover::SetRolledOnCallback(name); }

void RenderDevice::SetRolledOffCallback(const String &name) { CursorRollover::SetRolledOffCallback(name); }

void RenderDevice::RollOn(Agent *agent) { CursorRollover::RollOn(agent); }

void RenderDevice::RollOff() { CursorRollover::RollOff(); }

void RenderDevice::DrawCursor() {
    if (!mbCursorVisible || !GameWindowHooks::HasWindow() || GameWindowHooks::MouseOutside())
        return;
    int32_t x = 0, y = 0;
    GameWindowHooks::CursorClientPos(x, y);
    // Comes before the texture is fetched, so a cursor change made during the update shows in this
    // same frame. It also runs when there is no texture to draw.
    CursorRollover::Update(GameWindowHooks::PickAgentAt(x, y, 1));

    D3DTexture *texture = mhCursorTexture.GetObject();
    int32_t width = 0, height = 0;
    if (!texture || !GameWindowHooks::Get().clientSize(width, height))
        return;
    // Keeps the hot spot inside the client area. The inner maximum is needed because clamp
    // requires a lower bound not above the upper one.
    x = std::clamp(x, 0, std::max(width, 0));
    y = std::clamp(y, 0, std::max(height, 0));
    // The square's top left corner at the hot spot, in a frame whose origin is the bottom left.
    const Vector3 position(static_cast<float>(x) + mCursorOffsetX,
                           (static_cast<float>(height - y) - mCursorSize) + mCursorOffsetY, 0.0f);
    // Worked through for height 600, mouse y 100, size 24 and offset 1: the square's lower edge is
    // at 600 - 100 - 24 + 1 = 477 and its upper edge at 501.
    const float screenSize[2] = {static_cast<float>(width), static_cast<float>(height)};
    SetTexture(0, texture);
    DrawBillboard(screenSize, position, Vector3(mCursorSize, mCursorSize, 1.0f), mCursorColor);
}

// ---- Billboards and debug drawing ----

namespace {

RenderDevice::DebugVertex MakeVertex(const Vector3 &p, D3DCOLOR color) { return {p.x, p.y, p.z, color}; }

// Sends debug vertices as they are; the caller has set transforms, format and states.
void SendDebugVertices(Windows::D3DPRIMITIVETYPE type, int32_t primitives, const RenderDevice::DebugVertex *vertices) {
    if (RenderDevice::mpDevice && primitives > 0)
        RenderDevice::mpDevice->DrawPrimitiveUP(type, static_cast<Windows::UINT>(primitives), vertices,
                                                sizeof(RenderDevice::DebugVertex));
}

// The points of a circle of the x-z plane from start to end degrees: the forward axis scaled by
// the radius and turned about -y, 32 steps and the end point. At most kMaxCirclePoints, so that an
// angle range too wide for the steps to advance cannot run on.
constexpr int32_t kMaxCirclePoints = 34;
int32_t CirclePoints(float radius, float start, float end, D3DCOLOR color, RenderDevice::DebugVertex *points) {
    const auto point = [&](float degrees) {
        const float half = degrees * kDegreesToRadians * 0.5f;
        const Quaternion turn(0.0f, -std::sin(half), 0.0f, std::cos(half));
        return MakeVertex(Vector3(0.0f, 0.0f, radius) * turn, color);
    };
    // A full turn, 0 to 360, steps by 11.25 degrees and yields 32 points up to 348.75 and then the
    // end point, 33 in all.
    const float step = (end - start) / 32.0f;
    int32_t count = 0;
    // The tolerance stops rounding from adding a point almost on top of the end. The count stops
    // at 33, leaving room in the array for the end point. With start at or past end, only the end
    // point results.
    for (float angle = start; angle < end - 0.001f && count < kMaxCirclePoints - 1; angle += step)
        points[count++] = point(angle);
    points[count++] = point(end);
    return count;
}

} // namespace

void RenderDevice::DrawBillboard(const float screenSize[2], const Vector3 &position, const Vector3 &scale,
                                 const Color &color) {
    // Sets what a flat overlay needs except the alpha mode, which remains whatever was set last.
    SetRenderState(D3DRS_CLIPPING, 1);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetRenderState(D3DRS_ZENABLE, 0);
    SetRenderState(D3DRS_ZWRITEENABLE, 0);
    SetTextureStageState(0, D3DTSS_MINFILTER, kFilterLinear);
    SetTextureStageState(0, D3DTSS_MAGFILTER, kFilterLinear);
    SetTextureStageState(0, D3DTSS_MIPFILTER, kFilterLinear);
    SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    SetStreamSource(0, &mQuadPositions);
    SetStreamSource(1, &mQuadUVs);
    D3DXMATRIX projection;
    // One unit is one pixel of the given screen size, with the origin at the bottom left.
    Windows::D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, screenSize[0], 0.0f, screenSize[1], 0.01f, 100.0f);
    if (!mpBillboardShader)
        mpBillboardShader = D3DShader::FindShader("Billboard");
    // Without its shader a billboard cannot be placed: nothing is drawn.
    if (mpBillboardShader) {
        SetVertexShader(mpBillboardShader);
        BillboardShaderParams params;
        params.mScale = scale;
        params.mPosition = position;
        params.mColor = color;
        params.mpProjection = &projection;
        Ptr<Agent> noAgent;
        mpBillboardShader->Apply(noAgent, params, false);
        ApplyDefaultPixelShader();
        DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 4, 2);
    }
    // Unbound again, so the device does not hold on to the shared quad buffers after the draw.
    SetStreamSource(0, nullptr);
    SetStreamSource(1, nullptr);
}

void RenderDevice::DrawLines() {
    const int32_t count = mLines.mSize;
    if (count == 0)
        return;
    while (mLineVertices.mSize > 0)
        mLineVertices.RemoveElement(mLineVertices.mSize - 1);
    for (int32_t i = 0; i < count; ++i) {
        const Line &line = mLines.mpStorage[i];
        mLineVertices.Push_Back(MakeVertex(line.mStart, ColorToD3DColor(line.mStartColor)));
        mLineVertices.Push_Back(MakeVertex(line.mEnd, ColorToD3DColor(line.mEndColor)));
    }
    // The queue is emptied before drawing, with or without a device, so a line lasts one frame and
    // has to be queued again for the next.
    while (mLines.mSize > 0)
        mLines.RemoveElement(mLines.mSize - 1);

    if (mpDevice) {
        // The queued points are in world space already. The identity goes to the device only;
        // mWorld keeps its value.
        D3DXMATRIX identity;
        Windows::D3DXMatrixIdentity(&identity);
        mpDevice->SetTransform(D3DTS_WORLD, &identity);
    }
    SetAlphaMode(eAlphaMode_AlphaBlend);
    SetRenderState(D3DRS_CLIPPING, 0);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SetRenderState(D3DRS_ZENABLE, 1);
    SetRenderState(D3DRS_ZWRITEENABLE, 1);
    SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The order matters: first the engine shader's record is dropped, then the plain vertex format
    // set below takes its place on the device.
    SetVertexShader(nullptr);
    ApplyDefaultPixelShader();
    SetTexture(0, nullptr);
    SetVertexShaderHandle(kDebugVertexFormat);
    SendDebugVertices(D3DPT_LINELIST, count, mLineVertices.mpStorage);
}

void RenderDevice::DrawWireSphere(const Sphere &sphere, const Color &color, int32_t rings) {
    if (rings < 1)
        return;
    const Vector3 centre(sphere.x, sphere.y, sphere.z);
    const float pi = 3.14159265f;
    const auto point = [&](float theta, float phi) {
        return centre + sphere.radius * Vector3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                                std::sin(theta) * std::sin(phi));
    };
    // Queues its lines for the next DrawLines instead of drawing them. Eight rings take 16 steps
    // each and two lines a step, 256 lines.
    const int32_t steps = 2 * rings;
    for (int32_t i = 0; i < rings; ++i) {
        const float theta1 = pi * static_cast<float>(i) / static_cast<float>(rings);
        const float theta2 = pi * static_cast<float>(i + 1) / static_cast<float>(rings);
        for (int32_t j = 1; j <= steps; ++j) {
            const float phiPrevious = 2.0f * pi * static_cast<float>(j - 1) / static_cast<float>(steps);
            const float phi = 2.0f * pi * static_cast<float>(j) / static_cast<float>(steps);
            // One line follows the ring and the next drops to the ring below. On the first ring
            // all points are the pole, so its ring lines have no length; the last ring's drops end
            // at the opposite pole.
            mLines.Push_Back(Line{point(theta1, phiPrevious), point(theta1, phi), color, color});
            mLines.Push_Back(Line{point(theta1, phi), point(theta2, phi), color, color});
        }
    }
}

void RenderDevice::DrawSolidBox(const Color &color, const Vector3 &min, const Vector3 &max) {
    const D3DCOLOR c = ColorToD3DColor(color);
    // The corners by bits: 1 max x, 2 max y, 4 max z.
    Vector3 corners[8];
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = Vector3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
    // Corner 5, for example, is bits 1 and 4: max x, min y, max z. Each face goes round its four
    // corners and is split along the first-to-third diagonal, so six faces give 12 triangles and
    // 36 vertices.
    static constexpr int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    DebugVertex vertices[36];
    int32_t n = 0;
    for (const auto &face : kFaces)
        for (int32_t corner : {face[0], face[1], face[2], face[0], face[2], face[3]})
            vertices[n++] = MakeVertex(corners[corner], c);
    SendDebugVertices(D3DPT_TRIANGLELIST, 12, vertices);
}

void RenderDevice::DrawWireBox(const Color &color, const Vector3 &min, const Vector3 &max) {
    const D3DCOLOR c = ColorToD3DColor(color);
    // Four strips of three edges cover the box's 12 edges, each drawn once.
    const Vector3 strips[4][4] = {
        {{max.x, max.y, max.z}, {max.x, max.y, min.z}, {min.x, max.y, min.z}, {min.x, max.y, max.z}},
        {{max.x, max.y, min.z}, {max.x, min.y, min.z}, {min.x, min.y, min.z}, {min.x, max.y, min.z}},
        {{max.x, min.y, min.z}, {max.x, min.y, max.z}, {min.x, min.y, max.z}, {min.x, min.y, min.z}},
        {{max.x, min.y, max.z}, {max.x, max.y, max.z}, {min.x, max.y, max.z}, {min.x, min.y, max.z}}};
    for (const auto &strip : strips) {
        const DebugVertex vertices[4] = {MakeVertex(strip[0], c), MakeVertex(strip[1], c), MakeVertex(strip[2], c),
                                         MakeVertex(strip[3], c)};
        SendDebugVertices(D3DPT_LINESTRIP, 3, vertices);
    }
}

void RenderDevice::DrawArrow(const Color &color) {
    const D3DCOLOR c = ColorToD3DColor(color);
    const DebugVertex shaft[2] = {MakeVertex(Vector3(0, 0, 0), c), MakeVertex(Vector3(0, 0, 0.75f), c)};
    SendDebugVertices(D3DPT_LINESTRIP, 1, shaft);
    // The head is a pyramid of four sides without a base, from 0.75 to the tip at 1. The whole
    // arrow is one unit along +z, so the caller's world transform gives its length and direction.
    const float e = 0.075f;
    const Vector3 tip(0, 0, 1), mm(-e, -e, 0.75f), mp(-e, e, 0.75f), pm(e, -e, 0.75f), pp(e, e, 0.75f);
    const Vector3 head[12] = {mm, mp, tip, pm, pp, tip, mp, pp, tip, mm, pm, tip};
    DebugVertex vertices[12];
    for (int32_t i = 0; i < 12; ++i)
        vertices[i] = MakeVertex(head[i], c);
    SendDebugVertices(D3DPT_TRIANGLELIST, 4, vertices);
}

void RenderDevice::DrawDisc(const Color &color, float radius, float startAngle, float endAngle) {
    // The point generator only steps upward, so the angles are put in order first.
    if (startAngle > endAngle)
        std::swap(startAngle, endAngle);
    const D3DCOLOR c = ColorToD3DColor(color);
    DebugVertex vertices[kMaxCirclePoints + 1];
    vertices[0] = MakeVertex(Vector3(0, 0, 0), c);
    const int32_t points = CirclePoints(radius, startAngle, endAngle, c, vertices + 1);
    // The centre is the fan's first vertex, so 33 rim points make 32 triangles.
    SendDebugVertices(D3DPT_TRIANGLEFAN, points - 1, vertices);
}

void RenderDevice::DrawArc(const Color &color, float radius, float startAngle, float endAngle) {
    DebugVertex vertices[kMaxCirclePoints];
    // The angles are taken in the order given: a start past the end yields a single point, and so
    // no line.
    const int32_t points = CirclePoints(radius, startAngle, endAngle, ColorToD3DColor(color), vertices);
    SendDebugVertices(D3DPT_LINESTRIP, points - 1, vertices);
}

void RenderDevice::DrawLine(const Vector3 &start, const Vector3 &end, const Color &startColor, const Color &endColor) {
    const Vector3 d = end - start;
    // Compares the squared length, so lines shorter than 0.001 are dropped. Others are sent at
    // once and not queued in mLines.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 1e-6f)
        return;
    const DebugVertex vertices[2] = {MakeVertex(start, ColorToD3DColor(startColor)),
                                     MakeVertex(end, ColorToD3DColor(endColor))};
    SendDebugVertices(D3DPT_LINELIST, 1, vertices);
}

void RenderDevice::DrawLine(const Vector3 &start, const Vector3 &end, const Color &color) {
    DrawLine(start, end, color, color);
}

void RenderDevice::DrawTriangle(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) {
    const D3DCOLOR c = ColorToD3DColor(color);
    const DebugVertex vertices[3] = {MakeVertex(p0, c), MakeVertex(p1, c), MakeVertex(p2, c)};
    SendDebugVertices(D3DPT_TRIANGLELIST, 1, vertices);
}

void RenderDevice::DrawWireTriangle(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2) {
    const D3DCOLOR c = ColorToD3DColor(color);
    const DebugVertex vertices[4] = {MakeVertex(p0, c), MakeVertex(p1, c), MakeVertex(p2, c), MakeVertex(p0, c)};
    SendDebugVertices(D3DPT_LINESTRIP, 3, vertices);
}

void RenderDevice::DrawQuad(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2,
                            const Vector3 &p3) {
    const D3DCOLOR c = ColorToD3DColor(color);
    // The corners come in strip order, p3 lying opposite p0. The two triangles wind in opposite
    // directions, so both show only with culling off.
    const DebugVertex vertices[6] = {MakeVertex(p0, c), MakeVertex(p1, c), MakeVertex(p2, c),
                                     MakeVertex(p1, c), MakeVertex(p2, c), MakeVertex(p3, c)};
    SendDebugVertices(D3DPT_TRIANGLELIST, 2, vertices);
}

void RenderDevice::DrawWireQuad(const Color &color, const Vector3 &p0, const Vector3 &p1, const Vector3 &p2,
                                const Vector3 &p3) {
    const D3DCOLOR c = ColorToD3DColor(color);
    // The outline swaps p2 and p3 to walk around the edge; in the given order it would cross the
    // middle.
    const DebugVertex vertices[5] = {MakeVertex(p0, c), MakeVertex(p1, c), MakeVertex(p3, c), MakeVertex(p2, c),
                                     MakeVertex(p0, c)};
    SendDebugVertices(D3DPT_LINESTRIP, 4, vertices);
}

void RenderDevice::DrawAxes(const Quaternion &rotation, float alpha) {
    const D3DCOLOR top = ColorByte(alpha) << 24;
    // Each axis with its letter drawn in strokes (half-width 0.125, half-height 0.25) in the plane of
    // the letter, centred at 1.5 times the axis end and turned with the axes.
    struct Axis {
        Vector3 end;
        D3DCOLOR color;
        int32_t strokes;
        float stroke[3][4]; // x0, y0, x1, y1 in letter units
    };
    static constexpr float w = 0.125f, h = 0.25f;
    const Axis axes[3] = {
        {Vector3(1, 0, 0), 0x00FF0000u, 2, {{-w, -h, w, h}, {-w, h, w, -h}, {}}},
        {Vector3(0, 1, 0), 0x0000FF00u, 3, {{-w, h, 0, 0}, {w, h, 0, 0}, {0, 0, 0, -h}}},
        {Vector3(0, 0, 1), 0x000000FFu, 3, {{-w, h, w, h}, {w, h, -w, -h}, {-w, -h, w, -h}}},
    };
    for (const Axis &axis : axes) {
        // The axis colours have an empty top byte, which the alpha fills.
        const D3DCOLOR c = top | axis.color;
        // Room for the axis line and up to three strokes; the X uses two, so six of the eight
        // vertices.
        DebugVertex vertices[2 + 2 * 3];
        vertices[0] = MakeVertex(Vector3(0, 0, 0), c);
        vertices[1] = MakeVertex(axis.end * rotation, c);
        const Vector3 centre = axis.end * 1.5f;
        for (int32_t i = 0; i < axis.strokes; ++i) {
            const float *s = axis.stroke[i];
            // The first stroke of the Y runs from (-0.125, 1.75, 0) to (0, 1.5, 0) before the
            // rotation.
            vertices[2 + 2 * i] = MakeVertex((centre + Vector3(s[0], s[1], 0)) * rotation, c);
            vertices[3 + 2 * i] = MakeVertex((centre + Vector3(s[2], s[3], 0)) * rotation, c);
        }
        SendDebugVertices(D3DPT_LINELIST, 1 + axis.strokes, vertices);
    }
}
