#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

#include "Shared/WindowsCompat/WinWindows.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"

namespace Tovik {
namespace {

// The window object while it is still the game window; null once it is gone.
BasicHWNDImpOBJC *LiveWindow(Windows::HWND window) {
    BasicHWNDImpOBJC *game = GetGameWindowObject();
    return game && window == game ? game : nullptr;
}

} // namespace

IDirect3DDeviceImp::IDirect3DDeviceImp(Windows::HWND window) : mWindow(window) {}

Windows::HRESULT IDirect3DDeviceImp::Reset(D3DPRESENT_PARAMETERS *parameters) {
    BasicHWNDImpOBJC *window = LiveWindow(mWindow);
    if (!window || !parameters)
        return Windows::kGenericFailure;
    Windows::RECT client{};
    Windows::GetClientRect(window, &client);
    if (!parameters->BackBufferWidth)
        parameters->BackBufferWidth = static_cast<Windows::UINT>(client.right - client.left);
    if (!parameters->BackBufferHeight)
        parameters->BackBufferHeight = static_cast<Windows::UINT>(client.bottom - client.top);
    ScreenState state;
    state.mFullscreen = false;
    state.mWide = static_cast<int32_t>(parameters->BackBufferWidth);
    state.mHigh = static_cast<int32_t>(parameters->BackBufferHeight);
    return window->resetToState(state) ? 0 : Windows::kGenericFailure;
}

Windows::HRESULT IDirect3DDeviceImp::TestCooperativeLevel() {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::BeginScene() {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::EndScene() {
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::Clear(Windows::DWORD, const D3DRECT *, Windows::DWORD flags,
                                           D3DCOLOR color, float z, Windows::DWORD) {
    BasicHWNDImpOBJC *window = LiveWindow(mWindow);
    if (!window || !window->context || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)))
        return 0;
    const auto channel = [color](int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; };
    if (flags & D3DCLEAR_TARGET)
        window->context->Clear(channel(16), channel(8), channel(0), channel(24),
                               (flags & D3DCLEAR_ZBUFFER) != 0, z);
    return 0;
}

Windows::HRESULT IDirect3DDeviceImp::Present(const Windows::RECT *, const Windows::RECT *, Windows::HWND,
                                             const void *) {
    if (BasicHWNDImpOBJC *window = LiveWindow(mWindow))
        window->present();
    return 0;
}

} // namespace Tovik
