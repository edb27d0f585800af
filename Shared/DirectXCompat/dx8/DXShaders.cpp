/*
 * Turns the device's shader calls into ARB assembly programs. CreateVertexShader compiles the text
 * in the current context and appends a record; SetVertexShader maps the odd handle back to that
 * record and binds the name ProgramIn keeps for the given context, compiling the text there on
 * first use. Records are only ever appended, so a handle stays valid as long as the object lives.
 * Pixel shaders have no record: their handle is the GL program name itself.
 */
#include "Shared/DirectXCompat/dx8/DXShaders.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/TovikExceptions.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/OpenGLContext.h"

#include <cstdlib>
#include <cstring>

namespace Tovik {

namespace {

constinit LogChannel gDXShadersLog("code", "DXShaders", 4);

// Set once any fragment program exists: only then does selecting no pixel shader touch GL.
bool gFragmentProgramCreated = false;

} // namespace

// The flag is shared by every DXShaders object. After this, SetPixelShader(0) leaves GL alone
// until CreatePixelShader sets the flag again.
void DXShaders::ForgetFragmentPrograms() {
    gFragmentProgramCreated = false;
}

namespace {

// Hands the text to GL as the bound program of the target; false when GL rejects it (its message
// is logged).
bool LoadProgramString(GLenum target, const char *text) {
    gGL.ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
    // GL answers -1 when it accepted the string, otherwise the offset at which it stopped.
    GLint position = -1;
    gGL.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    if (position == -1)
        return true;
    const char *message = reinterpret_cast<const char *>(gGL.GetString(GL_PROGRAM_ERROR_STRING_ARB));
    gDXShadersLog.Error("program rejected at %d: %s", static_cast<int>(position), message ? message : "");
    return false;
}

// Records 0, 1 and 2 get handles 3, 5 and 7, which keeps 1 free for kFailedHandle. Record and
// SetVertexShader reverse this with (handle - 3) / 2.
Windows::DWORD HandleOf(size_t record) {
    return static_cast<Windows::DWORD>(2 * record + 3);
}

} // namespace

IDirect3DDeviceSupport::~IDirect3DDeviceSupport() {
    // The text comes from strdup, so it goes back through free, not delete.
    std::free(programText);
}

namespace {

uint64_t SerialOfShaderContext(const GLContextRef &context) {
    return context.mNSContext ? Cocoa::OpenGLContext::LiveSerial(context.mNSContext) : 0;
}

} // namespace

void DXShaders::ForgetDestroyedContexts() {
    for (auto it = mPrograms.begin(); it != mPrograms.end();) {
        // An entry without an NSContext has no serial to compare and is kept.
        if (it->first.mNSContext && SerialOfShaderContext(it->first) != it->second.serial)
            it = mPrograms.erase(it);
        else
            ++it;
    }
}

// The reference points into a vector that a later call may resize or replace, so use it before
// calling this again.
DXShaders::LoadedProgram &DXShaders::ProgramIn(const GLContextRef &context, size_t record) {
    const uint64_t serial = SerialOfShaderContext(context);
    auto found = mPrograms.find(context);
    if (found == mPrograms.end()) {
        // A context seen for the first time: the entries of destroyed ones go first.
        ForgetDestroyedContexts();
        found = mPrograms.emplace(context, ContextPrograms{serial, {}}).first;
    } else if (found->second.serial != serial) {
        // Same address but another context: the stored names died with the old one, so they are
        // dropped without a GL delete.
        found->second = ContextPrograms{serial, {}};
    }
    // CreateVertexShader asks for a record it has not appended yet. With 4 records and index 4 the
    // vector grows to 5, hence the record + 1.
    std::vector<LoadedProgram> &programs = found->second.programs;
    if (programs.size() <= record)
        programs.resize(mRecords.size() > record ? mRecords.size() : record + 1);
    return programs[record];
}

// The record joins mRecords only after everything has succeeded, so a throw leaves no handle
// behind and the unique_ptr frees the text.
Windows::DWORD DXShaders::CreateVertexShader(const Windows::DWORD *declaration, const Windows::DWORD *function) {
    auto record = std::make_unique<IDirect3DDeviceSupport>();
    record->renderPiece = FindRenderPieceByDeclaration(declaration);
    if (!record->renderPiece)
        TOVIK_THROW("Cannot find render piece", 0);
    const char *text = reinterpret_cast<const char *>(function);
    if (!text)
        TOVIK_THROW("no program", 0);
    // A copy is kept because SetVertexShader compiles the same text again for other contexts, long
    // after the caller's string may be gone.
    record->programText = strdup(text);
    if (!record->programText)
        TOVIK_THROW("dup program fail", 0);

    // Errors still pending belong to earlier calls, not to this program.
    CheckGLError("pre-glProgramStringARB", __FILE__, __LINE__);
    // The enable flag is restored below, but the binding is not: an accepted program stays bound
    // to the target.
    const bool wasEnabled = gGL.IsEnabled(GL_VERTEX_PROGRAM_ARB);
    gGL.Enable(GL_VERTEX_PROGRAM_ARB);
    gGL.GenProgramsARB(1, &record->program);
    gGL.BindProgramARB(GL_VERTEX_PROGRAM_ARB, record->program);
    const bool accepted = LoadProgramString(GL_VERTEX_PROGRAM_ARB, record->programText);
    const GLenum error = CheckGLError("glProgramStringARB", __FILE__, __LINE__);
    if (!wasEnabled)
        gGL.Disable(GL_VERTEX_PROGRAM_ARB);
    if (!accepted || error != 0) {
        gGL.DeleteProgramsARB(1, &record->program);
        record->program = 0;
        TOVIK_THROW("program compile fail", static_cast<int32_t>(error));
    }
    // The spaces are part of the match, so the word must stand between two of them.
    record->disabled = std::strstr(record->programText, " DISABLED ") != nullptr;

    const size_t index = mRecords.size();
    LoadedProgram &loaded = ProgramIn(GetCurrentGLContext(), index);
    loaded.name = record->program;
    // The name is already usable in this context, so SetVertexShader will not load it a second
    // time there.
    loaded.loaded = true;
    mRecords.push_back(std::move(record));
    return HandleOf(index);
}

const IDirect3DDeviceSupport *DXShaders::Record(Windows::DWORD handle) const {
    if (handle < 3 || (handle & 1) == 0)
        return nullptr;
    const size_t index = (handle - 3) / 2;
    return index < mRecords.size() ? mRecords[index].get() : nullptr;
}

Windows::HRESULT DXShaders::SetVertexShader(Windows::DWORD handle, const GLContextRef &context) {
    if ((handle & 1) == 0) {
        mFVF = handle;
        mCurrent = nullptr;
        gGL.Disable(GL_VERTEX_PROGRAM_ARB);
        return 0;
    }
    if (handle == kFailedHandle)
        return -1;
    // Handle 7 gives index 2. Handle 1 had to be refused above, since 1 - 3 wraps around in
    // unsigned arithmetic.
    const size_t index = (handle - 3) / 2;
    if (index >= mRecords.size())
        return static_cast<Windows::HRESULT>(0x8876086Cu);
    IDirect3DDeviceSupport *record = mRecords[index].get();
    // GL calls act on the current context while the name is filed under the given one, so the two
    // must be the same here.
    LoadedProgram &program = ProgramIn(context, index);
    if (!program.loaded) {
        gGL.Enable(GL_VERTEX_PROGRAM_ARB);
        gGL.GenProgramsARB(1, &program.name);
        gGL.BindProgramARB(GL_VERTEX_PROGRAM_ARB, program.name);
        LoadProgramString(GL_VERTEX_PROGRAM_ARB, record->programText);
        program.loaded = true;
    }
    if (record->disabled) {
        gGL.Disable(GL_VERTEX_PROGRAM_ARB);
    } else {
        gGL.Enable(GL_VERTEX_PROGRAM_ARB);
        gGL.BindProgramARB(GL_VERTEX_PROGRAM_ARB, program.name);
    }
    // A disabled shader becomes current too, so CurrentHandle and CurrentRenderPiece report it
    // although no vertex program runs.
    mCurrent = record;
    return 0;
}

Windows::DWORD DXShaders::CurrentHandle() const {
    for (size_t i = 0; mCurrent && i < mRecords.size(); ++i)
        if (mRecords[i].get() == mCurrent)
            return HandleOf(i);
    return mFVF;
}

Windows::HRESULT DXShaders::SetVertexShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count) {
    if (!data && count)
        return static_cast<Windows::HRESULT>(0x8876086Cu);
    const auto *values = static_cast<const GLfloat *>(data);
    // Each register takes four floats: with reg 10 and count 2, floats 0 to 3 go to register 10
    // and floats 4 to 7 to register 11.
    for (Windows::DWORD i = 0; i < count; ++i) {
        gGL.ProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, reg + i, values + 4 * i);
        COUNT_GL_OPERATION("glProgramEnvParameter4fvARB");
    }
    return 0;
}

// The handle is written on success and after a rejected program, but left untouched when there is
// no text or no extension. GL never generates the name 0, so 0 can mean "no pixel shader".
Windows::HRESULT DXShaders::CreatePixelShader(const Windows::DWORD *function, Windows::DWORD *handle) {
    const char *text = reinterpret_cast<const char *>(function);
    if (!text || !CheckGLExtension("GL_ARB_fragment_program"))
        return Windows::kGenericFailure;
    gFragmentProgramCreated = true;
    CheckGLError("pre-create GL_FRAGMENT_PROGRAM_ARB", __FILE__, __LINE__);
    GLuint program = 0;
    gGL.GenProgramsARB(1, &program);
    gGL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program);
    const bool accepted = LoadProgramString(GL_FRAGMENT_PROGRAM_ARB, text);
    const GLenum error = CheckGLError("create GL_FRAGMENT_PROGRAM_ARB", __FILE__, __LINE__);
    if (!accepted || error != 0) {
        gGL.DeleteProgramsARB(1, &program);
        if (handle)
            *handle = 0xFFFFFFFFu;
        return Windows::kGenericFailure;
    }
    if (handle)
        *handle = program;
    return 0;
}

Windows::HRESULT DXShaders::SetPixelShader(Windows::DWORD handle) {
    mPixelShader = handle;
    if (handle) {
        gGL.Enable(GL_FRAGMENT_PROGRAM_ARB);
        gGL.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, handle);
    } else if (gFragmentProgramCreated) {
        // Where the extension is absent, GL does not know this target and disabling it would raise
        // an error; the flag proves that it is known.
        gGL.Disable(GL_FRAGMENT_PROGRAM_ARB);
    }
    return 0;
}

Windows::HRESULT DXShaders::SetPixelShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count) {
    if (!data && count)
        return static_cast<Windows::HRESULT>(0x8876086Cu);
    const auto *values = static_cast<const GLfloat *>(data);
    Windows::HRESULT result = 0;
    for (Windows::DWORD i = 0; i < count; ++i) {
        gGL.ProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, reg + i, values + 4 * i);
        // A failure does not end the loop: the remaining registers are still sent, and the result
        // stays a failure.
        if (gGL.GetError() != GL_NO_ERROR)
            result = Windows::kGenericFailure;
    }
    return result;
}

} // namespace Tovik
