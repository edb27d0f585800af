// The vertex shader list, declarations, compilation and look-up, and the constants of the shaders
// that need no scene, through a recording device.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "render/BillboardShaderParams.h"
#include "render/ShaderParams.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/ShaderTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace {

// The order is part of the contract: it is the order of the shader list and of compilation, so an
// index here also selects the matching entry in device.declarations and device.programs.
// "BumpDeform" is 6 in each.
const std::vector<std::string> kVertexShaderNames = {
    "Simple", "SimpleDeform", "Text",       "KyvEvidence", "Lightmap",    "Bump",              "BumpDeform",
    "BumpLightmap", "Env",    "EnvDeform", "EnvLightmap", "BumpDiffuse", "BumpDiffuseDeform", "Billboard"};

// Builds the declaration word that selects a stream: S(5) is 0x20000005.
constexpr uint32_t S(uint32_t stream) { return 0x20000000u + stream; }
// Builds the word that binds a register to a data type, with the type from bit 16 up and the
// register below it: R(1, F2) is 0x40000000 + 0x10000 + 1 = 0x40010001.
constexpr uint32_t R(uint32_t reg, uint32_t type) { return 0x40000000u + type * 65536u + reg; }
constexpr uint32_t kEnd = 0xFFFFFFFFu;
// Type codes for the second argument of R: F3 adds 0x20000 to the word and C adds 0x40000.
constexpr uint32_t F1 = 0, F2 = 1, F3 = 2, C = 4;

using ShaderListTest = ShaderTest;

// Shader objects live longer than their device parts. ReleaseAll drops the handle and the
// declaration but leaves the objects listed, and a second CreateAll fills the same objects again
// instead of adding new ones.
TEST_F(ShaderListTest, TheDeviceMakesTheCatalogueOnceAndMakesItsDevicePartsAgainOnReCreation) {
    D3DShader::CreateAll();
    EXPECT_EQ(VertexShaderNames(), kVertexShaderNames);
    ASSERT_EQ(device.declarations.size(), 14u);
    // Remembers the addresses in list order, to prove after the second CreateAll that the same
    // objects are still there.
    std::vector<D3DShader *> objects;
    std::vector<uint32_t *> declarations;
    for (D3DShader *shader = D3DShader::GetShaderList().mpHead; shader; shader = shader->mpNext) {
        EXPECT_NE(shader->mHandle, 0u) << shader->mName;
        objects.push_back(shader);
        declarations.push_back(shader->mpDeclaration);
    }

    // Both recordings are emptied so that the counts below cover just the release and the second
    // creation, not the first one.
    device.calls.clear();
    device.declarations.clear();
    D3DShader::ReleaseAll();
    EXPECT_EQ(device.CallsStartingWith("DeleteVertexShader").size(), 14u);
    EXPECT_EQ(device.calls.front(), "DeleteVertexShader(3)");
    for (D3DShader *shader : objects) {
        EXPECT_EQ(shader->mHandle, 0u);
        EXPECT_EQ(shader->mpDeclaration, nullptr);
    }

    D3DShader::CreateAll();
    EXPECT_EQ(VertexShaderNames(), kVertexShaderNames);
    EXPECT_EQ(device.declarations.size(), 14u) << "one compilation per object";
    size_t i = 0;
    for (D3DShader *shader = D3DShader::GetShaderList().mpHead; shader; shader = shader->mpNext, ++i) {
        // Same address at the same position: the objects were neither made anew nor reordered.
        EXPECT_EQ(shader, objects[i]);
        EXPECT_NE(shader->mHandle, 0u);
        ASSERT_NE(shader->mpDeclaration, nullptr);
    }
}

// The render device makes the shaders with the device and keeps them when it makes the device again.
TEST(ShaderDeviceTest, TheRenderDeviceMakesTheShadersOnceAndDeletesThemAtShutdown) {
    // This test goes through RenderDevice::CreateDevice rather than the fixture, so it brings its
    // own console and Direct3D recorder and has to clean up the static state itself at the end.
    TestConsole console;
    RenderTest::RecordingDirect3D d3d;
    RenderDevice::mpD3D = &d3d;
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    std::vector<std::string> names;
    for (const D3DShader *shader = D3DShader::GetShaderList().mpHead; shader; shader = shader->mpNext)
        names.emplace_back(shader->mName.c_str());
    EXPECT_EQ(names, kVertexShaderNames);
    D3DShader *first = D3DShader::GetShaderList().mpHead;
    EXPECT_EQ(d3d.Device().Matching("CreateVertexShader").size(), 14u);

    // With a device already present, this call releases the shaders' device parts, resets and
    // compiles them again, while the list keeps its 14 objects.
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    EXPECT_EQ(D3DShader::GetShaderList().mCount, 14);
    EXPECT_EQ(D3DShader::GetShaderList().mpHead, first);
    EXPECT_EQ(d3d.Device().Matching("DeleteVertexShader").size(), 14u) << "released once before the reset";
    // The recorder isn't cleared in between, so the counts add up: 14 creations from the first
    // call and 14 from the second.
    EXPECT_EQ(d3d.Device().Matching("CreateVertexShader").size(), 28u);
    EXPECT_NE(D3DShader::FindShader("Billboard")->mHandle, 0u);

    // Unlike ReleaseAll, Shutdown also empties the shader list.
    RenderDevice::Shutdown();
    EXPECT_EQ(D3DShader::GetShaderList().mCount, 0);
    // These caches are static and would carry the states of this test's device over to a later
    // test, whose first calls could then be taken for repeats and not sent.
    RenderDevice::mRenderStates.clear();
    for (auto &stage : RenderDevice::mTextureStageStates)
        stage.clear();
}

TEST_F(ShaderListTest, EachClassDeclaresItsInputsStreamByStream) {
    D3DShader::CreateAll();
    // Row i belongs to kVertexShaderNames[i]. In each row the register number equals the stream
    // number. The Deform variants add streams 3 and 4 to their plain shader, KyvEvidence uses 6
    // instead of 5, and the BumpDiffuse pair adds 7; Text and Billboard stop after stream 1.
    const std::vector<std::vector<uint32_t>> expected = {
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(3), R(3, F3), S(4), R(4, C), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(6), R(6, F1), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(3), R(3, F3), S(4), R(4, C), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(3), R(3, F3), S(4), R(4, C), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(5), R(5, F2), S(7), R(7, F3), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), S(2), R(2, F3), S(3), R(3, F3), S(4), R(4, C), S(5), R(5, F2), S(7),
         R(7, F3), kEnd},
        {S(0), R(0, F3), S(1), R(1, F2), kEnd},
    };
    // Fatal on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(device.declarations.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(device.declarations[i], expected[i]) << kVertexShaderNames[i];
    // "Simple" in the words the device receives.
    EXPECT_EQ(device.declarations[0], (std::vector<uint32_t>{0x20000000, 0x40020000, 0x20000001, 0x40010001, 0x20000002,
                                                             0x40020002, 0x20000005, 0x40010005, 0xFFFFFFFF}));
    // The built-in programs are ARB vertex programs.
    EXPECT_EQ(device.programs[6].rfind("!!ARBvp1.0", 0), 0u) << "BumpDeform";
}

TEST_F(ShaderListTest, LookupsAreExactAndFailuresAreReportedEveryTime) {
    EXPECT_EQ(D3DShader::FindShader("Simple"), nullptr) << "nothing exists before the device";
    D3DShader::CreateAll();

    ASSERT_NE(D3DShader::FindShader("Billboard"), nullptr);
    EXPECT_EQ(D3DShader::FindShader("Billboard")->mName, "Billboard");
    EXPECT_EQ(D3DShader::FindShader("simple"), nullptr);
    EXPECT_EQ(D3DShader::FindShader(""), nullptr);
    EXPECT_EQ(D3DShader::FindShader("simple"), nullptr);
    // One line per failed look-up, in order, with "simple" reported twice: failures aren't
    // remembered. The empty name fails here, although the pixel shader look-up turns it into
    // "Simple". The successful "Billboard" look-ups leave no line.
    EXPECT_EQ(Lines("Render"), (std::vector<std::string>{"FindShader:Unable to find shader \"Simple\"",
                                                         "FindShader:Unable to find shader \"simple\"",
                                                         "FindShader:Unable to find shader \"\"",
                                                         "FindShader:Unable to find shader \"simple\""}));
}

TEST_F(ShaderListTest, AProgramTheDeviceRefusesLeavesTheShaderWithoutHandleAndIsReported) {
    ScratchFolder folder;
    // A program file in vtx_programs is used in place of the built-in one, which lets the test
    // plant text carrying the mark that makes the recording device refuse it.
    ScratchFolder::Write("vtx_programs/simple.vs", std::string("!!ARBvp1.0\n# ") + RecordingD3DDevice::kFailureMark +
                                                       "\nEND\n");
    D3DShader::CreateAll();
    D3DShader *simple = D3DShader::FindShader("Simple");
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(simple->mHandle, 0u) << "the device's failure handle is not kept";
    EXPECT_NE(D3DShader::FindShader("SimpleDeform")->mHandle, 0u);
    const std::vector<std::string> lines = Lines();
    // One refused program makes three lines: the failing step, the system error and the program's
    // file name. The other 13 shaders compile silently.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "CompileVertexShader");
    // Just the prefix is compared, leaving the error text itself open.
    EXPECT_EQ(lines[1].rfind("WINDOWS ERROR: (", 0), 0u);
    EXPECT_EQ(lines[2], "simple.vs") << "a file-named class shows its file name";

    // A device re-creation tries again, with the same result.
    D3DShader::ReleaseAll();
    D3DShader::CreateAll();
    EXPECT_EQ(simple->mHandle, 0u);
    // The second attempt adds its own three lines to the first three.
    EXPECT_EQ(Lines().size(), 6u);
}

TEST_F(ShaderListTest, NothingIsDrawnThroughAShaderWithoutDeviceShader) {
    ScratchFolder folder;
    ScratchFolder::Write("vtx_programs/simple.vs", std::string("# ") + RecordingD3DDevice::kFailureMark + "\n");
    D3DShader::CreateAll();
    device.calls.clear();
    RenderDevice::SetVertexShader(D3DShader::FindShader("Simple"));
    RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1);
    RenderDevice::DrawPrimitive(D3DPT_TRIANGLELIST, 0, 3, 1);
    // The whole recording is this one call, so both draws were dropped before they reached the
    // device.
    EXPECT_EQ(device.calls, std::vector<std::string>{"SetVertexShader(0)"});
    // A shader with a handle makes drawing work again: the suppression depends on the current
    // shader and doesn't persist.
    RenderDevice::SetVertexShader(D3DShader::FindShader("SimpleDeform"));
    RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1);
    EXPECT_EQ(device.CallsStartingWith("DrawIndexedPrimitive").size(), 1u);
    RenderDevice::SetVertexShader(nullptr);
}

// The constants a shader wrote during one Apply, register by register.
std::vector<int> WrittenRegisters(const RecordingD3DDevice &device) {
    std::vector<int> registers;
    // stoi stops at the first character that isn't a digit, so "SetVertexShaderConstant(20,..."
    // yields 20. Order and repeated registers are kept, which lets tests check the sequence of
    // writes.
    for (const std::string &call : device.CallsStartingWith("SetVertexShaderConstant("))
        registers.push_back(std::stoi(call.substr(std::string("SetVertexShaderConstant(").size())));
    return registers;
}

TEST_F(ShaderListTest, TextWritesOnlyItsTransformAndAlphaMode) {
    D3DShader::CreateAll();
    D3DXMATRIX world;
    // Direct3D's row-vector matrices keep the translation in the fourth row, so it appears as the
    // w of registers 0 to 2 once the shader transposes the product.
    Windows::D3DXMatrixTranslation(&world, 1.0f, 2.0f, 3.0f);
    device.SetDeviceTransform(D3DTS_WORLD, world);
    device.calls.clear();
    Ptr<Agent> none;
    D3DShader::FindShader("Text")->Apply(none, ShaderParams(), false);
    // The exact list also proves that nothing beyond the transform is written, such as the
    // register 20 that Billboard and Env fill.
    EXPECT_EQ(WrittenRegisters(device), (std::vector<int>{0, 1, 2, 3}));
    // world x identity view and projection, transposed: the translation is the last column.
    EXPECT_EQ(device.RegisterText(0), "1,0,0,1");
    EXPECT_EQ(device.RegisterText(1), "0,1,0,2");
    EXPECT_EQ(device.RegisterText(2), "0,0,1,3");
    EXPECT_EQ(device.RegisterText(3), "0,0,0,1");
    EXPECT_EQ(RenderDevice::mCurrentAlphaMode, 1);
}

TEST_F(ShaderListTest, BillboardPlacesTheQuadWithItsOwnProjection) {
    D3DShader::CreateAll();
    D3DXMATRIX projection;
    // Maps 640 by 480 units to clip space: _11 is 2/640 = 0.003125 and _41 is -1.
    Windows::D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, 640.0f, 0.0f, 480.0f, 0.01f, 100.0f);
    BillboardShaderParams params;
    params.mPosition = Vector3(10.0f, 20.0f, 0.0f);
    params.mScale = Vector3(24.0f, 24.0f, 1.0f);
    params.mColor = Color(1.0f, 0.5f, 0.25f, 0.75f);
    // Stored as a pointer, so the matrix has to stay alive until Apply has run.
    params.mpProjection = &projection;
    device.calls.clear();
    Ptr<Agent> none;
    D3DShader::FindShader("Billboard")->Apply(none, params, false);
    EXPECT_EQ(WrittenRegisters(device), (std::vector<int>{20, 0, 1, 2, 3, 10, 11, 12}));
    EXPECT_EQ(device.RegisterText(20), "1,0,0.5,1");
    EXPECT_EQ(device.Register(0)[0], projection._11);
    // _41 is -1 while _14 is 0, so a matrix written without transposing would fail here.
    EXPECT_EQ(device.Register(0)[3], projection._41) << "transposed";
    // Position and scale have three components and get 0 as the fourth; the colour fills its
    // register completely.
    EXPECT_EQ(device.RegisterText(10), "10,20,0,0");
    EXPECT_EQ(device.RegisterText(11), "24,24,1,0");
    EXPECT_EQ(device.RegisterText(12), "1,0.5,0.25,0.75");
    EXPECT_EQ(RenderDevice::mCurrentAlphaMode, 1);
}

TEST_F(ShaderListTest, EnvironmentReflectivityIsClampedAndNotANumberCountsAsFull) {
    D3DShader::CreateAll();
    struct Reflective : ShaderParams {
        float reflectivity = 0.0f;
        float GetReflectivity() const override { return reflectivity; }
    };
    RenderDevice::mEyePosition = Vector3(1.0f, 2.0f, 3.0f);
    // Values are limited to 0 to 1, and NaN must end as 1, not reach the shader.
    const struct {
        float reflectivity;
        float expected;
    } cases[] = {{2.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    Ptr<Agent> none;
    for (const auto &c : cases) {
        Reflective params;
        params.reflectivity = c.reflectivity;
        D3DShader::FindShader("Env")->Apply(none, params, false);
        // The reflectivity travels in the w of register 22. Registers keep their last written
        // value, so each pass reads what its own Apply wrote and the recording needs no clearing.
        EXPECT_EQ(device.Register(22)[3], c.expected) << c.reflectivity;
        EXPECT_EQ(device.RegisterText(20), "1,0,0.5,1");
        // Without an agent the object space is the world.
        EXPECT_EQ(device.RegisterText(21), "1,2,3,0");
        EXPECT_EQ(device.RegisterText(23), "0,1,0,1");
    }
    // The eye position is static and would otherwise stay set for later tests.
    RenderDevice::mEyePosition = Vector3();
}

} // namespace
