/*
 * Answers a program's questions about displays, modes, formats and capabilities, and creates the
 * device. Adapter numbers index the display list read once at construction, and modes are cached
 * for one adapter at a time. Questions that depend on the graphics card are put to OpenGL, through
 * a context that is already current or a short-lived offscreen one, after which the earlier
 * context is made current again. CreateDevice joins these paths: it gathers the capabilities,
 * hands them to the new device, then resets it with the caller's parameters.
 */
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/OpenGLContext.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Tovik {
namespace {

constinit LogChannel gIDirect3DImpLog("code", "IDirect3DImp", 4);

// Supplies fixed answers for the whole record. GetAdapterIdentifier then overwrites the
// description, so this text remains only when no renderer name could be read.
D3DADAPTER_IDENTIFIER8 IdentifierTemplate() {
    D3DADAPTER_IDENTIFIER8 identifier{};
    std::strcpy(identifier.Driver, "Tovik Default");
    std::strcpy(identifier.Description, "Builtin adapter");
    identifier.DriverVersionLowPart = 1;
    identifier.DriverVersionHighPart = 0;
    identifier.VendorId = 1;
    identifier.DeviceId = 1;
    identifier.SubSysId = 1;
    identifier.Revision = 1;
    identifier.WHQLLevel = 1;
    return identifier;
}

// A pixel format for the display can be made whenever the display is there.
bool CanMakePixelFormat(uint32_t display) {
    return display != 0 && Cocoa::Display::Available();
}

} // namespace

// Shared by all instances and holds the answer to the latest cube texture query in
// CheckDeviceFormat. It stays false until such a query succeeds.
bool IDirect3DImp::CubeMapsAvailable = false;

IDirect3DImp::IDirect3DImp() {
    // At most 256 displays are asked for. A negative count becomes zero, so the loops and casts
    // that use mDisplayCount can rely on it not being negative.
    const int32_t count = Cocoa::Display::ActiveDisplays(mDisplays, 256);
    mDisplayCount = count < 0 ? 0 : count;
}

IDirect3DImp::~IDirect3DImp() = default;

Windows::HRESULT IDirect3DImp::QueryInterface(Windows::REFIID iid, void **object) {
    return IUnknownImp::QueryInterface(iid, object);
}

Windows::ULONG IDirect3DImp::AddRef() {
    return IUnknownImp::AddRef();
}

Windows::ULONG IDirect3DImp::Release() {
    return IUnknownImp::Release();
}

// Reports success without registering anything.
Windows::HRESULT IDirect3DImp::RegisterSoftwareDevice(void *) {
    return 0;
}

Windows::UINT IDirect3DImp::GetAdapterCount() {
    return static_cast<Windows::UINT>(mDisplayCount);
}

// The search starts at 1 because adapter 0 is also the answer for a display that is not in the
// list.
Windows::UINT IDirect3DImp::AdapterForDisplay(uint32_t display) const {
    for (int32_t i = 1; i < mDisplayCount; ++i)
        if (mDisplays[i] == display)
            return static_cast<Windows::UINT>(i);
    return 0;
}

// An adapter number past the list falls back to the first display: with two displays, adapter 5
// gives mDisplays[0]. With no displays the answer is 0, which CanMakePixelFormat refuses.
uint32_t IDirect3DImp::DisplayForAdapter(Windows::UINT adapter) const {
    if (mDisplayCount == 0)
        return 0;
    return adapter < static_cast<Windows::UINT>(mDisplayCount) ? mDisplays[adapter] : mDisplays[0];
}

// Once a device has been made, a context that is already current is borrowed and nothing is
// created. Otherwise an offscreen context is made current. Both failures return before the current
// context changes, so callers call EndInfoContext only after success.
bool IDirect3DImp::MakeInfoContext(uint32_t display, InfoContext &info) {
    info.saved = GetCurrentGLContext();
    if (mMadeDevice && !info.saved.IsNull()) {
        info.borrowed = true;
        return true;
    }
    if (!CanMakePixelFormat(display))
        return false;
    info.context = Cocoa::OpenGLContext::CreateOffscreen();
    if (!info.context)
        return false;
    MakeGLContextCurrent(GLContextRef(info.context.get()));
    CheckGLError("post-MakeInfoContext", __FILE__, __LINE__);
    return true;
}

void IDirect3DImp::EndInfoContext(InfoContext &info) {
    // The saved context is made current before the temporary one is destroyed, so the one being
    // destroyed is not left in use. For a borrowed context the reset has nothing to free.
    EnsureGLContextCurrent(info.saved);
    info.context.reset();
}

// The buffer keeps its earlier text when there is no context or no name. The name is copied while
// the context still exists. strncpy leaves no terminator when the name fills the buffer, so the
// caller has to end the text itself.
void IDirect3DImp::GetRendererName(uint32_t display, char *buffer, size_t length) {
    InfoContext info;
    if (!MakeInfoContext(display, info))
        return;
    const char *renderer = reinterpret_cast<const char *>(gGL.GetString(GL_RENDERER));
    if (renderer)
        std::strncpy(buffer, renderer, length);
    EndInfoContext(info);
}

Windows::HRESULT IDirect3DImp::GetAdapterIdentifier(Windows::UINT adapter, Windows::DWORD,
                                                    D3DADAPTER_IDENTIFIER8 *identifier) {
    if (!identifier)
        return Windows::kGenericFailure;
    *identifier = IdentifierTemplate();
    GetRendererName(DisplayForAdapter(adapter), identifier->Description, sizeof(identifier->Description));
    // The name fills the field at most; the record's text always ends within it.
    identifier->Description[sizeof(identifier->Description) - 1] = '\0';
    return 0;
}

// The mode is written even when the depth is refused, with its size kept and Format left at 0. For
// example, 24 bits per pixel returns a failure and a format of 0, while 16 gives D3DFMT_X1R5G5B5.
Windows::HRESULT IDirect3DImp::ConvertDisplayMode(int32_t width, int32_t height, int32_t refreshRate,
                                                  int32_t bitsPerPixel, D3DDISPLAYMODE *displayMode) {
    D3DDISPLAYMODE mode{static_cast<Windows::UINT>(width), static_cast<Windows::UINT>(height),
                        static_cast<Windows::UINT>(refreshRate), 0};
    Windows::HRESULT result = 0;
    switch (bitsPerPixel) {
    case 32:
        mode.Format = D3DFMT_X8R8G8B8;
        break;
    case 16:
        mode.Format = D3DFMT_X1R5G5B5;
        break;
    case 8:
        mode.Format = D3DFMT_A8;
        break;
    default:
        result = Windows::kGenericFailure;
        break;
    }
    if (displayMode)
        *displayMode = mode;
    return result;
}

// The list is read again only when the adapter changes. A failed read is cached too, as an empty
// list, so asking again for the same adapter still gives 0.
Windows::UINT IDirect3DImp::GetAdapterModeCount(Windows::UINT adapter) {
    if (mCachedAdapter >= 0 && static_cast<Windows::UINT>(mCachedAdapter) == adapter)
        return static_cast<Windows::UINT>(mModes.size());
    mModes.clear();
    std::vector<Cocoa::Display::Mode> modes;
    if (Cocoa::Display::AvailableModes(DisplayForAdapter(adapter), modes))
        for (const Cocoa::Display::Mode &mode : modes)
            mModes.push_back({mode.width, mode.height, mode.refreshRate, mode.bitsPerPixel});
    // A number too large for the signed field is stored as -1, which the test above never matches,
    // so such an adapter is read afresh on each call.
    mCachedAdapter = adapter > static_cast<Windows::UINT>(INT32_MAX) ? -1 : static_cast<int32_t>(adapter);
    return static_cast<Windows::UINT>(mModes.size());
}

Windows::HRESULT IDirect3DImp::EnumAdapterModes(Windows::UINT adapter, Windows::UINT mode,
                                                D3DDISPLAYMODE *displayMode) {
    // Called for its effect on mModes: without it, the index below could pick from another
    // adapter's list or from one not yet read.
    GetAdapterModeCount(adapter);
    // A mode number beyond the list is refused rather than read past its end.
    if (mode >= mModes.size())
        return Windows::kGenericFailure;
    const CachedMode &entry = mModes[mode];
    return ConvertDisplayMode(entry.width, entry.height, entry.refreshRate, entry.bitsPerPixel, displayMode);
}

Windows::HRESULT IDirect3DImp::GetAdapterDisplayMode(Windows::UINT adapter, D3DDISPLAYMODE *displayMode) {
    Cocoa::Display::Mode mode;
    // Without a current mode, the zero depth takes the default branch of ConvertDisplayMode, so
    // the caller gets a zeroed mode and a failure.
    if (!Cocoa::Display::CurrentMode(DisplayForAdapter(adapter), mode))
        return ConvertDisplayMode(0, 0, 0, 0, displayMode);
    return ConvertDisplayMode(mode.width, mode.height, mode.refreshRate, mode.bitsPerPixel, displayMode);
}

Windows::HRESULT IDirect3DImp::CheckDeviceType(Windows::UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT backBufferFormat,
                                               Windows::BOOL) {
    // Only the back buffer format decides. The two accepted are those that ConvertDisplayMode
    // gives for 32 and 16 bits.
    return backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_X1R5G5B5 ? 0
                                                                                       : Windows::kGenericFailure;
}

// Texture formats are checked against a fixed list, and surfaces by usage. Only cube textures need
// a preference or the graphics card, and each such query also updates CubeMapsAvailable.
Windows::HRESULT IDirect3DImp::CheckDeviceFormat(Windows::UINT adapter, D3DDEVTYPE, D3DFORMAT, Windows::DWORD usage,
                                                 D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    switch (resourceType) {
    case D3DRTYPE_TEXTURE:
        switch (checkFormat) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X8L8V8U8:
            return 0;
        default:
            return Windows::kGenericFailure;
        }
    case D3DRTYPE_SURFACE:
        // The format matters only when the usage is exactly D3DUSAGE_DEPTHSTENCIL, and then it
        // must be D3DFMT_D24S8. With other usage values every surface format passes.
        return usage == D3DUSAGE_DEPTHSTENCIL && checkFormat != D3DFMT_D24S8 ? Windows::kGenericFailure : 0;
    case D3DRTYPE_CUBETEXTURE: {
        // -1 means no preference is set. 0 forces cube maps off and other values force them on, in
        // both cases without needing a context.
        int32_t forced = -1;
        PlistPrefs::Get().GetInt("debug", "CubeMapTextures", &forced, -1, true);
        if (forced != -1) {
            gIDirect3DImpLog.Info("Cube maps forced to %s", forced ? "available" : "no good");
            CubeMapsAvailable = forced != 0;
            return CubeMapsAvailable ? 0 : Windows::kGenericFailure;
        }
        InfoContext info;
        if (!MakeInfoContext(DisplayForAdapter(adapter), info)) {
            CubeMapsAvailable = false;
            return Windows::kGenericFailure;
        }
        // A proxy target allocates no texture; it only tests whether a 512 by 512 cube face would
        // be accepted. OpenGL reports a width of 0 when it would not.
        gGL.TexImage2D(GL_PROXY_TEXTURE_CUBE_MAP, 0, GL_RGBA, 512, 512, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                       nullptr);
        // Clears an error the probe may have raised, for example on an unknown target, so that
        // later checks do not pick it up.
        gGL.GetError();
        // Starts at 0 because a query that fails leaves the variable unchanged, and that must
        // count as unavailable.
        GLint width = 0;
        gGL.GetTexLevelParameteriv(GL_PROXY_TEXTURE_CUBE_MAP, 0, GL_TEXTURE_WIDTH, &width);
        CubeMapsAvailable = width >= 1;
        gIDirect3DImpLog.Info("Cube maps are %s", CubeMapsAvailable ? "available" : "no good");
        EndInfoContext(info);
        return CubeMapsAvailable ? 0 : Windows::kGenericFailure;
    }
    default:
        return Windows::kGenericFailure;
    }
}

Windows::HRESULT IDirect3DImp::CheckDeviceMultiSampleType(Windows::UINT, D3DDEVTYPE, D3DFORMAT, Windows::BOOL,
                                                          Windows::UINT) {
    return 0;
}

Windows::HRESULT IDirect3DImp::CheckDepthStencilMatch(Windows::UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) {
    return 0;
}

// The fixed figures are written before a context is tried, so a failure to create one still leaves
// a defined record, with no texture units or clip planes. What depends on the card is added
// afterwards.
Windows::HRESULT IDirect3DImp::GetDeviceCaps(Windows::UINT adapter, D3DDEVTYPE, D3DCAPS8 *caps) {
    if (!caps)
        return Windows::kGenericFailure;
    *caps = D3DCAPS8{};
    const uint32_t display = DisplayForAdapter(adapter);
    const bool canMake = CanMakePixelFormat(display);
    caps->DeviceType = canMake ? D3DDEVTYPE_HAL : D3DDEVTYPE_SW;
    caps->AdapterOrdinal = adapter;
    if (canMake)
        caps->Caps2 = 0x80000;
    caps->DevCaps = 0x4000 | 0x10000;
    caps->PrimitiveMiscCaps = 0x20;
    caps->RasterCaps = 0x200000;
    caps->SrcBlendCaps = 0x12;
    caps->DestBlendCaps = 0x22;
    caps->ShadeCaps = 0x8;
    caps->TextureCaps = 0x4027;
    caps->TextureFilterCaps = 0x30000;
    caps->LineCaps = 0x2;
    caps->VertexProcessingCaps = 0x10;
    caps->MaxActiveLights = 8;
    std::unique_ptr<Cocoa::OpenGLContext> context = canMake ? Cocoa::OpenGLContext::CreateOffscreen() : nullptr;
    if (!context)
        return Windows::kGenericFailure;
    caps->DevCaps |= 0x100000;
    {
        // This scope closes before context.reset(), so the restorer finishes while the offscreen
        // context still exists.
        GLContextRestorer restore;
        const GLContextRef ref(context.get());
        MakeGLContextCurrent(ref);
        CardSettings settings;
        settings.Load(ref);
        if (settings.Supports("GL_ARB_texture_env_dot3"))
            caps->TextureOpCaps |= 0x800000;
        if (settings.Supports("GL_EXT_texture_env_add"))
            caps->TextureOpCaps |= 0x40;
        GLint units = 0, planes = 0;
        gGL.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        gGL.GetIntegerv(GL_MAX_CLIP_PLANES, &planes);
        // A card reporting 16 units is presented as 8. A query that sets nothing leaves the
        // initial 0.
        caps->MaxSimultaneousTextures = static_cast<Windows::DWORD>(std::clamp(units, 0, 8));
        // INT32_MIN marks an unset preference, which leaves 0 usable as a real setting. A set
        // value replaces the clamped count, so 2 limits an 8-unit card to 2.
        int32_t preferred = INT32_MIN;
        PlistPrefs::Get().GetInt("debug", "MaxSimultaneousTextures", &preferred, INT32_MIN, true);
        if (preferred != INT32_MIN)
            caps->MaxSimultaneousTextures = static_cast<Windows::DWORD>(preferred);
        gIDirect3DImpLog.Info("MaxSimultaneousTextures:%d", static_cast<int>(caps->MaxSimultaneousTextures));
        caps->MaxUserClipPlanes = static_cast<Windows::DWORD>(planes < 0 ? 0 : planes);
        caps->VertexShaderVersion = 0xFFFE0101;
        caps->PixelShaderVersion = 0xFFFF0200;
    }
    context.reset();
    return 0;
}

void *IDirect3DImp::GetAdapterMonitor(Windows::UINT) {
    return nullptr;
}

Windows::HRESULT IDirect3DImp::CreateDevice(Windows::UINT adapter, D3DDEVTYPE deviceType, Windows::HWND focusWindow,
                                            Windows::DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters,
                                            IDirect3DDevice8 **device) {
    if (!device || !parameters)
        return Windows::kGenericFailure;
    IDirect3DDeviceImp *created = new (std::nothrow) IDirect3DDeviceImp;
    if (!created)
        return Windows::kGenericFailure;
    // From here on, MakeInfoContext may borrow the current context instead of creating one.
    mMadeDevice = true;
    // One missing dimension replaces both: 800 by 0 with a 640 by 480 window becomes 640 by 480.
    // The result goes into the caller's structure, where Reset and the caller see it. Clamping at
    // 0 keeps a negative extent from becoming a huge unsigned size.
    if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
        Windows::RECT frame{};
        Windows::GetWindowRect(focusWindow, &frame);
        parameters->BackBufferWidth = static_cast<Windows::UINT>(std::max<Windows::LONG>(frame.right - frame.left, 0));
        parameters->BackBufferHeight = static_cast<Windows::UINT>(std::max<Windows::LONG>(frame.bottom - frame.top, 0));
    }
    D3DCAPS8 caps;
    GetDeviceCaps(adapter, deviceType, &caps);
    // The device receives its window, display and capabilities before Reset is called with the
    // completed size.
    created->SetCreation(focusWindow, behaviorFlags, DisplayForAdapter(adapter), caps);
    created->Reset(parameters);
    *device = created;
    return 0;
}

} // namespace Tovik

// The version argument is ignored, and the result is null when memory runs out.
IDirect3D8 *Direct3DCreate8(Windows::UINT) {
    return new (std::nothrow) Tovik::IDirect3DImp;
}
