/*
 * Manages one Direct3D object and its device, which the frame calls use between CreateDevice and
 * Shutdown. Without a device those calls do nothing.
 */
#include "engine/StandInRenderDevice.h"

#include "engine/GameWindow.h"

bool StandInRenderDevice::CreateDevice() {
    // Releases an earlier device first, so calling this again replaces it.
    Shutdown();
    if (!gpGameWindow || !gpGameWindow->m_hWnd)
        return false;
    spDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!spDirect3D)
        return false;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = Windows::TRUE;
    parameters.hDeviceWindow = gpGameWindow->m_hWnd;
    parameters.EnableAutoDepthStencil = Windows::TRUE;
    if (spDirect3D->CreateDevice(0, D3DDEVTYPE_HAL, gpGameWindow->m_hWnd, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &parameters, &spDevice) != 0) {
        Shutdown();
        return false;
    }
    return true;
}

void StandInRenderDevice::BeginScene() {
    if (spDevice)
        spDevice->BeginScene();
}

void StandInRenderDevice::Clear() {
    // Fills the target with opaque black and sets the depth to 1.0, the farthest value.
    if (spDevice)
        spDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
}

void StandInRenderDevice::EndScene() {
    if (spDevice)
        spDevice->EndScene();
}

void StandInRenderDevice::Present() {
    // Skips add up: two requests drop the next two presents, and they are used up even without a
    // device.
    if (sPresentSkips > 0) {
        --sPresentSkips;
        return;
    }
    if (spDevice)
        spDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// The device goes before the object that created it. Nulling both pointers makes repeated calls
// harmless, which CreateDevice relies on.
void StandInRenderDevice::Shutdown() {
    if (spDevice)
        spDevice->Release();
    spDevice = nullptr;
    if (spDirect3D)
        spDirect3D->Release();
    spDirect3D = nullptr;
}
