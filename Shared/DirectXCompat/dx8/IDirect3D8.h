/*
 * Declares, as pure virtual methods, the object that answers questions about display adapters and
 * creates devices. Callers reach an implementation through its table of virtual methods, so
 * adding, removing or moving a declaration shifts the slots of those after it.
 */
#pragma once
// The Direct3D 8 object interface, in its published method order.
#include "Shared/DirectXCompat/dx8/IDirect3DDevice8.h"

namespace Windows {

struct IDirect3D8 : IUnknown {
    virtual HRESULT RegisterSoftwareDevice(void *initialize) = 0;
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8 *identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE *displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *displayMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSampleType) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8 *caps) = 0;
    virtual void *GetAdapterMonitor(UINT adapter) = 0;
    // The new device comes back through the last parameter; the returned value only tells success
    // or failure.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS *parameters, IDirect3DDevice8 **device) = 0;

protected:
    // Protected and not virtual, so no one can delete an object through this interface; its
    // lifetime is ended by Release, inherited from IUnknown.
    ~IDirect3D8() = default;
};

} // namespace Windows
