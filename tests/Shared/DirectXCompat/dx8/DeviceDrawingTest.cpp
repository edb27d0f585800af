// The device drawing into a real window under the display: clears read back from the back buffer
// and compared with a reference image beside the test (on a mismatch the actual picture and the
// difference are written next to the working folder's files).
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/Display.h"
#include "platform/GameShell/BasicHWNDImpOBJC.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixels are packed as three bytes each, without row padding, so rgb holds width * height * 3
// bytes.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// Takes binary PPM with 8-bit channels only. A missing file leaves the magic empty and is refused
// by the same test as a wrong format.
bool ReadPPM(const std::string &path, Image &image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    // Exactly one whitespace byte separates the header from the pixels. Skipping whitespace in
    // general could swallow pixel bytes that happen to equal a space or a newline.
    in.get();
    if (magic != "P6" || maximum != 255)
        return false;
    image.rgb.resize(static_cast<size_t>(image.width * image.height * 3));
    in.read(reinterpret_cast<char *>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    // A file with too few pixels sets the stream's fail state in read, so it is refused here.
    return static_cast<bool>(in);
}

// Writes the same format that ReadPPM takes, so an actual picture can be read back as a reference.
void WritePPM(const std::string &path, const Image &image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char *>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
}

// The back buffer, top row first.
Image ReadBackBuffer(int width, int height) {
    Image image{width, height, std::vector<unsigned char>(static_cast<size_t>(width * height * 3))};
    std::vector<unsigned char> rows(image.rgb.size());
    // GL returns the bottom row first, so the loop below turns the picture over: with 48 rows, row
    // 0 is copied from row 47. At 64 pixels a row takes 192 bytes, a multiple of GL's default pack
    // alignment of 4, so no padding comes between the rows.
    gGL.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const size_t stride = static_cast<size_t>(width * 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + static_cast<size_t>(height - 1 - y) * stride, stride,
                    image.rgb.data() + static_cast<size_t>(y) * stride);
    return image;
}

// Compares within a per-channel tolerance; on a mismatch writes "<name>.actual.ppm" and "<name>.diff.ppm".
::testing::AssertionResult MatchesReference(const Image &actual, const std::string &name, int tolerance = 2) {
    Image reference;
    const std::string path = std::string(TEST_SOURCE_FOLDER) + "/reference/" + name + ".ppm";
    if (!ReadPPM(path, reference))
        return ::testing::AssertionFailure() << "cannot read " << path;
    // The loop below indexes both pictures with one counter, so their sizes must agree first.
    if (reference.width != actual.width || reference.height != actual.height)
        return ::testing::AssertionFailure() << "size differs";
    Image diff = actual;
    int wrong = 0;
    for (size_t i = 0; i < actual.rgb.size(); ++i) {
        const int delta = std::abs(int(actual.rgb[i]) - int(reference.rgb[i]));
        diff.rgb[i] = static_cast<unsigned char>(delta > tolerance ? 255 : 0);
        // Counts channel values, not pixels: one pixel wrong in red, green and blue adds 3. A
        // difference equal to the tolerance still passes.
        wrong += delta > tolerance;
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    WritePPM(name + ".actual.ppm", actual);
    WritePPM(name + ".diff.ppm", diff);
    return ::testing::AssertionFailure() << wrong << " channel values differ; wrote " << name << ".actual.ppm";
}

} // namespace

TEST(DeviceDrawing, ClearsTheWindowWithinTheViewport) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(64, 48, "Device Drawing");
    ASSERT_NE(window, nullptr);
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    // The back buffer's size stays 0, and CreateDevice fills it in from the window, 64 x 48.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = 1;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    IDirect3DDevice8 *device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              0);
    EXPECT_EQ(parameters.BackBufferWidth, 64u) << "the window's size";
    EXPECT_EQ(parameters.BackBufferHeight, 48u);
    ASSERT_NE(window->context, nullptr);
    EXPECT_EQ(GetMainGLContext(), GLContextRef(window->context));
    EXPECT_GT(GLVersion, 1.0f);

    EXPECT_EQ(device->BeginScene(), 0);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000u, 1.0f, 0), 0);
    // The viewport covers half of each side, starting at Direct3D's top left corner. The first
    // clear ran before it was set and paints red; the second, in blue, runs under it.
    const D3DVIEWPORT8 quarter{0, 0, 32, 24, 0.0f, 1.0f};
    device->SetViewport(&quarter);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), 0);
    EXPECT_EQ(device->EndScene(), 0);
    // The picture is read before Present, because GL leaves the back buffer undefined after a
    // swap.
    EXPECT_TRUE(MatchesReference(ReadBackBuffer(64, 48), "clear_in_viewport"));
    EXPECT_EQ(CheckGLError("test", __FILE__, __LINE__), 0u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), 0);

    // The stages on the display's GL: every unit up to eight, and the combiner the card offers.
    EXPECT_GE(device->TextureStages().StageCount(), 2);
    Windows::DWORD passes = 0;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    EXPECT_EQ(device->ValidateDevice(&passes), 0);
    EXPECT_EQ(CheckGLError("stages", __FILE__, __LINE__), 0u);

    // The device goes before the window, whose context it draws with.
    device->Release();
    d3d->Release();
    window->close();
    window->release();
}
