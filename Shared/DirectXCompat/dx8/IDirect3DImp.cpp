#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"

#include <new>

namespace Tovik {

Windows::HRESULT IDirect3DImp::CreateDevice(Windows::UINT, D3DDEVTYPE, Windows::HWND focusWindow,
                                            Windows::DWORD, D3DPRESENT_PARAMETERS *parameters,
                                            IDirect3DDevice8 **device) {
    if (!device || !parameters)
        return Windows::kGenericFailure;
    *device = nullptr;
    Windows::HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    if (!window)
        return Windows::kGenericFailure;
    IDirect3DDeviceImp *created = new (std::nothrow) IDirect3DDeviceImp(window);
    if (!created)
        return Windows::kGenericFailure;
    if (created->Reset(parameters) != 0) {
        created->Release();
        return Windows::kGenericFailure;
    }
    *device = created;
    return 0;
}

} // namespace Tovik

IDirect3D8 *Direct3DCreate8(Windows::UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new (std::nothrow) Tovik::IDirect3DImp;
}
