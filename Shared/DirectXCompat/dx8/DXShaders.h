#pragma once
// The device's vertex and pixel shaders as ARB vertex and fragment programs. A vertex shader is a
// record holding its program text, the render piece of its declaration and whether it draws with
// fixed-function transform instead; its handle is an odd number from 3 on (even handles are vertex
// formats). Programs are loaded once per GL context, each context under its own names.
#include "Shared/DirectXCompat/dx8/RenderPiece.h"
#include "Shared/RenderStuff/GLContextRef.h"
#include "Shared/WindowsCompat/WinTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Tovik {

// One vertex shader.
struct IDirect3DDeviceSupport {
    IDirect3DDeviceSupport() = default;
    ~IDirect3DDeviceSupport();
    IDirect3DDeviceSupport(const IDirect3DDeviceSupport &) = delete;
    IDirect3DDeviceSupport &operator=(const IDirect3DDeviceSupport &) = delete;

    char *programText = nullptr;
    // The program in the context current at creation; 0 after a failed compile.
    GLuint program = 0;
    const RenderPiece *renderPiece = nullptr;
    // Drawn with fixed-function transform and lighting: the text holds " DISABLED ".
    bool disabled = false;
};

class DXShaders {
public:
    // The handle written by a failed CreateVertexShader, which SetVertexShader refuses.
    static constexpr Windows::DWORD kFailedHandle = 1;

    DXShaders() = default;
    DXShaders(const DXShaders &) = delete;
    DXShaders &operator=(const DXShaders &) = delete;

    // The device's context is gone, and with it every fragment program made in it.
    static void ForgetFragmentPrograms();

    // The function is the program text. Throws on a failed compile ("program compile fail").
    Windows::DWORD CreateVertexShader(const Windows::DWORD *declaration, const Windows::DWORD *function);
    // Even: a vertex format (vertex programs off). 1: -1. Otherwise a shader, its program loaded in
    // the context first when it is not yet there.
    Windows::HRESULT SetVertexShader(Windows::DWORD handle, const GLContextRef &context);
    Windows::HRESULT SetVertexShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count);
    Windows::HRESULT CreatePixelShader(const Windows::DWORD *function, Windows::DWORD *handle);
    Windows::HRESULT SetPixelShader(Windows::DWORD handle);
    Windows::DWORD PixelShader() const { return mPixelShader; }
    Windows::HRESULT SetPixelShaderConstant(Windows::DWORD reg, const void *data, Windows::DWORD count);

    // The current shader's handle, else the current vertex format.
    Windows::DWORD CurrentHandle() const;
    const RenderPiece *CurrentRenderPiece() const { return mCurrent ? mCurrent->renderPiece : nullptr; }
    uint32_t CurrentFVF() const { return mFVF; }
    const IDirect3DDeviceSupport *Record(Windows::DWORD handle) const;

private:
    struct LoadedProgram {
        GLuint name = 0;
        bool loaded = false;
    };
    // The programs loaded in one context, and which context that was: a window context made later
    // at the address of a destroyed one has another serial number and loads its programs anew.
    struct ContextPrograms {
        uint64_t serial = 0;
        std::vector<LoadedProgram> programs;
    };
    LoadedProgram &ProgramIn(const GLContextRef &context, size_t record);
    // Drops the programs of window contexts that no longer exist (GL freed them with the context).
    void ForgetDestroyedContexts();

    std::vector<std::unique_ptr<IDirect3DDeviceSupport>> mRecords;
    std::map<GLContextRef, ContextPrograms, GLContextRefLess> mPrograms;
    uint32_t mFVF = 0;
    IDirect3DDeviceSupport *mCurrent = nullptr;
    Windows::DWORD mPixelShader = 0;
};

} // namespace Tovik
