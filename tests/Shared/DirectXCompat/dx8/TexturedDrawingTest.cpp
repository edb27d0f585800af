// Textures drawn under the display: pixels read back from the window after a textured quad, a
// render texture's own drawing and the back buffer's pixels shown through the device.
#include "Shared/DirectXCompat/dx8/ID3DXRenderTextureImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurfaceImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Display.h"
#include "tests/support/GLTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// Fixture with a real 128 x 64 window and a device drawing into it. The tests draw through the
// device and compare colours read back from GL.
class TexturedDrawing : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs.
    // The members therefore start as null and are checked one by one before they are released.
    void SetUp() override {
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        window = BasicHWNDImpOBJC::initWith(128, 64, "Textured Drawing");
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = 1;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        IDirect3DDevice8 *created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &created),
                  0);
        device = static_cast<Tovik::IDirect3DDeviceImp *>(created);
        // Drawing and reading back both need the window's GL context, so a window without one ends
        // the test here.
        ASSERT_NE(window->context, nullptr);
    }
    // Goes backwards through SetUp: the device was made by d3d for the window, so it goes first
    // and the window last.
    void TearDown() override {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window) {
            window->close();
            window->release();
        }
    }

    // A quad over the whole target in pixel coordinates, texture coordinates 0..1 with v downwards.
    void DrawQuad() {
        // The device's state is synchronised before the matrices are loaded, so the ones set here
        // are in force when the quad is drawn.
        device->SyncGLState(false, false);
        gGL.MatrixMode(GL_PROJECTION);
        gGL.LoadIdentity();
        // Passing the height as the bottom and 0 as the top makes y run downwards, as on a
        // Direct3D screen. On a 128 x 64 target (0, 0) is the upper left corner and (128, 64) the
        // lower right one.
        gGL.Ortho(0.0, device->TargetWidth(), device->TargetHeight(), 0.0, -1.0, 1.0);
        gGL.MatrixMode(GL_MODELVIEW);
        gGL.LoadIdentity();
        const float w = static_cast<float>(device->TargetWidth()), h = static_cast<float>(device->TargetHeight());
        gGL.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        gGL.Begin(GL_QUADS);
        // The corners go from upper left down, across and up again. Texture coordinate v is 0 at
        // the upper edge, so the texture's first row is drawn at the top.
        gGL.TexCoord2f(0.0f, 0.0f);
        gGL.Vertex3f(0.0f, 0.0f, 0.0f);
        gGL.TexCoord2f(0.0f, 1.0f);
        gGL.Vertex3f(0.0f, h, 0.0f);
        gGL.TexCoord2f(1.0f, 1.0f);
        gGL.Vertex3f(w, h, 0.0f);
        gGL.TexCoord2f(1.0f, 0.0f);
        gGL.Vertex3f(w, 0.0f, 0.0f);
        gGL.End();
    }

    // The window's pixel at (x, y), y from the top, as 0xRRGGBB.
    uint32_t WindowPixel(int32_t x, int32_t y) {
        // A test may have left another context current, such as that of a render texture, and
        // glReadPixels reads from whichever is current.
        EnsureGLContextCurrent(device->Context());
        unsigned char rgb[3] = {};
        // GL counts rows from the bottom, so the row is turned round: with a height of 64, y = 5
        // reads row 64 - 1 - 5 = 58.
        gGL.ReadPixels(x, static_cast<GLint>(device->TargetHeight()) - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        // The bytes arrive as red, green, blue: 0x33, 0x66, 0xCC become 0x3366CC.
        return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }

    // Switches off depth test and culling (1 is D3DCULL_NONE), so neither can swallow the quad.
    // The target is cleared to black, a colour the tests don't expect, so a pixel that was not
    // drawn shows up as a failure.
    void Prepare() {
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    }

    BasicHWNDImpOBJC *window = nullptr;
    IDirect3D8 *d3d = nullptr;
    Tovik::IDirect3DDeviceImp *device = nullptr;
};

} // namespace

TEST_F(TexturedDrawing, ATextureIsSampledAndNoTextureSamplesOpaqueWhite) {
    Prepare();
    // The quad's colour is white, and sampling white leaves it white. Had the stage sampled black,
    // the quad could not be told from the cleared target.
    device->SetTexture(0, nullptr);
    DrawQuad();
    EXPECT_EQ(WindowPixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(WindowPixel(120, 60), 0xFFFFFFu);

    // A 2 x 2 texture: red, green on the first row, blue, white on the second.
    Windows::IDirect3DTexture8 *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, 0, &texture), 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), 0);
    // Pitch counts bytes, so the rows are stepped through a byte pointer. The second row starts at
    // rows + Pitch, which need not be 2 * 4 = 8 bytes.
    auto *rows = static_cast<uint8_t *>(locked.pBits);
    reinterpret_cast<uint32_t *>(rows)[0] = 0xFFFF0000u;
    reinterpret_cast<uint32_t *>(rows)[1] = 0xFF00FF00u;
    reinterpret_cast<uint32_t *>(rows + locked.Pitch)[0] = 0xFF0000FFu;
    reinterpret_cast<uint32_t *>(rows + locked.Pitch)[1] = 0xFFFFFFFFu;
    texture->UnlockRect(0);
    // Filter 1 takes the nearest texel, so each of the four fills a plain block of 64 x 32 pixels.
    // A linear filter would blend neighbours, and the exact colours checked below would not hold.
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, 1);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, 1);
    device->SetTexture(0, texture);
    DrawQuad();
    // The four points lie in one block each. (10, 10) is in x 0 to 63 and y 0 to 31, the red
    // texel; (110, 50) is in the lower right block, the white one.
    EXPECT_EQ(WindowPixel(10, 10), 0xFF0000u);
    EXPECT_EQ(WindowPixel(110, 10), 0x00FF00u);
    EXPECT_EQ(WindowPixel(10, 50), 0x0000FFu);
    EXPECT_EQ(WindowPixel(110, 50), 0xFFFFFFu);

    // Rewritten pixels reach GL at the next bind.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), 0);
    static_cast<uint32_t *>(locked.pBits)[0] = 0xFFFFFF00u;
    texture->UnlockRect(0);
    // The texture is already bound, but the call is still needed: changed pixels are sent during
    // the bind, not at the unlock.
    device->SetTexture(0, texture);
    DrawQuad();
    EXPECT_EQ(WindowPixel(10, 10), 0xFFFF00u);
    EXPECT_EQ(CheckGLError("textured drawing", __FILE__, __LINE__), 0u);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TexturedDrawing, ARenderTextureShowsItsPlaceholderAndThenWhatIsDrawnIntoIt) {
    Windows::IDirect3DTexture8 *made = nullptr;
    ASSERT_EQ(device->CreateTexture(100, 30, 1, kUsageRenderTexture, D3DFMT_A8R8G8B8, 0, &made), 0);
    auto *texture = dynamic_cast<Tovik::ID3DXRenderTextureImp *>(made);
    ASSERT_NE(texture, nullptr);
    // The drawing area is larger than the size asked for: 100 x 30 becomes 128 x 64. The height
    // goes beyond 32, the next power of two.
    EXPECT_EQ(texture->DrawingWidth(), 128u);
    EXPECT_EQ(texture->DrawingHeight(), 64u);
    Windows::IDirect3DSurface8 *first = nullptr, *second = nullptr;
    EXPECT_EQ(made->GetSurfaceLevel(1, &first), -2020);
    ASSERT_EQ(made->GetSurfaceLevel(0, &first), 0);
    ASSERT_EQ(made->GetSurfaceLevel(0, &second), 0);
    EXPECT_EQ(first, second);
    // The first reference is kept, since this surface becomes the render target further down.
    second->Release();

    // Drawn over the window (128 x 64, as the drawing area): a green cross on magenta.
    Prepare();
    device->SetTexture(0, made);
    DrawQuad();
    int magenta = 0, green = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const uint32_t pixel = WindowPixel(x, y);
            magenta += pixel == 0xFF00FFu;
            // Magenta has to match exactly, while green is given some room for blended edges.
            // 0x00FF00 passes with green 255 and red 0; 0xFF00FF fails with green 0. The shift by
            // 16 leaves red alone, as WindowPixel keeps the top byte 0.
            green += ((pixel >> 8) & 0xFF) > 200 && (pixel >> 16) < 120;
        }
    // The window has 128 * 64 = 8192 pixels. Both bounds leave room for blended ones that count as
    // neither colour.
    EXPECT_GT(magenta, 7000);
    EXPECT_GT(green, 150);
    // In the middle column the rows near the upper and lower edge are still magenta, so the cross
    // stops short of both.
    EXPECT_EQ(WindowPixel(64, 2), 0xFF00FFu);
    EXPECT_EQ(WindowPixel(64, 61), 0xFF00FFu);

    // The device draws into the texture while its surface is the render target.
    Windows::IDirect3DSurface8 *back = nullptr;
    // The window's surface is fetched before the target changes, because it is needed to switch
    // back.
    ASSERT_EQ(device->GetBackBuffer(0, 0, &back), 0);
    ASSERT_EQ(device->SetRenderTarget(first, nullptr), 0);
    Windows::IDirect3DSurface8 *target = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, &target), 0);
    // GetBackBuffer answers the current render target, which now is the texture's surface. It
    // hands out a reference too, so target is released at once.
    EXPECT_EQ(target, first);
    target->Release();
    // Changing the target also changes the context: from here on the device's GL calls go to the
    // texture's own one.
    EXPECT_EQ(device->Context(), texture->OwnContext());
    // Direct3D limits Clear to the viewport, so the viewport is set for the new target before the
    // clear.
    device->SetViewport(nullptr);
    // One colour over the whole target replaces the cross. Its three channels differ, so swapped
    // ones would show up in the comparison.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF3366CCu, 1.0f, 0);
    // The window has to be the target again before the texture is drawn, otherwise the quad would
    // go into the texture it samples.
    ASSERT_EQ(device->SetRenderTarget(back, nullptr), 0);
    device->SetViewport(nullptr);
    Prepare();
    device->SetTexture(0, made);
    DrawQuad();
    EXPECT_EQ(WindowPixel(10, 60), 0x3366CCu);
    EXPECT_EQ(WindowPixel(64, 32), 0x3366CCu);
    EXPECT_EQ(CheckGLError("render texture", __FILE__, __LINE__), 0u);
    device->SetTexture(0, nullptr);
    back->Release();
    first->Release();
    made->Release();
}

TEST_F(TexturedDrawing, TheBackBufferShowsItsFirstRowAtTheTop) {
    Prepare();
    Windows::IDirect3DSurface8 *back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, &back), 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), 0);
    // The first 8 rows are red and the other 56 blue. Such an uneven split tells an upright
    // picture from one turned upside down.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch)[x] =
                y < 8 ? 0xFFFF0000u : 0xFF0000FFu;
    // The unlock alone brings the pixels to the window's buffer: nothing is drawn or presented
    // before they are read back.
    ASSERT_EQ(back->UnlockRect(), 0);
    EXPECT_EQ(WindowPixel(60, 2), 0xFF0000u);
    EXPECT_EQ(WindowPixel(60, 40), 0x0000FFu);
    EXPECT_EQ(CheckGLError("back buffer", __FILE__, __LINE__), 0u);
    back->Release();
}

TEST_F(TexturedDrawing, ATextureWithoutPixelsOfItsOwnShowsTheTestPattern) {
    Prepare();
    // The base class is bound as it is, with a device but no pixels, so the colours below come
    // from the pattern it supplies itself.
    auto *pattern = new Tovik::ID3DXTextureImp;
    pattern->SetDevice(device);
    device->SetTexture(0, pattern);
    DrawQuad();
    EXPECT_EQ(WindowPixel(0, 0), 0x8888FFu) << "the border";
    EXPECT_EQ(WindowPixel(20, 10), 0x2222FFu) << "the ground";
    int diagonal = 0;
    // The loop leaves out the outermost ring of pixels, where the border is. It covers 62 rows, so
    // a count above 60 means about one diagonal pixel a row.
    for (int32_t y = 1; y < 63; ++y)
        for (int32_t x = 1; x < 127; ++x)
            diagonal += WindowPixel(x, y) == 0xFF2222u;
    EXPECT_GT(diagonal, 60);
    device->SetTexture(0, nullptr);
    pattern->Release();
}

TEST_F(TexturedDrawing, TheCursorIsMadeFromAThirtyTwoBitSurface) {
    Windows::IDirect3DSurface8 *surface = nullptr;
    ASSERT_EQ(device->CreateImageSurface(32, 32, D3DFMT_A8R8G8B8, &surface), 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), 0);
    // White, opaque pixels on the diagonal and zero elsewhere, which in A8R8G8B8 means fully
    // transparent.
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch)[x] =
                x == y ? 0xFFFFFFFFu : 0u;
    surface->UnlockRect();
    // The two numbers are the hot spot, first the corner and then the middle of the 32 x 32 image.
    // Only the answers are checked, not how the cursor looks.
    EXPECT_EQ(device->SetCursorProperties(0, 0, surface), 0);
    EXPECT_EQ(device->SetCursorProperties(16, 16, surface), 0) << "a second cursor replaces the first";
    surface->Release();
}

TEST_F(TexturedDrawing, ARenderTextureFlushesItsOwnContextAndComesBackToTheCurrentOne) {
    Windows::IDirect3DTexture8 *made = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, kUsageRenderTexture, D3DFMT_A8R8G8B8, 0, &made), 0);
    auto *texture = dynamic_cast<Tovik::ID3DXRenderTextureImp *>(made);
    ASSERT_NE(texture, nullptr);
    // The device's context is made current first, so that the flush has to switch to the texture's
    // own context and the return can be seen afterwards.
    EnsureGLContextCurrent(device->Context());
    {
        GLTrace trace(true);
        texture->flushBuffer();
        EXPECT_EQ(trace.Count("glFlush()"), 1u) << trace.Joined();
    }
    EXPECT_TRUE(SameGLContext(GetCurrentGLContext(), device->Context()));
    made->Release();
}

TEST_F(TexturedDrawing, ShowingATextureDrawsAWireframeThenTheTextureOverTheViewAndPresents) {
    Windows::IDirect3DTexture8 *made = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, 0, &made), 0);
    auto *texture = dynamic_cast<Tovik::ID3DXTextureImp *>(made);
    ASSERT_NE(texture, nullptr);
    Prepare();
    // Prepare has just set this state to 0. The value 1 is there to be found again at the end, as
    // proof that the drawing in between put it back.
    device->SetRenderState(D3DRS_ZENABLE, 1);
    const int32_t depth = device->TextureStages().Depth();
    {
        GLTrace trace(true);
        Tovik::ShowTextureOnScreen(texture);
        const std::vector<std::string> &calls = trace.Calls();
        // Answers the position of the first such call, or the size of the list when there is none.
        // That is why the last comparison is needed: with fill below the size and the other two
        // below fill, all three calls were really made.
        const auto at = [&](const std::string &call) {
            return std::find(calls.begin(), calls.end(), call) - calls.begin();
        };
        EXPECT_TRUE(trace.Has("glFrustum(-1,1,-1,1,2,10)")) << trace.Joined();
        // 0x7 is GL_QUADS: one quad for the wireframe and one for the texture.
        EXPECT_EQ(trace.Count("glBegin(0x7)"), 2u);
        // 0x408 is GL_FRONT_AND_BACK; 0x1B01 draws lines and 0x1B02 filled faces. The mode has to
        // be lines before the first quad and filled only after it.
        const auto wire = at("glPolygonMode(0x408,0x1B01)"), fill = at("glPolygonMode(0x408,0x1B02)");
        const auto firstQuad = at("glBegin(0x7)");
        EXPECT_LT(wire, firstQuad);
        EXPECT_LT(firstQuad, fill);
        EXPECT_LT(fill, static_cast<std::ptrdiff_t>(calls.size()));
        EXPECT_TRUE(trace.Has("glColor4f(1,0,0,1)"));
    }
    EXPECT_EQ(device->TextureStages().Depth(), depth) << "the device's state came back";
    EXPECT_FALSE(device->Transforms().IsHeld());
    EXPECT_EQ(device->TextureStages().StoredRenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(CheckGLError("show texture", __FILE__, __LINE__), 0u);
    // Null has no result to check; the call merely has to return.
    Tovik::ShowTextureOnScreen(nullptr);
    device->SetTexture(0, nullptr);
    made->Release();
}

