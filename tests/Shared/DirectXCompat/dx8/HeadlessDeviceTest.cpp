// Without a display the device is made all the same and every call succeeds without drawing.
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "platform/GameShell/BasicHWNDImpOBJC.h"
#include "tests/platform/Cocoa/NoDisplay.h"

#include <gtest/gtest.h>

// Hides the display for the whole test, then takes a device from creation to release and checks
// that its calls report success (0) although no GL context exists. Adapter 0 is accepted even with
// an adapter count of 0, and the capabilities name the software device type although a HAL device
// was asked for.
TEST(HeadlessDevice, IsMadeAndDrawsNothing) {
    NoDisplay headless;
    BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(320, 200, "Headless");
    ASSERT_NE(window, nullptr);
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_EQ(d3d->GetAdapterCount(), 0u);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = 1;
    IDirect3DDevice8 *device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
              0);
    // The parameters gave no back-buffer size, so creation has written the window's width of 320
    // into them.
    EXPECT_EQ(parameters.BackBufferWidth, 320u);
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_SW);
    EXPECT_EQ(window->context, nullptr);
    EXPECT_TRUE(GetMainGLContext().IsNull());
    EXPECT_EQ(device->BeginScene(), 0);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), 0);
    EXPECT_EQ(device->SetViewport(nullptr), 0);
    EXPECT_EQ(device->EndScene(), 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), 0);
    device->Release();
    d3d->Release();
    window->close();
    window->release();
}
