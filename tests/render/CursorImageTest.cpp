// The game cursor drawn by the render device under the display: a texture of four coloured
// quadrants (red, green on top; magenta, white below) tinted with half green, at the mouse
// position (100, 50) of an 800 x 600 window, 24 pixels square and moved one pixel right and up,
// over a blue frame. The block around it is compared with "cursor_billboard.ppm" beside this test.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <filesystem>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "platform/Cocoa/Display.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "scene/CursorRollover.h"
#include "scene/GameWindowHooks.h"
#include "tests/support/ReferenceImage.h"

namespace {

BasicHWNDImpOBJC *gWindow = nullptr;

class CursorImage : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        gWindow = BasicHWNDImpOBJC::initWith(800, 600, "Cursor");
        ASSERT_NE(gWindow, nullptr);
        RenderDevice::mbWindowed = true;
        // The billboard's vertex program is a file of the game's data.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(SAMPLE_FOLDER);
        const bool created = RenderDevice::CreateDevice(gWindow);
        std::filesystem::current_path(previous);
        ASSERT_TRUE(created);
        device = static_cast<Tovik::IDirect3DDeviceImp *>(RenderDevice::mpDevice);
        GameWindowHooks &window = GameWindowHooks::Get();
        window.clientSize = [](int32_t &width, int32_t &height) {
            Windows::RECT client{};
            if (!gWindow || !Windows::GetClientRect(gWindow, &client))
                return false;
            width = client.right - client.left;
            height = client.bottom - client.top;
            return true;
        };
        window.cursorClientPos = [](int32_t &x, int32_t &y) {
            x = 100;
            y = 50;
            return true;
        };
    }
    void TearDown() override {
        GameWindowHooks::Get() = GameWindowHooks();
        RenderDevice::mbCursorVisible = false;
        RenderDevice::SetTexture(0, nullptr);
        RenderDevice::ReleaseResources();
        RenderDevice::Shutdown();
        CursorRollover::Shutdown();
        if (gWindow) {
            gWindow->close();
            gWindow->release();
        }
        gWindow = nullptr;
    }

    // The client pixels of the block, top row first.
    ReferenceImage Block(int32_t left, int32_t top, int32_t width, int32_t height) {
        EnsureGLContextCurrent(device->Context());
        std::vector<unsigned char> rows(static_cast<size_t>(width) * height * 3);
        const GLint bottom = static_cast<GLint>(device->TargetHeight()) - top - height;
        gGL.ReadPixels(left, bottom, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        return ReferenceImage::FromBottomUpRows(width, height, rows);
    }

    Tovik::IDirect3DDeviceImp *device = nullptr;
    D3DTexture texture;
};

} // namespace

TEST_F(CursorImage, TheCursorSquareHangsFromTheHotSpot) {
    ASSERT_TRUE(texture.Create(8, 8, false, false));
    int32_t pitch = 0;
    uint8_t *texels = texture.Lock(pitch);
    ASSERT_NE(texels, nullptr);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t column = 0; column < 8; ++column) {
            // A single-level texture: the device addresses it in texels.
            const bool top = row < 4, left = column < 4;
            const uint32_t texel = top ? (left ? 0xFFFF0000u : 0xFF00FF00u) : (left ? 0xFFFF00FFu : 0xFFFFFFFFu);
            std::memcpy(texels + row * pitch + column * 4, &texel, 4);
        }
    texture.Unlock();
    ASSERT_EQ(device->TargetWidth(), 800u);

    RenderDevice::mbCursorVisible = true;
    RenderDevice::SetCursorSize(24.0f);
    RenderDevice::SetCursorOffset(1.0f, 1.0f);
    RenderDevice::SetCursorColor(Color(1.0f, 0.5f, 1.0f, 1.0f));
    RenderDevice::SetCursorTexture(Handle<D3DTexture>(&texture, String("cursor.d3dtx"), 0));
    RenderDevice::mClearColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
    RenderDevice::BeginScene();
    RenderDevice::Clear();
    RenderDevice::DrawCursor();
    RenderDevice::EndScene();

    // The square covers columns 101 to 124 and rows 49 to 72, each quadrant of the texture the
    // right way up, tinted with the cursor colour.
    const ReferenceImage block = Block(88, 38, 48, 48);
    const auto pixel = [&](int32_t x, int32_t y) {
        const unsigned char *p = block.At(x - 88, y - 38);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(101, 49), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(pixel(124, 49), (std::vector<int>{0, 128, 0}));
    EXPECT_EQ(pixel(101, 72), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(pixel(124, 72), (std::vector<int>{255, 128, 255}));
    EXPECT_EQ(pixel(100, 60), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(125, 60), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(110, 48), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(110, 73), (std::vector<int>{0, 0, 255}));
    EXPECT_TRUE(MatchesReferenceImage(block, TEST_SOURCE_FOLDER, "cursor_billboard"));
    RenderDevice::mhCursorTexture.ClearHandle();
}
