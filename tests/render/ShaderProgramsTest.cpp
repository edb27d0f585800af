// The fourteen vertex shaders compiled by the display's GL: the six built-in programs and the
// sample game's eight program files must all be accepted as ARB vertex programs.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "core/ConsoleTestSupport.h"
#include "platform/Cocoa/Display.h"
#include "render/D3DShader.h"
#include "render/RenderDevice.h"

namespace {

// A window with a device, made current for the render device.
class DisplayDevice {
public:
    // Each step needs the one before it. If one fails, the remaining pointers stay null, and both
    // the destructor and Missing() rely on that.
    DisplayDevice() {
        if (!Cocoa::Display::Available())
            return;
        mWindow = BasicHWNDImpOBJC::initWith(64, 48, "Shader Programs");
        if (!mWindow)
            return;
        mD3D = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = 1;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        mD3D->CreateDevice(0, D3DDEVTYPE_HAL, mWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
        RenderDevice::mpDevice = device;
    }
    // The shaders are deleted while their device still exists. The device goes before the
    // interface that made it, and the window they draw to goes last.
    ~DisplayDevice() {
        D3DShader::DeleteAll();
        RenderDevice::mpDevice = nullptr;
        if (device)
            device->Release();
        if (mD3D)
            mD3D->Release();
        if (mWindow) {
            mWindow->close();
            mWindow->release();
        }
    }
    // Why the test cannot run, or empty.
    std::string Missing() const {
        // The device is checked first, since asking for GL extensions needs the context that comes
        // with it.
        if (!device)
            return "no display";
        return CheckGLExtension("GL_ARB_vertex_program") ? "" : "no ARB vertex programs";
    }

    Windows::IDirect3DDevice8 *device = nullptr;

private:
    BasicHWNDImpOBJC *mWindow = nullptr;
    Windows::IDirect3D8 *mD3D = nullptr;
};

// Compiles the catalogue with the sample game's folder as the working directory.
void CreateShadersFromTheSample() {
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(SAMPLE_FOLDER);
    D3DShader::CreateAll();
    std::filesystem::current_path(previous);
}

// A vertex buffer holding the floats, bound as the stream.
Windows::IDirect3DVertexBuffer8 *Stream(Windows::IDirect3DDevice8 *device, Windows::UINT stream,
                                        const std::vector<float> &values, Windows::UINT stride) {
    Windows::IDirect3DVertexBuffer8 *buffer = nullptr;
    const Windows::UINT bytes = static_cast<Windows::UINT>(values.size() * sizeof(float));
    // On failure the caller gets null and nothing is bound. On success the caller owns a reference
    // and must release it.
    if (device->CreateVertexBuffer(bytes, 0, 0, 0, &buffer) != 0 || !buffer)
        return nullptr;
    Windows::BYTE *data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, values.data(), bytes);
    buffer->Unlock();
    // The stride is in bytes: 12 for three floats, 8 for two.
    device->SetStreamSource(stream, buffer, stride);
    return buffer;
}

TEST(ShaderPrograms, EveryVertexShaderCompilesOnTheDisplay) {
    DisplayDevice display;
    if (!display.Missing().empty())
        GTEST_SKIP() << display.Missing();
    TestConsole console;
    CreateShadersFromTheSample();
    int32_t count = 0;
    // A handle of 0 marks a program that did not compile. The name is printed so that a failure
    // tells which one.
    for (const D3DShader *shader = D3DShader::GetShaderList().mpHead; shader; shader = shader->mpNext, ++count)
        EXPECT_NE(shader->mHandle, 0u) << shader->mName;
    EXPECT_EQ(count, 14);
    // Comparing with an empty list, instead of checking the size, prints the compiler's messages
    // on failure.
    EXPECT_EQ(console.Lines(), std::vector<std::string>()) << "no compilation failed";
}

// The "Simple" program draws a quad facing a directional light: (light colour x N.L + ambient) / 2.
TEST(ShaderPrograms, TheSimpleProgramLightsByTheRegisterPlan) {
    DisplayDevice display;
    if (!display.Missing().empty())
        GTEST_SKIP() << display.Missing();
    Windows::IDirect3DDevice8 *device = display.device;
    CreateShadersFromTheSample();
    D3DShader *simple = D3DShader::FindShader("Simple");
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(simple->mHandle, 0u);

    // Two triangles over the whole view, normals towards the viewer.
    const std::vector<float> positions = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
    std::vector<float> normals, uvs;
    for (int i = 0; i < 6; ++i) {
        normals.insert(normals.end(), {0.0f, 0.0f, -1.0f});
        uvs.insert(uvs.end(), {0.0f, 0.0f});
    }
    // Streams 0, 1, 2 and 5 carry position, first texture coordinates, normal and second texture
    // coordinates. Both sets of coordinates are zero and come from the same values, as no texture
    // is used.
    Windows::IDirect3DVertexBuffer8 *buffers[] = {Stream(device, 0, positions, 12), Stream(device, 1, uvs, 8),
                                                   Stream(device, 2, normals, 12), Stream(device, 5, uvs, 8)};
    for (Windows::IDirect3DVertexBuffer8 *buffer : buffers)
        ASSERT_NE(buffer, nullptr);

    // Without depth test and culling, neither old depth values nor the winding of the triangles
    // can hide the quad.
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    // Stage 0 passes the vertex colour through and stage 1 ends the chain, so the pixel is exactly
    // what the vertex program computed.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ASSERT_EQ(device->SetVertexShader(simple->mHandle), 0);
    const float constants[24][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},             // c0-c3 identity
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},             // c4-c7 identity
        {0, 0, 0, 0}, {0.2f, 0.2f, 0.2f, 1},                                // c8, c9 ambient
        {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 1},             // no point lights
        {0, 0, -1, 0}, {0.6f, 0.4f, 0.2f, 1},                               // directional light
        {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},             // c16-c19
        {1, 0, 0.5f, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};       // c20-c23
    // All 24 registers are set in one call, so the result does not depend on constants from
    // elsewhere.
    device->SetVertexShaderConstant(0, constants, 24);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), 0);
    unsigned char pixel[3] = {};
    glFinish();
    // The centre of the 64 x 48 window, read without a Present in between, so the pixel comes from
    // the buffer just drawn to.
    glReadPixels(32, 24, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    // The normal and the light vector in c14 are equal, so N.L is 1. Red is (0.6 + 0.2) / 2 = 0.4,
    // or 102 of 255; green is 0.3, or 76.5; blue is 0.2, or 51. The margin of 2 allows for
    // rounding in the GL.
    EXPECT_NEAR(pixel[0], 102, 2);
    EXPECT_NEAR(pixel[1], 77, 2);
    EXPECT_NEAR(pixel[2], 51, 2);

    // Released here, while the display and its device still exist; they go at the end of the
    // scope.
    for (Windows::IDirect3DVertexBuffer8 *buffer : buffers)
        buffer->Release();
}

} // namespace
