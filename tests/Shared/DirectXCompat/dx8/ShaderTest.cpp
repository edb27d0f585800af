// Shader assembly from "vtx_programs/", vertex shaders as ARB vertex programs per context, pixel
// shaders as fragment programs.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include "Shared/DirectXCompat/dx8/D3DXShader.h"
#include "Shared/DirectXCompat/dx8/IDirect3DSurface8.h"
#include "Shared/RenderStuff/Basics.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceFolderGuard.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tovik;

namespace {

// The text has 53 characters, so sizeof gives 54 with the closing NUL, the size Assemble reports
// for it. The tests hand the same vertex program to CreatePixelShader as well, because the traced
// GL records the text and does not compile it.
const char kProgram[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";

// Assemble covers the path from a source or file name to program text, and Create the path from
// program text to a shader handle. Relative paths in the tests resolve inside the scratch folder,
// which is also where "vtx_programs/" is looked for. GL calls go to the fixture's trace, so a test
// clears the trace just before the step whose calls it wants to count or compare.
class ShaderTest : public DeviceFixture {
protected:
    // The text D3DXAssembleShader makes of the source, or "<failed>".
    std::string Assemble(const std::string &source, uint32_t *size = nullptr) {
        // The buffer belongs to the caller once the call succeeds, and Release must then return 0,
        // which shows that nothing else still holds it.
        Windows::ID3DXBuffer *compiled = nullptr;
        if (Windows::D3DXAssembleShader(source.data(), static_cast<Windows::UINT>(source.size()), 0, nullptr,
                                        &compiled, nullptr) != 0)
            return "<failed>";
        // The copy is taken before Release and ends at the first NUL, so a NUL left inside the
        // program would show up as a shortened text.
        std::string text(static_cast<const char *>(compiled->GetBufferPointer()));
        if (size)
            *size = compiled->GetBufferSize();
        EXPECT_EQ(compiled->Release(), 0u);
        return text;
    }
    // The result code goes into last, so a test checks last before it trusts the handle. The API
    // wants DWORD tokens, but here the pointer leads to plain program text, hence the cast. A
    // refused create does not leave the initial 0 in the handle: it comes back as 1.
    Windows::DWORD Create(const char *text, const uint32_t *declaration) {
        Windows::DWORD handle = 0;
        last = device->CreateVertexShader(declaration, reinterpret_cast<const Windows::DWORD *>(text), &handle, 0);
        return handle;
    }
    ScratchFolder folder;
    Windows::HRESULT last = 0;
    // One stream with position-sized floats in register 0, three more in register 1 and two in
    // register 2, 32 bytes a vertex. The drawer picks its piece from this layout, and the tests
    // expect number 25 for it, so changing a register or type here changes that number.
    const uint32_t declaration[5] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
                                     D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_END};
};

} // namespace

// A name is replaced by the contents of the file under "vtx_programs/"; a source that names no
// readable file there comes back unchanged and still counts as success.
TEST_F(ShaderTest, AssemblyTakesTheProgramFileInPlaceOfItsName) {
    ScratchFolder::Write("vtx_programs/simple.vs", kProgram);
    uint32_t size = 0;
    EXPECT_EQ(Assemble("simple.vs", &size), kProgram);
    EXPECT_EQ(size, sizeof(kProgram)) << "the text and its NUL";
    EXPECT_EQ(Assemble("missing.vs"), "missing.vs") << "without a file the source is the text";
    // The explicit length of 3 keeps the NUL inside the string. It has to come back as a space,
    // otherwise the program would end after "a" for whoever reads it as a C string.
    ScratchFolder::Write("vtx_programs/nul.vs", std::string("a\0b", 3));
    EXPECT_EQ(Assemble("nul.vs"), "a b");
    ScratchFolder::Write("secret.vs", "secret");
    EXPECT_EQ(Assemble("../secret.vs"), "../secret.vs") << "names never leave the folder";
    // The file holds just "secret", so reading it would put the match at 0. Finding it at 19,
    // behind the 13 characters of "vtx_programs/" and the 6 of "../../", shows that the source
    // itself came back.
    EXPECT_EQ(Assemble("vtx_programs/../../secret.vs").find("secret"), std::string("vtx_programs/../../").size());
    // The directive names a file under the resource folder.
    ScratchFolder::Write("shaders/skin.vp", "!!ARBvp1.0\nEND\n");
    // The tab, the space before the line end and the line end itself must not become part of the
    // path. Unlike a bare program name, this path is not put under "vtx_programs/".
    char *loaded = LoadShaderName("# loadShaderName:\t shaders/skin.vp \n");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded, "!!ARBvp1.0\nEND\n");
    // The text is handed over as a malloc block, so the caller frees it with free and not with
    // delete.
    std::free(loaded);
    EXPECT_EQ(LoadShaderName("# loadShaderName: ../secret.vs"), nullptr);
    // Null also stands for a text without the directive, so a caller can't tell that case from a
    // file that was refused.
    EXPECT_EQ(LoadShaderName("!!ARBvp1.0\nEND\n"), nullptr);

    // The pointer starts as a non-null dummy so that the null found afterwards proves the call
    // wrote it, even though the call fails for want of an output buffer.
    Windows::ID3DXBuffer *errors = reinterpret_cast<Windows::ID3DXBuffer *>(1);
    EXPECT_EQ(Windows::D3DXAssembleShader("x", 1, 0, nullptr, nullptr, &errors), Windows::kGenericFailure);
    EXPECT_EQ(errors, nullptr);
}

// Program files are read only beneath the game's folders: a link in "vtx_programs/" (or the
// folder itself) that leads out is no file, however it is written; one that stays inside is read.
TEST_F(ShaderTest, AProgramFileBehindALinkThatLeadsOutIsNotRead) {
    namespace fs = std::filesystem;
    EnvironmentGuard environment{"QUORVANE_USER_DIRECTORY"};
    EnvironmentGuard::Put("QUORVANE_USER_DIRECTORY", nullptr);
    ResourceFolderGuard resourceFolder;
    // The directive is resolved against the resource folder and the bare names against the working
    // folder; pointing the first at the scratch folder puts both in one tree.
    Bundle::SetResourceFolder(folder.Path().string());
    // The suffix is joined to the string rather than added as a path element, so the folder is a
    // sibling. Its name also begins with the whole scratch path, so a plain comparison of leading
    // characters would take it for something inside.
    const fs::path outside = folder.Path().string() + "-outside";
    fs::create_directories(outside);
    ScratchFolder::Write((outside / "secret.vs").string(), "secret");
    ScratchFolder::Write("shaders/skin.vp", kProgram);
    fs::create_directories("vtx_programs");
    // A relative link is resolved from the folder that holds it: the first ".." leaves
    // "vtx_programs", the second leaves the scratch folder.
    fs::create_symlink("../../" + outside.filename().string() + "/secret.vs", "vtx_programs/out-relative.vs");
    fs::create_symlink(outside / "secret.vs", "vtx_programs/out-absolute.vs");
    fs::create_symlink("../shaders/skin.vp", "vtx_programs/inside.vs");
    fs::create_symlink(outside / "secret.vs", "shaders/out.vp");
    EXPECT_EQ(Assemble("inside.vs"), kProgram);
    // Getting the name back means the file was not read; had the link been followed, the result
    // would be "secret".
    EXPECT_EQ(Assemble("out-relative.vs"), "out-relative.vs");
    EXPECT_EQ(Assemble("out-absolute.vs"), "out-absolute.vs");
    EXPECT_EQ(LoadShaderName("# loadShaderName: shaders/out.vp"), nullptr);
    // The folder swapped for a link out.
    fs::rename("vtx_programs", "vtx_programs-old");
    // The old folder had to be renamed first, as a link can't be created over an existing name.
    // This time "secret.vs" is an ordinary file and the way out is the folder above it, so
    // checking the last path element alone would not notice.
    fs::create_directory_symlink(outside, "vtx_programs");
    EXPECT_EQ(Assemble("secret.vs"), "secret.vs");
    // The sibling lies beyond the scratch folder, so the test removes it itself.
    fs::remove_all(outside);
}

// A missing file is reported once per name although the lookup is repeated, so a shader asked for
// again and again does not flood the log.
TEST_F(ShaderTest, AMissingProgramFileIsOneErrorNamingWhereItWasLookedFor) {
    LogCapture log;
    EXPECT_EQ(Assemble("absentOnce.vs"), "absentOnce.vs");
    EXPECT_EQ(Assemble("absentOnce.vs"), "absentOnce.vs");
    EXPECT_EQ(Assemble(kProgram), kProgram) << "program text is no file name";
    const std::string where = std::filesystem::current_path().string() + "/vtx_programs/absentOnce.vs";
    std::vector<std::string> shaderLines;
    for (const std::string &line : log.Lines())
        if (line.find("[D3DXShader]") != std::string::npos)
            shaderLines.push_back(line);
    // Comparing the whole list, not searching in it, shows both that the second request was silent
    // and that assembling plain program text logged nothing.
    EXPECT_EQ(shaderLines, std::vector<std::string>{"ERROR [D3DXShader] The program file \"absentOnce.vs\" is missing: "
                                                    "looked for " + where});
}

// Bit 0 of the handle tells a created shader from a vertex format code, which is even, such as
// 0x112. The handles here run 3, 5; the value 1 is what a failed create gives back.
TEST_F(ShaderTest, VertexShadersHaveOddHandlesAndSelectTheirPiece) {
    // Created while the device's own context is current: a device without a window has the null one.
    int other = 0;
    // Create loads the program into whichever context is current, so this has to come first for
    // the later call with the null context to find it loaded.
    MakeGLContextCurrent(NullGLContextRef);
    const Windows::DWORD handle = Create(kProgram, declaration);
    ASSERT_EQ(last, 0);
    EXPECT_EQ(handle, 3u);
    // 0x8620 is GL_VERTEX_PROGRAM_ARB. The length passed is the 53 characters without the NUL,
    // since GL takes a counted string.
    EXPECT_TRUE(trace.Has("glProgramStringARB(0x8620,0x8875," + std::to_string(std::strlen(kProgram)) + ",ptr)"))
        << trace.Joined();
    trace.Clear();
    EXPECT_EQ(device->Shaders().SetVertexShader(handle, NullGLContextRef), 0);
    // The exact list leaves no room for a second upload. The bound name is 0 because the traced GL
    // hands out 0 for each program.
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glEnable(0x8620)", "glBindProgramARB(0x8620,0x0)"}))
        << "loaded once, in the context current at creation";
    EXPECT_EQ(device->Drawer().GetRenderPiece(nullptr), RenderPieceRecord(25));

    // Another context loads the program again under a name of its own, once.
    trace.Clear();
    // The address of a local int serves as the identity of a second context. No real context
    // stands behind it; the shader table needs just a key that differs from the null one.
    device->Shaders().SetVertexShader(handle, GLContextRef::FromOther(&other));
    EXPECT_EQ(trace.Count("glGenProgramsARB"), 1u);
    EXPECT_EQ(trace.Count("glProgramStringARB"), 1u);
    trace.Clear();
    device->Shaders().SetVertexShader(handle, GLContextRef::FromOther(&other));
    EXPECT_EQ(trace.Count("glProgramStringARB"), 0u);

    trace.Clear();
    // An even value is a vertex format: the vertex program is switched off, and the piece now
    // follows from the format instead of a declaration.
    EXPECT_EQ(device->SetVertexShader(0x112), 0);
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glDisable(0x8620)"}));
    EXPECT_EQ(device->Shaders().CurrentFVF(), 0x112u);
    EXPECT_EQ(device->Drawer().GetRenderPiece(nullptr), RenderPieceRecord(1));
    // The handle of a failed create and a handle that was never given out, 99, are refused with
    // different codes.
    EXPECT_EQ(device->SetVertexShader(1), -1);
    EXPECT_EQ(device->SetVertexShader(99), D3DERR_INVALIDCALL) << "no such shader";

    // The marker sits in a program comment, so GL would still accept the text. The shader gets a
    // normal handle, but selecting it turns vertex programs off.
    const std::string disabled = std::string(kProgram) + "# DISABLED \n";
    const Windows::DWORD fixed = Create(disabled.c_str(), declaration);
    EXPECT_EQ(fixed, 5u);
    trace.Clear();
    device->SetVertexShader(fixed);
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glDisable(0x8620)"}));
    EXPECT_EQ(device->Drawer().GetRenderPiece(nullptr), RenderPieceRecord(25)) << "its piece still draws";

    // Around a texture read-back: programs off, then the current shader again.
    device->SetVertexShader(handle);
    // The trace is cleared between the two calls, so the glEnable found below can come from the
    // restore alone.
    device->DisableVertexProgram();
    trace.Clear();
    device->RestoreVertexShader();
    EXPECT_TRUE(trace.Has("glEnable(0x8620)")) << trace.Joined();

    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    trace.Clear();
    // The count is in registers of four floats, not in floats: 2 starting at 4 writes registers 4
    // and 5 from eight values. They are environment parameters, which GL shares among the programs
    // of a target, so they outlast a change of shader.
    EXPECT_EQ(device->SetVertexShaderConstant(4, constants, 2), 0);
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glProgramEnvParameter4fvARB(0x8620,0x4,[1,2,3,4])",
                                                       "glProgramEnvParameter4fvARB(0x8620,0x5,[5,6,7,8])"}));
}

// Setting a render target, even the one already in use, replaces the selected shader by format
// 0x44, so a caller has to select its shader again afterwards.
TEST_F(ShaderTest, ARenderTargetChangeLeavesTheVertexProgramForThePretransformedFormat) {
    const Windows::DWORD handle = Create(kProgram, declaration);
    ASSERT_EQ(device->SetVertexShader(handle), 0);
    ASSERT_EQ(device->Shaders().CurrentHandle(), handle);
    Windows::IDirect3DSurface8 *back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, &back), 0);
    trace.Clear();
    ASSERT_EQ(device->SetRenderTarget(back, nullptr), 0);
    // Before the old target goes and again in the new context.
    EXPECT_EQ(trace.Count("glDisable(0x8620)"), 2u) << trace.Joined();
    EXPECT_EQ(device->Shaders().CurrentFVF(), 0x44u);
    EXPECT_EQ(device->Drawer().GetRenderPiece(nullptr), RenderPieceRecord(6));
    back->Release();
}

TEST_F(ShaderTest, AProgramGLRejectsIsAFailedCompile) {
    // GL reports -1 here when a program is accepted; any position from 0 up marks an error, so 3
    // makes the next load fail.
    trace.integers[GL_PROGRAM_ERROR_POSITION_ARB] = 3;
    trace.strings[GL_PROGRAM_ERROR_STRING_ARB] = "bad token";
    const Windows::DWORD handle = Create("simple.vs", declaration);
    EXPECT_EQ(last, Windows::kGenericFailure);
    // The refused create still writes a handle, 1, which no good shader gets since those start at
    // 3. Selecting it fails with -1.
    EXPECT_EQ(handle, 1u);
    EXPECT_TRUE(Logged("bad token"));
    EXPECT_TRUE(Logged("program compile fail"));
    EXPECT_EQ(device->SetVertexShader(handle), -1);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const Windows::DWORD *>(kProgram), nullptr),
              Windows::kGenericFailure);
}

TEST_F(ShaderTest, AFailedCreateDeletesTheProgramNameItMade) {
    trace.integers[GL_PROGRAM_ERROR_POSITION_ARB] = 3;
    trace.strings[GL_PROGRAM_ERROR_STRING_ARB] = "bad token";
    // Clearing drops the recorded calls but keeps the error position and string set above, which
    // Create needs in order to fail.
    trace.Clear();
    Create(kProgram, declaration);
    EXPECT_EQ(last, Windows::kGenericFailure);
    EXPECT_EQ(trace.Count("glGenProgramsARB"), 1u);
    // One name made and one deleted: a load that fails after glGenProgramsARB must not leave its
    // name behind in the context.
    EXPECT_EQ(trace.Count("glDeleteProgramsARB"), 1u) << trace.Joined();
}

TEST_F(ShaderTest, AWindowContextThatIsNotTheOneThatLoadedTheProgramsLoadsThemAgain) {
    std::unique_ptr<Cocoa::OpenGLContext> context = Cocoa::OpenGLContext::CreateOffscreen();
    // A real context is needed because the test is about its lifetime; where none can be made the
    // test is skipped.
    if (!context)
        GTEST_SKIP() << "no display";
    const Windows::DWORD handle = Create(kProgram, declaration);
    ASSERT_EQ(last, 0);
    // The reference holds the address without owning the context, so it can still be used as a key
    // after the context is destroyed.
    const GLContextRef ref(context.get());
    trace.Clear();
    device->Shaders().SetVertexShader(handle, ref);
    device->Shaders().SetVertexShader(handle, ref);
    EXPECT_EQ(trace.Count("glGenProgramsARB"), 1u) << "loaded once in the context";
    // Once the context is gone, its address names no context that holds the programs (a context
    // made there later is another one).
    context.reset();
    trace.Clear();
    device->Shaders().SetVertexShader(handle, ref);
    EXPECT_EQ(trace.Count("glGenProgramsARB"), 1u) << "loaded anew";
}

TEST_F(ShaderTest, PixelShadersNeedTheFragmentProgramExtension) {
    // The value 77 shows that a refusal for lack of the extension leaves the caller's handle
    // untouched, unlike a rejected program, which sets it to 0xFFFFFFFF below.
    Windows::DWORD handle = 77;
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const Windows::DWORD *>(kProgram), &handle),
              Windows::kGenericFailure);
    EXPECT_EQ(handle, 77u);
    EXPECT_EQ(device->SetPixelShader(0), 0);
    EXPECT_EQ(trace.Count("glDisable(0x8804)"), 0u) << "no fragment program was ever made";

    // The extension string is changed after a first refusal and the next create succeeds, so the
    // refusal must not be remembered.
    trace.strings[GL_EXTENSIONS] = "GL_ARB_fragment_program";
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const Windows::DWORD *>(kProgram), &handle), 0);
    EXPECT_EQ(handle, 0u) << "the traced GL names every program 0";
    // The handle of a pixel shader is the GL program name itself, so 5 is bound as it stands
    // although no create returned it. The value 0 is kept for switching fragment programs off.
    device->SetPixelShader(5);
    Windows::DWORD current = 0;
    device->GetPixelShader(&current);
    EXPECT_EQ(current, 5u);
    EXPECT_TRUE(trace.Has("glBindProgramARB(0x8804,0x5)"));
    trace.Clear();
    device->SetPixelShader(0);
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glDisable(0x8804)"}));
    const float constant[4] = {};
    // The error is queued before the call, which fails because it asks GL for errors after setting
    // the constant.
    trace.errors.push_back(GL_INVALID_VALUE);
    EXPECT_EQ(device->SetPixelShaderConstant(0, constant, 1), Windows::kGenericFailure);

    // A program GL rejects is deleted again.
    trace.integers[GL_PROGRAM_ERROR_POSITION_ARB] = 3;
    trace.Clear();
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const Windows::DWORD *>(kProgram), &handle),
              Windows::kGenericFailure);
    EXPECT_EQ(handle, 0xFFFFFFFFu);
    EXPECT_EQ(trace.Count("glGenProgramsARB"), 1u);
    EXPECT_EQ(trace.Count("glDeleteProgramsARB"), 1u) << trace.Joined();
}
