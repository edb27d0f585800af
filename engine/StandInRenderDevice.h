#pragma once
// The render device until the renderer takes its place: the Direct3D device of the game window,
// windowed at the window's client size, cleared to black and presented every frame.
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"

class StandInRenderDevice {
public:
    // Creates the Direct3D object and the device for the game window; false when either fails.
    static bool CreateDevice();
    static void BeginScene();
    static void Clear();
    static void EndScene();
    // Presents the frame, unless a skip is pending: then one pending skip is used up instead.
    static void Present();
    // The next present is skipped (a camera cut whose frame must not show).
    static void SkipNextPresent() { ++sPresentSkips; }
    // Releases the device and the Direct3D object.
    static void Shutdown();
    static bool IsWindowed() { return true; }

    static IDirect3DDevice8 *GetDevice() { return spDevice; }

private:
    static inline constinit IDirect3D8 *spDirect3D = nullptr;
    static inline constinit IDirect3DDevice8 *spDevice = nullptr;
    static inline constinit int32_t sPresentSkips = 0;
};
