#pragma once
// Resets a Direct3D device as the tests use it: a 64 x 64 windowed back buffer and no window, so
// drawing and resource calls work without a display.
#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"

inline Windows::HRESULT ResetWindowless(Tovik::IDirect3DDeviceImp &device) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = 1;
    return device.Reset(&parameters);
}
