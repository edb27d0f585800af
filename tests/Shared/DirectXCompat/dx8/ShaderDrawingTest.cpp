// A lit, textured triangle list drawn into a real window under the display three ways: through the
// device with fixed-function transform and lighting, through the device with a vertex program, and
// with plain GL in this test. All three must give the same pixels.
#define GL_GLEXT_PROTOTYPES
#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/DirectXCompat/dx8/D3DXShader.h"
#include "Shared/DirectXCompat/dx8/IDirect3DImp.h"
#include "Shared/DirectXCompat/dx8/IDirect3DTexture8.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/Cocoa/Display.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <vector>

namespace {

// A row of 64 RGB pixels is 192 bytes, a multiple of four, so GL's default pack alignment adds no
// padding. A width that is not a multiple of four would break the buffer size in ReadBack.
constexpr int kWidth = 64, kHeight = 48;

// 32 bytes without padding, in the order that FVF 0x112 and the vertex declarations describe:
// position, normal, one texture set. The buffer is filled by memcpy and the stream stride is
// sizeof(Vertex), so the fields can't be moved or added to alone.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Two triangles whose normals turn away from the light, textured with a 2 x 2 checker.
const Vertex kTriangles[6] = {
    {-0.9f, -0.9f, 0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f}, {0.9f, -0.9f, 0.5f, 0.6f, 0.0f, -0.8f, 1.0f, 0.0f},
    {-0.9f, 0.9f, 0.5f, 0.0f, 0.6f, -0.8f, 0.0f, 1.0f},  {0.9f, -0.9f, 0.5f, 0.6f, 0.0f, -0.8f, 1.0f, 0.0f},
    {0.9f, 0.9f, 0.5f, 0.8f, 0.6f, 0.0f, 1.0f, 1.0f},    {-0.9f, 0.9f, 0.5f, 0.0f, 0.6f, -0.8f, 0.0f, 1.0f},
};

// Reads the device's constants 0 to 5 as program.env: four matrix rows, the direction to the light
// and the diffuse colour. A normal of (0.6, 0, -0.8) against a light direction of (0, 0, -1) gives
// 0.8, and (0.8, 0.6, 0) gives 0. MAX keeps normals facing away at black, as fixed-function
// lighting does. The brightness also scales alpha, which the comparison never sees because only
// RGB is read back.
const char kVertexProgram[] = "!!ARBvp1.0\n"
                              "PARAM mvp[4] = { program.env[0..3] };\n"
                              "PARAM toLight = program.env[4];\n"
                              "PARAM diffuse = program.env[5];\n"
                              "PARAM zero = { 0, 0, 0, 0 };\n"
                              "TEMP lit;\n"
                              "DP4 result.position.x, mvp[0], vertex.position;\n"
                              "DP4 result.position.y, mvp[1], vertex.position;\n"
                              "DP4 result.position.z, mvp[2], vertex.position;\n"
                              "DP4 result.position.w, mvp[3], vertex.position;\n"
                              "DP3 lit.x, vertex.normal, toLight;\n"
                              "MAX lit.x, lit.x, zero.x;\n"
                              "MUL result.color, diffuse, lit.x;\n"
                              "MOV result.texcoord[0], vertex.texcoord[0];\n"
                              "END\n";

// Multiplies texel and interpolated colour, which is what GL_MODULATE does in the plain GL
// picture. Both device pictures use it, so they differ only in their vertex stage.
const char kFragmentProgram[] = "!!ARBfp1.0\n"
                                "TEMP texel;\n"
                                "TEX texel, fragment.texcoord[0], texture[0], 2D;\n"
                                "MUL result.color, texel, fragment.color;\n"
                                "END\n";

// Must run before the next clear, since all the pictures are drawn into the same target. Rows come
// bottom up, which doesn't matter here as each picture is read the same way.
std::vector<unsigned char> ReadBack() {
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth * kHeight * 3));
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

::testing::AssertionResult SamePixels(const std::vector<unsigned char> &actual,
                                      const std::vector<unsigned char> &expected, int tolerance = 2) {
    // Small differences are let through because the pipelines may round differently: 204 against
    // 203 passes, 204 against 201 counts as wrong. The worst difference is kept for the message,
    // to tell a rounding problem from a wrong picture.
    int wrong = 0, worst = 0;
    // Runs over the length of actual, so expected must be at least as long; ReadBack gives both 64
    // * 48 * 3 = 9216 values.
    for (size_t i = 0; i < actual.size(); ++i) {
        const int delta = std::abs(int(actual[i]) - int(expected[i]));
        wrong += delta > tolerance;
        worst = delta > worst ? delta : worst;
    }
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " channel values differ, by up to " << worst;
}

// Makes a texture with red and green in its first row and blue and white in its second. It is left
// bound on unit 0, and the caller has to delete it.
GLuint MakeChecker() {
    const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minification filter needs mipmaps; with level 0 alone the texture would be
    // incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return texture;
}

// The same scene in plain GL: fixed-function lighting and a modulated texture.
void DrawWithPlainGL(GLuint texture) {
    // The device draws in the same GL context, so whatever state it may have left is set again
    // here. An enabled program would replace the fixed-function stage this picture is meant to
    // show.
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    // With colour material on, the current colour would override the material set below.
    glDisable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The fourth component of toLight is 0, which makes the light directional. GL wants the
    // direction towards the light, so this is the opposite of the (0, 0, 1) given to the device.
    const GLfloat white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0}, toLight[4] = {0, 0, -1, 0};
    glEnable(GL_LIGHTING);
    for (GLenum light = GL_LIGHT1; light <= GL_LIGHT7; ++light)
        glDisable(light);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    // GL transforms the position by the modelview matrix current at this call, so the identity has
    // to be loaded before it.
    glLightfv(GL_LIGHT0, GL_POSITION, toLight);
    // GL's default scene ambient is 0.2 and not zero; left alone it would brighten the whole
    // picture.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    // A texture enabled on another unit would be combined into the result after unit 0.
    for (GLenum unit = GL_TEXTURE1_ARB; unit <= GL_TEXTURE3_ARB; ++unit) {
        glActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBegin(GL_TRIANGLES);
    // Normal and texture coordinates precede the position, which completes the vertex.
    for (const Vertex &v : kTriangles) {
        glNormal3f(v.nx, v.ny, v.nz);
        glTexCoord2f(v.u, v.v);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

// A window and a hardware device on it, released after each test, also when it skips.
class ShaderDrawing : public ::testing::Test {
protected:
    // A skip or failed assertion returns from here early. The test body is then left out, but
    // TearDown still runs, so it has to cope with members that were never set.
    void SetUp() override {
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        window = BasicHWNDImpOBJC::initWith(kWidth, kHeight, "Shader Drawing");
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.Windowed = 1;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &device),
                  0);
    }
    // Releases in the reverse order of creation; the window goes last because the device was
    // created on it.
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

    // The null initial values are what TearDown tests after an early return.
    BasicHWNDImpOBJC *window = nullptr;
    IDirect3D8 *d3d = nullptr;
    IDirect3DDevice8 *device = nullptr;
};

} // namespace

TEST_F(ShaderDrawing, VertexProgramFixedFunctionAndPlainGLAgree) {
    if (!CheckGLExtension("GL_ARB_vertex_program") || !CheckGLExtension("GL_ARB_fragment_program"))
        GTEST_SKIP() << "no ARB programs";

    // With three identity matrices the positions are clip coordinates already. Their z of 0.5 lies
    // inside both Direct3D's depth range of 0 to 1 and GL's of -1 to 1.
    D3DXMATRIX identity;
    Windows::D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    // 1 is D3DCULL_NONE, so the winding of the triangles has no influence.
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    // The empty initializer leaves ambient and specular at zero, so only the diffuse term lights
    // the triangles, as in DrawWithPlainGL. The same goes for the material below.
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    // Direct3D gives the direction in which the light travels, here along +z. The normals point
    // towards -z, so they face it.
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);

    IDirect3DVertexBuffer8 *buffer = nullptr;
    // 0x112 is position, normal and one texture set, the layout of Vertex.
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(kTriangles), 0, 0x112, 0, &buffer), 0);
    Windows::BYTE *data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), 0);
    std::memcpy(data, kTriangles, sizeof(kTriangles));
    buffer->Unlock();
    ASSERT_EQ(device->SetStreamSource(0, buffer, sizeof(Vertex)), 0);

    // Texturing through a fragment program, with the test's texture on unit 0.
    Windows::ID3DXBuffer *fragment = nullptr;
    // The length leaves out the literal's closing zero byte.
    ASSERT_EQ(Windows::D3DXAssembleShader(kFragmentProgram, sizeof(kFragmentProgram) - 1, 0, nullptr, &fragment,
                                          nullptr),
              0);
    Windows::DWORD pixelShader = 0;
    ASSERT_EQ(device->CreatePixelShader(static_cast<const Windows::DWORD *>(fragment->GetBufferPointer()),
                                        &pixelShader),
              0);
    const GLuint texture = MakeChecker();

    // Fixed-function transform and lighting.
    ASSERT_EQ(device->SetVertexShader(0x112), 0);
    device->SetPixelShader(pixelShader);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    // The checker is bound through GL itself, not through SetTexture, and only after the clear,
    // right before the draw. The second draw does not bind it again and relies on it still being
    // on unit 0.
    glActiveTexture(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), 0);
    const std::vector<unsigned char> fixedFunction = ReadBack();

    // The vertex program, lighting with the same light and material as constants.
    Windows::ID3DXBuffer *vertex = nullptr;
    ASSERT_EQ(Windows::D3DXAssembleShader(kVertexProgram, sizeof(kVertexProgram) - 1, 0, nullptr, &vertex, nullptr),
              0);
    // Registers 0, 1 and 2 have to arrive as the vertex.position, vertex.normal and
    // vertex.texcoord[0] that the program reads.
    const Windows::DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                          D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END};
    Windows::DWORD vertexShader = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, static_cast<const Windows::DWORD *>(vertex->GetBufferPointer()),
                                         &vertexShader, 0),
              0);
    // Rows 0 to 3 are the identity matrix, row 4 the direction to the light, the negated
    // light.Direction, and row 5 the white diffuse colour. The order must match the env numbers in
    // kVertexProgram.
    const float constants[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, -1, 0}, {1, 1, 1, 1}};
    ASSERT_EQ(device->SetVertexShader(vertexShader), 0);
    device->SetVertexShaderConstant(0, constants, 6);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), 0);
    const std::vector<unsigned char> program = ReadBack();
    // The device goes back to the fixed-function layout and no pixel shader before plain GL takes
    // over.
    device->SetVertexShader(0x112);
    device->SetPixelShader(0);

    // The same opaque black as the device's clears, since the border outside the triangles is
    // compared too.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawWithPlainGL(texture);
    const std::vector<unsigned char> plain = ReadBack();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The picture is lit and textured: red, green, blue and white texels at several brightnesses.
    int coloured = 0;
    // Without this check three equally black pictures would agree and pass. The triangles cover
    // 0.9 * 0.9 = 81 percent of the target and fade to black at one corner, so more than half of
    // the 3072 pixels must reach a channel sum above 60.
    for (size_t i = 0; i < plain.size(); i += 3)
        coloured += plain[i] + plain[i + 1] + plain[i + 2] > 60;
    EXPECT_GT(coloured, kWidth * kHeight / 2);
    EXPECT_TRUE(SamePixels(fixedFunction, plain)) << "fixed function";
    EXPECT_TRUE(SamePixels(program, plain)) << "vertex program";

    glDeleteTextures(1, &texture);
    fragment->Release();
    vertex->Release();
    buffer->Release();
}

// The sample game's programs are accepted by the display's GL.
TEST_F(ShaderDrawing, SampleProgramsCompile) {
    if (!CheckGLExtension("GL_ARB_vertex_program") || !CheckGLExtension("GL_ARB_fragment_program"))
        GTEST_SKIP() << "no ARB programs";
    const std::filesystem::path previous = std::filesystem::current_path();
    // The assembler is given bare file names below, which are looked up in the current folder. The
    // old folder is put back once both are loaded.
    std::filesystem::current_path(SAMPLE_FOLDER);
    Windows::ID3DXBuffer *vertex = nullptr, *fragment = nullptr;
    // 9 is the length of the name without its closing zero byte.
    ASSERT_EQ(Windows::D3DXAssembleShader("simple.vs", 9, 0, nullptr, &vertex, nullptr), 0);
    ASSERT_EQ(Windows::D3DXAssembleShader("simple.ps", 9, 0, nullptr, &fragment, nullptr), 0);
    std::filesystem::current_path(previous);
    // Shows that the buffer holds the text of the file and not the name that was passed in.
    EXPECT_EQ(std::string(static_cast<const char *>(vertex->GetBufferPointer()), 10), "!!ARBvp1.0");
    const Windows::DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                          D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END};
    Windows::DWORD vertexShader = 0, pixelShader = 0;
    EXPECT_EQ(device->CreateVertexShader(declaration, static_cast<const Windows::DWORD *>(vertex->GetBufferPointer()),
                                         &vertexShader, 0),
              0);
    EXPECT_EQ(device->CreatePixelShader(static_cast<const Windows::DWORD *>(fragment->GetBufferPointer()),
                                        &pixelShader),
              0);
    // Unlike the assembler, CreateVertexShader takes its argument as program text and does not
    // open a file of that name.
    EXPECT_EQ(device->CreateVertexShader(declaration, reinterpret_cast<const Windows::DWORD *>("simple.vs"),
                                         &vertexShader, 0),
              Windows::kGenericFailure)
        << "a name that is not a program is a failed compile";
    vertex->Release();
    fragment->Release();
}

// A quad whose positions are on stream 0 and whose texture coordinates are on stream 1, drawn
// through a vertex program that passes both on. A single-level texture is a rectangle texture
// addressed in texels, whose scale the device keeps in the unit's texture matrix; the program
// applies it, as every program that hands coordinates to a texture unit must. The 2 x 2 texture
// must show all four texels the right way round, as a mipmapped and as a single-level texture,
// through vertex arrays and vertex by vertex (while recording a display list).
TEST_F(ShaderDrawing, TextureCoordinatesOnTheirOwnStreamReachTheProgram) {
    if (!CheckGLExtension("GL_ARB_vertex_program"))
        GTEST_SKIP() << "no ARB programs";
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 0);

    // A fan over the whole target in clip coordinates, v growing downwards.
    const float positions[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}};
    // Corner by corner with the positions: top left, top right, bottom right, bottom left. The top
    // left is (0, 0), where the texture's first row starts.
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    IDirect3DVertexBuffer8 *positionBuffer = nullptr, *uvBuffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(positions), 0, 0, 0, &positionBuffer), 0);
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(uvs), 0, 0, 0, &uvBuffer), 0);
    Windows::BYTE *data = nullptr;
    ASSERT_EQ(positionBuffer->Lock(0, 0, &data, 0), 0);
    std::memcpy(data, positions, sizeof(positions));
    positionBuffer->Unlock();
    ASSERT_EQ(uvBuffer->Lock(0, 0, &data, 0), 0);
    std::memcpy(data, uvs, sizeof(uvs));
    uvBuffer->Unlock();
    // 12 bytes are three position floats and 8 are two texture coordinates; each stream advances
    // by its own stride.
    device->SetStreamSource(0, positionBuffer, 12);
    device->SetStreamSource(1, uvBuffer, 8);

    // The vertex supplies only u and v; GL fills in z = 0 and w = 1, so a translation in the
    // texture matrix would take effect as well. For a 2 x 2 rectangle texture the matrix has to
    // turn a u of 1 into 2 texels.
    const char program[] = "!!ARBvp1.0\n"
                           "PARAM texture0[4] = { state.matrix.texture[0] };\n"
                           "MOV result.position, vertex.position;\n"
                           "MOV result.color, {1, 1, 1, 1};\n"
                           "DP4 result.texcoord[0].x, texture0[0], vertex.texcoord[0];\n"
                           "DP4 result.texcoord[0].y, texture0[1], vertex.texcoord[0];\n"
                           "DP4 result.texcoord[0].z, texture0[2], vertex.texcoord[0];\n"
                           "DP4 result.texcoord[0].w, texture0[3], vertex.texcoord[0];\n"
                           "END\n";
    // Register 1 holds two floats here and must reach the program as vertex.texcoord[0], while in
    // the declarations of the other tests register 1 is a normal of three floats.
    const Windows::DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_STREAM(1),
                                          D3DVSD_REG(1, D3DVSDT_FLOAT2), D3DVSD_END};
    Windows::DWORD shader = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, reinterpret_cast<const Windows::DWORD *>(program), &shader, 0),
              0);
    ASSERT_EQ(device->SetVertexShader(shader), 0);
    // 1 is point filtering and a mip filter of 0 is none. Each pixel then shows one unblended
    // texel of level 0, which the exact colour checks need.
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, 1);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, 1);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, 0);

    // Takes y from the top, while glReadPixels counts from the bottom: y = 8 reads row 48 - 1 - 8
    // = 39. The result is packed as 0xRRGGBB.
    const auto pixel = [&](int x, int y) {
        unsigned char rgb[3] = {};
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    };
    // 0 levels asks for the full mipmap chain and 1 for a single level.
    for (const Windows::UINT levels : {0u, 1u}) {
        // Red, green on the first row; blue, white on the second.
        Windows::IDirect3DTexture8 *texture = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, levels, 0, D3DFMT_A8R8G8B8, 0, &texture), 0);
        D3DLOCKED_RECT locked{};
        // Only level 0 is filled. In the mipmapped case the smaller level keeps whatever it has,
        // which doesn't show since mip filtering is off.
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), 0);
        auto *rows = static_cast<uint8_t *>(locked.pBits);
        reinterpret_cast<uint32_t *>(rows)[0] = 0xFFFF0000u;
        reinterpret_cast<uint32_t *>(rows)[1] = 0xFF00FF00u;
        // The second row starts Pitch bytes on, which may be more than the 8 bytes of two texels.
        reinterpret_cast<uint32_t *>(rows + locked.Pitch)[0] = 0xFF0000FFu;
        reinterpret_cast<uint32_t *>(rows + locked.Pitch)[1] = 0xFFFFFFFFu;
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        for (const bool recording : {false, true}) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            // BeginRecording and EndRecording are called on the implementation class, hence the
            // cast from the interface.
            auto *imp = static_cast<Tovik::IDirect3DDeviceImp *>(device);
            if (recording)
                imp->BeginRecording();
            // Inside a recording the same draw has to go vertex by vertex. The clear stays
            // outside, so the second pass can't pass on the pixels of the first.
            ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), 0);
            if (recording)
                imp->EndRecording();
            glFinish();
            const std::string what = "levels " + std::to_string(levels) + (recording ? ", recording" : ", arrays");
            // The four points lie 8 pixels in from the corners, one in each quarter of the target
            // and so one in each texel. A picture upside down would show blue here, and a mirrored
            // one green. Coordinates that never arrive would give one colour at all four.
            EXPECT_EQ(pixel(8, 8), 0xFF0000u) << what;
            EXPECT_EQ(pixel(kWidth - 8, 8), 0x00FF00u) << what;
            EXPECT_EQ(pixel(8, kHeight - 8), 0x0000FFu) << what;
            EXPECT_EQ(pixel(kWidth - 8, kHeight - 8), 0xFFFFFFu) << what;
        }
        // The texture is taken off the stage before the test gives up its reference.
        device->SetTexture(0, nullptr);
        texture->Release();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Shader and streams are reset first, so the device no longer draws from these buffers when
    // they are released.
    device->SetVertexShader(0x112);
    device->SetStreamSource(0, nullptr, 0);
    device->SetStreamSource(1, nullptr, 0);
    positionBuffer->Release();
    uvBuffer->Release();
}
