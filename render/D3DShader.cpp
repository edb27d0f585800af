/*
 * Builds vertex shaders for the device and fills the constant registers their programs read. The
 * base constructor enters each object on one global list, which CreateAll, ReleaseAll and
 * DeleteAll walk to follow the device through creation, reset and shutdown. A class's Create
 * passes its declaration and program to CreateFrom, which copies the first and has
 * CompileVertexShader turn the second into a handle. At draw time Apply combines the shared Write
 * steps, which send their values through RenderDevice. Release must run before Create is repeated,
 * because building does not delete an earlier handle.
 */
#include "render/D3DShader.h"

#include <cmath>
#include <cstring>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/DirectXCompat/dx8/D3DXShader.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "core/ConsoleBase.h"
#include "render/D3DShader_Billboard.h"
#include "render/D3DShader_Bump.h"
#include "render/D3DShader_BumpDeform.h"
#include "render/D3DShader_BumpDiffuse.h"
#include "render/D3DShader_BumpDiffuseDeform.h"
#include "render/D3DShader_BumpLightmap.h"
#include "render/D3DShader_Env.h"
#include "render/D3DShader_EnvDeform.h"
#include "render/D3DShader_EnvLightmap.h"
#include "render/D3DShader_KyvEvidence.h"
#include "render/D3DShader_Lightmap.h"
#include "render/D3DShader_Simple.h"
#include "render/D3DShader_SimpleDeform.h"
#include "render/D3DShader_Text.h"
#include "render/RenderDevice.h"
#include "render/ShaderLighting.h"
#include "render/ShaderParams.h"
#include "resource/FileSysBase.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

LinkedList<D3DShader> gShaders;

constexpr Windows::HRESULT kInvalidData = static_cast<Windows::HRESULT>(0x88760B59u);
constexpr Windows::HRESULT kOutOfMemory = static_cast<Windows::HRESULT>(0x8007000Eu);

// The console lines of a failed compilation: the assembler's error text, the meaning of the
// result, the routine, the system's last error and the source.
void ReportCompileFailure(Windows::HRESULT result, Windows::ID3DXBuffer *errors, const char *source) {
    // Headless there is no device to build programs: nothing failed.
    ConsoleBase *console = ConsoleFor(nullptr, RenderDevice::mpDevice ? ConsoleBase::kError : ConsoleBase::kDebug);
    if (!console)
        return;
    if (errors && errors->GetBufferPointer()) {
        // The buffer's size bounds the search for the end of the text, in case no zero byte closes
        // it.
        const char *text = static_cast<const char *>(errors->GetBufferPointer());
        *console << String(text, strnlen(text, errors->GetBufferSize())) << "\n";
    }
    if (result == D3DERR_INVALIDCALL)
        *console << "The method call is invalid. For example, a method's parameter may have an invalid value.\n";
    else if (result == kInvalidData)
        *console << "The data is invalid.\n";
    else if (result == kOutOfMemory)
        *console << "Microsoft\xAE Direct3D\xAE could not allocate sufficient memory to complete the call.\n";
    *console << "CompileVertexShader"
             << "\n";
    ReportWindowsError();
    if ((console = ConsoleFor(nullptr, RenderDevice::mpDevice ? ConsoleBase::kError : ConsoleBase::kDebug)))
        *console << source << "\n";
}

} // namespace

D3DShader::D3DShader() { gShaders.AddTail(this); }

D3DShader::~D3DShader() {
    Release();
    gShaders.Remove(this);
}

// Without a device the handle is just forgotten. A second call finds 0 and null and changes
// nothing, so the destructor can follow ReleaseAll.
void D3DShader::Release() {
    if (mHandle) {
        if (RenderDevice::mpDevice)
            RenderDevice::mpDevice->DeleteVertexShader(mHandle);
        mHandle = 0;
    }
    delete[] mpDeclaration;
    mpDeclaration = nullptr;
}

const LinkedList<D3DShader> &D3DShader::GetShaderList() { return gShaders; }

D3DShader *D3DShader::FindShader(const String &name) {
    // Two shaders of one name resolve to the one made first, since the list grows at its tail.
    for (D3DShader *shader = gShaders.mpHead; shader; shader = shader->mpNext)
        if (shader->mName == name)
            return shader;
    // Without a device (headless) no shader is made, and none is missed.
    if (ConsoleBase *console =
            ConsoleFor("Render", RenderDevice::mpDevice ? ConsoleBase::kError : ConsoleBase::kDebug))
        *console << "FindShader"
                 << ":Unable to find shader \"" << name << "\"\n";
    return nullptr;
}

void D3DShader::CreateAll() {
    // Programs named by file are read from "vtx_programs/" of the home directory.
    if (gpFileSys)
        gpFileSys->ResetWorkingDirectory();
    // A filled list means the device was re-created. The objects and the pointers to them stay
    // valid and only Create runs again; going on to the new expressions would list the names
    // twice.
    if (gShaders.mpHead) {
        for (D3DShader *shader = gShaders.mpHead; shader; shader = shader->mpNext)
            shader->Create();
        return;
    }
    // The pointers can be dropped because the base constructor puts each object on the list, which
    // DeleteAll later empties. Classes such as D3DShader_Bump call Create in their own
    // constructor, so no loop over Create follows.
    new D3DShader_Simple;
    new D3DShader_SimpleDeform;
    new D3DShader_Text;
    new D3DShader_KyvEvidence;
    new D3DShader_Lightmap;
    new D3DShader_Bump;
    new D3DShader_BumpDeform;
    new D3DShader_BumpLightmap;
    new D3DShader_Env;
    new D3DShader_EnvDeform;
    new D3DShader_EnvLightmap;
    new D3DShader_BumpDiffuse;
    new D3DShader_BumpDiffuseDeform;
    new D3DShader_Billboard;
}

void D3DShader::ReleaseAll() {
    for (D3DShader *shader = gShaders.mpHead; shader; shader = shader->mpNext)
        shader->Release();
}

void D3DShader::DeleteAll() {
    // The head is read afresh on each round, since deleting a shader takes its mpNext with it.
    while (D3DShader *shader = gShaders.mpHead) {
        gShaders.Remove(shader);
        delete shader;
    }
    // The render device keeps the billboard shader it found.
    RenderDevice::mpBillboardShader = nullptr;
}

void D3DShader::SetLightConstants(Ptr<Agent> &agent, const ShaderParams &params, uint32_t flags) {
    ShaderLighting::SetConstants(agent, params, flags);
}

bool D3DShader::CreateFrom(const uint32_t *declaration, int32_t count, const char *source) {
    // An old copy may exist when Create runs again. The new one must be in place before
    // CompileVertexShader, which hands mpDeclaration to the device. It has to be a copy because
    // callers such as D3DShader_Bump pass a local vector that dies when Create returns.
    delete[] mpDeclaration;
    mpDeclaration = new uint32_t[static_cast<size_t>(count)];
    std::memcpy(mpDeclaration, declaration, sizeof(uint32_t) * static_cast<size_t>(count));
    return CompileVertexShader(this, source);
}

bool CompileVertexShader(D3DShader *shader, const char *source) {
    Windows::ID3DXBuffer *code = nullptr;
    Windows::ID3DXBuffer *errors = nullptr;
    const Windows::HRESULT result = Windows::D3DXAssembleShader(
        source, static_cast<Windows::UINT>(std::strlen(source)), 0, nullptr, &code, &errors);
    // Error text counts as a failure even when the result is 0.
    if (result == 0 && !errors && code) {
        // A device that cannot build the program leaves no handle behind: the shader stays
        // without one, so that nothing is drawn through a broken program.
        Windows::DWORD handle = 0;
        // Without a device the generic failure stands in for the call, so the source is still
        // reported, at debug level.
        const Windows::HRESULT created =
            RenderDevice::mpDevice
                ? RenderDevice::mpDevice->CreateVertexShader(
                      shader->mpDeclaration, static_cast<const Windows::DWORD *>(code->GetBufferPointer()), &handle, 0)
                : Windows::kGenericFailure;
        if (created == 0 && handle)
            shader->mHandle = handle;
        else
            ReportCompileFailure(created, nullptr, source);
    } else {
        ReportCompileFailure(result, errors, source);
    }
    if (code)
        code->Release();
    if (errors)
        errors->Release();
    // This tests the handle, not the two results, so it speaks for this compilation only when the
    // handle was 0 on entry, as Release leaves it.
    return shader->mHandle != 0;
}

// ---- The steps the classes share ----

void D3DShader::WriteConstant(int32_t reg, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    RenderDevice::SetVertexShaderConstant(reg, values, 1);
}

void D3DShader::WriteWorldViewProjection() {
    Windows::IDirect3DDevice8 *device = RenderDevice::mpDevice;
    if (!device)
        return;
    D3DXMATRIX world, view, projection, viewProjection, transform;
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    Windows::D3DXMatrixMultiply(&viewProjection, &view, &projection);
    Windows::D3DXMatrixMultiply(&transform, &world, &viewProjection);
    // Direct3D multiplies row vectors, so the output x is the position dotted with the matrix's
    // first column. Transposing puts that column in c0, and one DP4 per register then yields one
    // component.
    Windows::D3DXMatrixTranspose(&transform, &transform);
    RenderDevice::SetVertexShaderConstant(0, &transform, 4);
}

void D3DShader::WriteWorld() {
    Windows::IDirect3DDevice8 *device = RenderDevice::mpDevice;
    if (!device)
        return;
    D3DXMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    // After transposing, the translation sits in the w of c16-c18. A world offset of 5 along x
    // becomes c16.w = 5, and a DP4 with a position whose w is 1 adds it.
    Windows::D3DXMatrixTranspose(&world, &world);
    RenderDevice::SetVertexShaderConstant(16, &world, 4);
}

void D3DShader::WriteUnitConstants(float w) { WriteConstant(20, 1.0f, 0.0f, 0.5f, w); }

void D3DShader::WriteBoneIndexScale() { WriteConstant(21, 256.0f, 256.0f, 256.0f, 256.0f); }

void D3DShader::WriteAmbient(Agent *agent, const ShaderParams &params) {
    Color ambient = params.GetAmbientColor();
    if (agent && agent->GetScene()) {
        const Color &scene = agent->GetScene()->GetAmbientColor();
        // The sums are not clamped here: 0.7 from the material and 0.5 from the scene go out as
        // 1.2.
        ambient = Color(ambient.r + scene.r, ambient.g + scene.g, ambient.b + scene.b, ambient.a + scene.a);
    }
    WriteConstant(9, ambient.r, ambient.g, ambient.b, ambient.a);
}

void D3DShader::WriteLights(Ptr<Agent> &agent, const ShaderParams &params, uint32_t flags, bool markLights) {
    // Adding equals setting the bit only while flags lacks eLightMark: 15 + 16 gives 31, but 16 +
    // 16 would give 32 and lose the mark.
    SetLightConstants(agent, params, markLights ? flags + eLightMark : flags);
}

void D3DShader::WriteBumpLighting(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteAmbient(agent, params);
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional + eLightBump, markLights);
}

void D3DShader::WriteEnvironmentFrame(int32_t firstRegister, Agent *agent, const ShaderParams &params) {
    float reflectivity = params.GetReflectivity();
    // Both clamp comparisons below are false for a NaN, so it would reach the register if it were
    // not replaced first. Ordinary values are cut: 1.7 becomes 1 and -0.2 becomes 0.
    if (std::isnan(reflectivity))
        reflectivity = 1.0f;
    reflectivity = reflectivity < 0.0f ? 0.0f : reflectivity > 1.0f ? 1.0f : reflectivity;
    WriteConstant(firstRegister, PointToObjectSpace(agent, RenderDevice::mEyePosition), 0.0f);
    WriteConstant(firstRegister + 1, DirectionToObjectSpace(agent, Vector3(1.0f, 0.0f, 0.0f)), reflectivity);
    WriteConstant(firstRegister + 2, DirectionToObjectSpace(agent, Vector3(0.0f, 1.0f, 0.0f)), 1.0f);
}

Vector3 D3DShader::PointToObjectSpace(Agent *agent, const Vector3 &point) {
    Node *node = agent ? agent->GetNode() : nullptr;
    // The inverse undoes translation as well as rotation: for an unrotated node at (10, 0, 0) the
    // world point (12, 0, 0) becomes (2, 0, 0). Without a node, world space is taken as object
    // space.
    return node ? node->GetWorldTransform().ApplyInverse(point) : point;
}

Vector3 D3DShader::DirectionToObjectSpace(Agent *agent, const Vector3 &direction) {
    Node *node = agent ? agent->GetNode() : nullptr;
    // A direction has no position, so just the rotation is undone; for a unit quaternion the
    // conjugate is the inverse.
    return node ? direction * node->GetWorldTransform().mRot.Conjugate() : direction;
}
