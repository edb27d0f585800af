#pragma once
// The Direct3D 8 object: it makes the device of the game window.
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

namespace Tovik {

class IDirect3DImp : public IUnknownImp {
public:
    // Makes a device for the focus window (or the parameters' device window) and resets it with the
    // parameters; the caller holds the device's one reference. kGenericFailure without a window or
    // when the reset fails.
    Windows::HRESULT CreateDevice(Windows::UINT adapter, D3DDEVTYPE deviceType, Windows::HWND focusWindow,
                                  Windows::DWORD behaviorFlags, D3DPRESENT_PARAMETERS *parameters,
                                  IDirect3DDevice8 **device);
};

} // namespace Tovik

using IDirect3D8 = Tovik::IDirect3DImp;

// The caller holds the object's one reference; null for another SDK version.
IDirect3D8 *Direct3DCreate8(Windows::UINT sdkVersion);
