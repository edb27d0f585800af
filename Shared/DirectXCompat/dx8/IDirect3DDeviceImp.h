#pragma once
// The Direct3D 8 device over the game window's OpenGL context: reset presents the game window at the
// back-buffer size, Clear clears the context and Present shows the frame. Headless every call
// succeeds without drawing.
#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "Shared/Elements/IUnknownImp.h"

namespace Tovik {

class IDirect3DDeviceImp : public IUnknownImp {
public:
    explicit IDirect3DDeviceImp(Windows::HWND window);

    // A back-buffer size of 0 takes the window's client size. kGenericFailure when the window is gone
    // or cannot present the size.
    Windows::HRESULT Reset(D3DPRESENT_PARAMETERS *parameters);
    // The device is never lost here: 0.
    Windows::HRESULT TestCooperativeLevel();
    Windows::HRESULT BeginScene();
    Windows::HRESULT EndScene();
    // Clears the whole target (the rectangles are not used) to the colour, and the depth buffer.
    Windows::HRESULT Clear(Windows::DWORD count, const D3DRECT *rects, Windows::DWORD flags, D3DCOLOR color,
                           float z, Windows::DWORD stencil);
    Windows::HRESULT Present(const Windows::RECT *source, const Windows::RECT *destination,
                             Windows::HWND overrideWindow, const void *dirtyRegion);

private:
    Windows::HWND mWindow;
};

} // namespace Tovik

using IDirect3DDevice8 = Tovik::IDirect3DDeviceImp;
