#pragma once
// The Direct3D 8 object: the active displays are its adapters; it lists their modes, answers
// capability and format questions from a small GL context on the display, and creates the device.
#include "Shared/DirectXCompat/dx8/IDirect3D8.h"
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

#include <memory>
#include <vector>

namespace Cocoa {
class OpenGLContext;
}

namespace Tovik {

class IDirect3DImp : public Windows::IDirect3D8, public IUnknownImp {
public:
    IDirect3DImp();
    ~IDirect3DImp() override;

    Windows::HRESULT QueryInterface(Windows::REFIID iid, void **object) override;
    Windows::ULONG AddRef() override;
    // Always 0; the last release destroys the object.
    Windows::ULONG Release() override;

    Windows::HRESULT RegisterSoftwareDevice(void *initialize) override;
    Windows::UINT GetAdapterCount() override;
    Windows::HRESULT GetAdapterIdentifier(Windows::UINT adapter, Windows::DWORD flags,
                                          D3DADAPTER_IDENTIFIER8 *identifier) override;
    Windows::UINT GetAdapterModeCount(Windows::UINT adapter) override;
    Windows::HRESULT EnumAdapterModes(Windows::UINT adapter, Windows::UINT mode, D3DDISPLAYMODE *displayMode) override;
    Windows::HRESULT GetAdapterDisplayMode(Windows::UINT adapter, D3DDISPLAYMODE *displayMode) override;
    Windows::HRESULT CheckDeviceType(Windows::UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                     D3DFORMAT backBufferFormat, Windows::BOOL windowed) override;
    Windows::HRESULT CheckDeviceFormat(Windows::UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                       Windows::DWORD usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    Windows::HRESULT CheckDeviceMultiSampleType(Windows::UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                                Windows::BOOL windowed,
                                                Windows::D3DMULTISAMPLE_TYPE multiSampleType) override;
    Windows::HRESULT CheckDepthStencilMatch(Windows::UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                            D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    Windows::HRESULT GetDeviceCaps(Windows::UINT adapter, D3DDEVTYPE type, D3DCAPS8 *caps) override;
    void *GetAdapterMonitor(Windows::UINT adapter) override;
    // Makes a device for the focus window and resets it with the parameters (a back buffer of no
    // size takes the window's); the caller holds the device's one reference.
    Windows::HRESULT CreateDevice(Windows::UINT adapter, D3DDEVTYPE deviceType, Windows::HWND focusWindow,
                                  Windows::DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters,
                                  IDirect3DDevice8 **device) override;

    // A mode of the display services as a Direct3D mode: 32, 16 and 8 bits per pixel are
    // X8R8G8B8, X1R5G5B5 and A8; any other depth gives format 0 and -2020.
    static Windows::HRESULT ConvertDisplayMode(int32_t width, int32_t height, int32_t refreshRate,
                                               int32_t bitsPerPixel, D3DDISPLAYMODE *displayMode);

    // Set by every cube-texture format check: whether cube textures can be made.
    static bool CubeMapsAvailable;

    // The adapter that stands for the display: its index in the listed displays; 0 for the first
    // display, one not listed, or none listed.
    Windows::UINT AdapterForDisplay(uint32_t display) const;

private:
    struct InfoContext {
        std::unique_ptr<Cocoa::OpenGLContext> context;
        GLContextRef saved;
        bool borrowed = false;
    };
    // A GL context on the display for questions; false when none can be made.
    bool MakeInfoContext(uint32_t display, InfoContext &info);
    void EndInfoContext(InfoContext &info);
    void GetRendererName(uint32_t display, char *buffer, size_t length);
    uint32_t DisplayForAdapter(Windows::UINT adapter) const;

    uint32_t mDisplays[256] = {};
    int32_t mDisplayCount = 0;
    int32_t mCachedAdapter = -1;
    struct CachedMode {
        int32_t width, height, refreshRate, bitsPerPixel;
    };
    std::vector<CachedMode> mModes;
    // Whether a device was made through this object (the device itself may be gone).
    bool mMadeDevice = false;
};

} // namespace Tovik

using IDirect3D8 = Windows::IDirect3D8;

// The caller holds the object's one reference; the SDK version is not checked.
IDirect3D8 *Direct3DCreate8(Windows::UINT sdkVersion);
