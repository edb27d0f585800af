#pragma once
// The Direct3D 8 value types that device creation, reset, clearing and presentation take.
#include "Shared/WindowsCompat/WinTypes.h"

using D3DCOLOR = Windows::DWORD;
using D3DFORMAT = Windows::UINT;
using D3DDEVTYPE = Windows::UINT;

constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;

constexpr Windows::DWORD D3DCLEAR_TARGET = 1;
constexpr Windows::DWORD D3DCLEAR_ZBUFFER = 2;
constexpr Windows::DWORD D3DCLEAR_STENCIL = 4;

constexpr Windows::DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr Windows::DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;

constexpr Windows::UINT D3D_SDK_VERSION = 220;

struct D3DRECT {
    Windows::LONG x1;
    Windows::LONG y1;
    Windows::LONG x2;
    Windows::LONG y2;
};

struct D3DPRESENT_PARAMETERS {
    Windows::UINT BackBufferWidth;
    Windows::UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    Windows::UINT BackBufferCount;
    Windows::UINT MultiSampleType;
    Windows::UINT SwapEffect;
    Windows::HWND hDeviceWindow;
    Windows::BOOL Windowed;
    Windows::BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    Windows::DWORD Flags;
    Windows::UINT FullScreen_RefreshRateInHz;
    Windows::UINT FullScreen_PresentationInterval;
};
