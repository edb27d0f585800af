// A half-transparent textured quad drawn through the render device over a cleared frame under the
// display, once per alpha mode, and the blended pixels read back. On a mismatch the swatches drawn
// and their difference from the expected ones are written as "alpha_modes.actual.ppm" and
// "alpha_modes.diff.ppm" in the working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DTexture8.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Display.h"
#include "render/RenderDevice.h"
#include "tests/support/ReferenceImage.h"

namespace {

// Side in pixels of the block read back for a mode and of its swatch, so ten modes make a strip of
// 80 by 8. A row takes 8 * 3 = 24 bytes, a multiple of OpenGL's default pack alignment of 4. A
// side such as 6 would have its 18-byte rows padded to 20 and outgrow the vector in CentreBlock.
constexpr int32_t kSwatch = 8;

using Image = ReferenceImage;

// One vertex of the quad: a position in clip space (every transform is the identity) and its
// texture coordinates.
struct ColouredVertex {
    // The order and the 20-byte size must match D3DFVF_XYZ | D3DFVF_TEX1: 12 bytes of position,
    // then 8 of texture coordinates.
    float x, y, z, u, v;
};

// Owns the window, the texture and the vertex buffer, and borrows the device that RenderDevice
// creates. The test body fills the texture and the quad, and TearDown gives them back even when
// the body stops early.
class AlphaModeDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion here keeps the test body from running, but GoogleTest still
        // calls TearDown, which is why that checks the texture and the window for null.
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        window = BasicHWNDImpOBJC::initWith(800, 600, "Alpha Modes");
        ASSERT_NE(window, nullptr);
        RenderDevice::mbWindowed = true;
        ASSERT_TRUE(RenderDevice::CreateDevice(window));
        // An unchecked cast that takes no reference. The pointer must not be used once
        // RenderDevice::Shutdown has run.
        device = static_cast<Tovik::IDirect3DDeviceImp *>(RenderDevice::mpDevice);
    }
    void TearDown() override {
        // The texture and the quad's buffer were made through the device, so they go before it,
        // and the window it draws to goes last.
        if (texture)
            texture->Release();
        quad.ReleaseBuffer();
        RenderDevice::ReleaseResources();
        RenderDevice::Shutdown();
        if (window) {
            window->close();
            window->release();
        }
    }

    // The back buffer's block of kSwatch pixels square around the centre, top row first.
    std::vector<unsigned char> CentreBlock() {
        // ReadPixels reads from whichever OpenGL context is current, so the device's own must be
        // current first.
        EnsureGLContextCurrent(device->Context());
        std::vector<unsigned char> rows(kSwatch * kSwatch * 3);
        // Uses the size of the device's target, not the window size asked for. A target of 800 by
        // 600 gives x = 396 and y = 296, so the block spans columns 396 to 403.
        const GLint x = static_cast<GLint>(device->TargetWidth() / 2) - kSwatch / 2;
        const GLint y = static_cast<GLint>(device->TargetHeight() / 2) - kSwatch / 2;
        gGL.ReadPixels(x, y, kSwatch, kSwatch, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        return rows;
    }

    BasicHWNDImpOBJC *window = nullptr;
    Tovik::IDirect3DDeviceImp *device = nullptr;
    Windows::IDirect3DTexture8 *texture = nullptr;
    D3DVertexBuffer quad;
};

} // namespace

TEST_F(AlphaModeDrawing, EachModeBlendsTheQuadWithTheFrame) {
    // A 2 x 2 texture of red at alpha 128: it passes GREATER 127 and fails LESS 128.
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, 0, &texture), 0);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), 0);
    // Rows are stepped by Pitch, which may exceed the 8 bytes that two texels need. All four
    // texels are equal, so texture coordinates and filtering cannot alter the colour drawn.
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 2; ++column)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + row * locked.Pitch)[column] =
                0x80FF0000u;
    texture->UnlockRect(0);

    // The corners run around the edge, as a fan needs: triangles 0-1-2 and 0-2-3 cover the whole
    // of clip space. The depth of 0.5 lies inside Direct3D's range of 0 to 1.
    const ColouredVertex vertices[4] = {
        {-1, -1, 0.5f, 0, 1}, {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};
    quad.Create(4, sizeof(ColouredVertex), 0);
    ASSERT_TRUE(quad.Lock(false));
    for (int32_t i = 0; i < 4; ++i)
        quad.SetVertex(i, &vertices[i]);
    ASSERT_TRUE(quad.Unlock());

    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    RenderDevice::SetWorldTransform(Vector3(0, 0, 0), Quaternion(), 1.0f);
    RenderDevice::mpDevice->SetTransform(D3DTS_VIEW, &identity);
    RenderDevice::mpDevice->SetTransform(D3DTS_PROJECTION, &identity);
    RenderDevice::SetRenderState(D3DRS_ZENABLE, 0);
    // 1 is D3DCULL_NONE, so the winding of the fan does not matter.
    RenderDevice::SetRenderState(D3DRS_CULLMODE, 1);
    // Stage 0 hands on the texture's colour and alpha unchanged and stage 1 ends the chain, so the
    // source of the blend is exactly the texel.
    RenderDevice::SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    RenderDevice::SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    RenderDevice::SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    RenderDevice::SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    RenderDevice::SetTextureStageState(0, D3DTSS_MAGFILTER, 1);
    RenderDevice::SetTextureStageState(0, D3DTSS_MINFILTER, 1);
    RenderDevice::SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    RenderDevice::mpDevice->SetTexture(0, texture);
    RenderDevice::SetVertexShaderHandle(D3DFVF_XYZ | D3DFVF_TEX1);
    RenderDevice::SetStreamSource(0, &quad);

    // The frame is (0.2, 0.4, 0.6); the quad is red at alpha a = 128/255. Mode 2 blends with
    // the factors mode 1 left.
    RenderDevice::mClearColor = Color(0.2f, 0.4f, 0.6f, 1.0f);
    const float a = 128.0f / 255.0f;
    const float frame[3] = {0.2f, 0.4f, 0.6f}, red[3] = {1.0f, 0.0f, 0.0f};
    // Works out one expected colour, clamped to 0..1 as the frame buffer does and rounded to the
    // nearest byte. Mode 1 gives red 0.502 + 0.2 * 0.498 = 0.602, or 153, and the whole colour
    // (153, 51, 76). Mode 5 needs the upper clamp (red 1.2) and mode 9 the lower (red -0.302).
    auto mix = [&](auto channel) {
        unsigned char rgb[3];
        for (int32_t c = 0; c < 3; ++c) {
            float value = channel(red[c], frame[c]);
            value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
            rgb[c] = static_cast<unsigned char>(value * 255.0f + 0.5f);
        }
        return std::vector<unsigned char>(rgb, rgb + 3);
    };
    // Indexed by mode number, so the order of the entries must follow the numbers SetAlphaMode
    // takes.
    const std::vector<std::vector<unsigned char>> expected = {
        mix([](float s, float) { return s; }),                         // 0 opaque
        mix([&](float s, float d) { return s * a + d * (1 - a); }),    // 1 alpha blend
        mix([&](float s, float d) { return s * a + d * (1 - a); }),    // 2 blend, alpha test passes
        mix([](float s, float) { return s; }),                         // 3 alpha test passes
        mix([](float, float d) { return d; }),                         // 4 inverse test fails
        mix([](float s, float d) { return s + d; }),                   // 5 additive
        mix([](float s, float d) { return s * d; }),                   // 6 multiply
        mix([](float s, float d) { return d * (1 - s); }),             // 7 darken
        mix([&](float s, float d) { return s * a + d; }),              // 8 alpha additive
        mix([&](float s, float d) { return d - s * a; }),              // 9 alpha subtract
    };

    Image actual(10 * kSwatch, kSwatch);
    Image wanted = actual, diff = actual;
    int32_t wrong = 0;
    std::string wrongModes;
    // Modes must run in ascending order, as mode 2 relies on the state mode 1 set. The clear in
    // each pass gives every mode the same untouched frame to blend with.
    for (int32_t mode = 0; mode < 10; ++mode) {
        RenderDevice::BeginScene();
        RenderDevice::Clear();
        RenderDevice::SetAlphaMode(mode);
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 4, 2);
        RenderDevice::EndScene();
        const std::vector<unsigned char> block = CentreBlock();
        for (int32_t y = 0; y < kSwatch; ++y)
            for (int32_t x = 0; x < kSwatch; ++x)
                for (int32_t c = 0; c < 3; ++c) {
                    // Places the block in the strip: mode 3, x = 2, y = 1, c = 0 gives (80 + 24 +
                    // 2) * 3 = 318, taken from byte (8 + 2) * 3 = 30 of the block.
                    const size_t at = (static_cast<size_t>(y) * actual.width + mode * kSwatch + x) * 3 + c;
                    actual.rgb[at] = block[(static_cast<size_t>(y) * kSwatch + x) * 3 + c];
                    wanted.rgb[at] = expected[mode][c];
                    // Up to 3 levels of 255 are allowed for rounding in the blend. The count is of
                    // channels, not pixels, so one wholly wrong swatch can add 192.
                    const bool off = std::abs(int(actual.rgb[at]) - int(wanted.rgb[at])) > 3;
                    diff.rgb[at] = off ? 255 : 0;
                    wrong += off;
                }
        // A mode is named by the first pixel of its block alone, while the count above covers the
        // whole block.
        if (std::abs(int(block[0]) - int(expected[mode][0])) > 3 || std::abs(int(block[1]) - int(expected[mode][1])) > 3 ||
            std::abs(int(block[2]) - int(expected[mode][2])) > 3)
            wrongModes += " " + std::to_string(mode) + " (" + std::to_string(block[0]) + ", " +
                          std::to_string(block[1]) + ", " + std::to_string(block[2]) + ")";
    }
    if (wrong) {
        actual.Write("alpha_modes.actual.ppm");
        wanted.Write("alpha_modes.expected.ppm");
        diff.Write("alpha_modes.diff.ppm");
    }
    // An EXPECT lets a mismatch carry on to the unbinding below, so the device no longer has the
    // texture set when TearDown releases it.
    EXPECT_EQ(wrong, 0) << "modes" << wrongModes << "; wrote alpha_modes.actual.ppm and alpha_modes.diff.ppm";
    EXPECT_EQ(CheckGLError("alpha modes", __FILE__, __LINE__), 0u);
    RenderDevice::mpDevice->SetTexture(0, nullptr);
}
