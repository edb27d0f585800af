/*
 * Keeps the shared list of pixel shaders and the helpers from which their Apply methods build
 * stage set-ups. Constructing a shader puts it on the list and destroying it takes it off, so
 * FindShader, which searches that list by name, depends on CreateAll having run. ReleaseAll drops
 * device handles but leaves the objects in place, so the next CreateAll calls Create on the same
 * objects; once DeleteAll has emptied the list, it makes new ones. Textures and sampler states go
 * through RenderDevice, while operations, their arguments and the bump matrix are sent straight to
 * the device.
 */
#include "render/D3DPixelShader.h"

#include <cmath>
#include <cstring>

#include "Shared/DirectXCompat/dx8/D3DXShader.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "core/ConsoleBase.h"
#include "render/D3DPixelShader_Bump.h"
#include "render/D3DPixelShader_BumpDiffuse.h"
#include "render/D3DPixelShader_BumpLightmap.h"
#include "render/D3DPixelShader_Default.h"
#include "render/D3DPixelShader_Env.h"
#include "render/D3DPixelShader_EnvLightmap.h"
#include "render/D3DPixelShader_Lightmap.h"
#include "render/D3DPixelShader_Simple.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"

namespace {

LinkedList<D3DPixelShader> gPixelShaders;

constexpr Windows::HRESULT kPixelShaderInvalidData = static_cast<Windows::HRESULT>(0x88760B59u);
constexpr Windows::HRESULT kPixelShaderOutOfMemory = static_cast<Windows::HRESULT>(0x8007000Eu);

// Stage states that bypass the render device's cache.
void SetStageState(int32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value) {
    // Without a device the state is dropped, not stored for later.
    if (RenderDevice::mpDevice)
        RenderDevice::mpDevice->SetTextureStageState(static_cast<Windows::DWORD>(stage), state, value);
}

// Stage states are 32-bit words, so a float state travels as its bit pattern, 1.0f as 0x3F800000;
// a numeric cast would send 1 instead.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

D3DPixelShader::D3DPixelShader() { gPixelShaders.AddTail(this); }

D3DPixelShader::~D3DPixelShader() {
    Release();
    gPixelShaders.Remove(this);
}

void D3DPixelShader::Release() {
    // Handle 0 stands for no device shader, so a repeated call does nothing.
    if (!mHandle)
        return;
    if (RenderDevice::mpDevice)
        RenderDevice::mpDevice->DeletePixelShader(static_cast<Windows::DWORD>(mHandle));
    // Cleared even when the device is already gone, so that a stale handle cannot be passed to a
    // later device.
    mHandle = 0;
}

const LinkedList<D3DPixelShader> &D3DPixelShader::GetShaderList() { return gPixelShaders; }

Ptr<D3DPixelShader> D3DPixelShader::FindShader(const String &name) {
    // The recursion goes one level deep, since "Simple" is not empty.
    if (name.empty())
        return FindShader(String("Simple"));
    for (D3DPixelShader *shader = gPixelShaders.mpHead; shader; shader = shader->mpNext)
        if (shader->mName == name)
            return shader;
    // Without a device (headless) no shader is made, and none is missed.
    if (ConsoleBase *console =
            ConsoleFor("Render", RenderDevice::mpDevice ? ConsoleBase::kError : ConsoleBase::kDebug))
        *console << "FindShader"
                 << ":Unable to find pixel shader \"" << name << "\"\n";
    return nullptr;
}

void D3DPixelShader::CreateAll() {
    // A filled list means the shaders outlived a device re-creation: pointers to them stay valid
    // and only their Create step runs again.
    if (gPixelShaders.mpHead) {
        for (D3DPixelShader *shader = gPixelShaders.mpHead; shader; shader = shader->mpNext)
            shader->Create();
        return;
    }
    // The pointers are not stored here because the base constructor has already put each object on
    // the list, from which DeleteAll frees it.
    new D3DPixelShader_Default;
    new D3DPixelShader_Simple;
    new D3DPixelShader_Lightmap;
    new D3DPixelShader_Bump;
    new D3DPixelShader_BumpLightmap;
    new D3DPixelShader_Env;
    new D3DPixelShader_EnvLightmap;
    new D3DPixelShader_BumpDiffuse;
}

void D3DPixelShader::ReleaseAll() {
    for (D3DPixelShader *shader = gPixelShaders.mpHead; shader; shader = shader->mpNext)
        shader->Release();
}

void D3DPixelShader::DeleteAll() {
    // Reads the head afresh each round, so no link of a deleted shader is followed.
    while (D3DPixelShader *shader = gPixelShaders.mpHead) {
        gPixelShaders.Remove(shader);
        delete shader;
    }
}

bool D3DPixelShader::CompileShader(const char *text) {
    // The handle stays 0 on this path: true means there was nothing to compile, not that a device
    // shader exists.
    if (!RenderDevice::mbPixelShaders)
        return true;
    Windows::ID3DXBuffer *code = nullptr;
    Windows::ID3DXBuffer *errors = nullptr;
    const Windows::HRESULT result = Windows::D3DXAssembleShader(
        text, static_cast<Windows::UINT>(std::strlen(text)), 0, nullptr, &code, &errors);
    // An error buffer counts as failure even when the result is 0, and so does a missing device.
    if (result == 0 && !errors && code && RenderDevice::mpDevice) {
        Windows::DWORD handle = 0;
        if (RenderDevice::mpDevice->CreatePixelShader(static_cast<const Windows::DWORD *>(code->GetBufferPointer()),
                                                      &handle) == 0)
            mHandle = static_cast<int32_t>(handle);
    } else if (ConsoleBase *console = ConsoleFor(nullptr, ConsoleBase::kError)) {
        if (errors && errors->GetBufferPointer()) {
            // The length is bounded by the buffer's size in case the text has no terminator.
            const char *message = static_cast<const char *>(errors->GetBufferPointer());
            *console << String(message, strnlen(message, errors->GetBufferSize())) << "\n";
        }
        if (result == D3DERR_INVALIDCALL)
            *console << "The method call is invalid. For example, a method's parameter may have an invalid value.\n";
        else if (result == kPixelShaderInvalidData)
            *console << "The data is invalid.\n";
        else if (result == kPixelShaderOutOfMemory)
            *console << "Microsoft\xAE Direct3D\xAE could not allocate sufficient memory to complete the call.\n";
        *console << "CompileShader"
                 << "\n";
        ReportWindowsError();
    }
    if (code)
        code->Release();
    if (errors)
        errors->Release();
    return mHandle != 0;
}

void D3DPixelShader::SetStageTexture(int32_t stage, D3DTexture *texture) { RenderDevice::SetTexture(stage, texture); }

void D3DPixelShader::SetSamplers(int32_t stage, bool clamp) {
    const int32_t address = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    RenderDevice::SetTextureStageState(stage, D3DTSS_MINFILTER, RenderDevice::mMinFilter);
    RenderDevice::SetTextureStageState(stage, D3DTSS_MAGFILTER, RenderDevice::mMagFilter);
    RenderDevice::SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    RenderDevice::SetTextureStageState(stage, D3DTSS_ADDRESSU, address);
    RenderDevice::SetTextureStageState(stage, D3DTSS_ADDRESSV, address);
}

void D3DPixelShader::SetColorOp(int32_t stage, uint32_t op) { SetStageState(stage, D3DTSS_COLOROP, op); }

void D3DPixelShader::SetColorOp(int32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    SetStageState(stage, D3DTSS_COLOROP, op);
    SetStageState(stage, D3DTSS_COLORARG1, arg1);
    SetStageState(stage, D3DTSS_COLORARG2, arg2);
}

// Height on the diagonal and zeros elsewhere scale both offsets alike without mixing them: at
// height 2, a sampled offset of (0.1, -0.05) moves the next stage's coordinates by (0.2, -0.1).
void D3DPixelShader::SetBumpMatrix(int32_t stage, float height) {
    SetStageState(stage, D3DTSS_BUMPENVMAT00, FloatBits(height));
    SetStageState(stage, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
    SetStageState(stage, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
    SetStageState(stage, D3DTSS_BUMPENVMAT11, FloatBits(height));
    SetStageState(stage, D3DTSS_BUMPENVLSCALE, FloatBits(1.0f));
    SetStageState(stage, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
}

void D3DPixelShader::SetAlphaOp(int32_t stage, uint32_t op) { SetStageState(stage, D3DTSS_ALPHAOP, op); }

void D3DPixelShader::SetAlphaOp(int32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    SetStageState(stage, D3DTSS_ALPHAOP, op);
    SetStageState(stage, D3DTSS_ALPHAARG1, arg1);
    SetStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

float D3DPixelShader::ClampBumpHeight(float height) {
    // NaN fails both comparisons below and would come out unchanged, so it is caught first.
    // Otherwise 25 gives 10 and -12 gives -10.
    if (std::isnan(height))
        return 10.0f;
    return height < -10.0f ? -10.0f : height > 10.0f ? 10.0f : height;
}

// The selections rely on the base texture being the first argument and the light map the second.
// With both flags set the base texture wins. The normal product is doubled, so a light map value
// of 0.5 leaves the base as it is: 0.8 x 0.5 x 2 = 0.8.
uint32_t D3DPixelShader::LightingModeOp() {
    if (RenderDevice::mbBaseTextureOnly)
        return D3DTOP_SELECTARG1;
    if (RenderDevice::mbLightmapsOnly)
        return D3DTOP_SELECTARG2;
    return D3DTOP_MODULATE2X;
}

void D3DPixelShader::PrepareBumpMap(D3DTexture *bumpMap) {
    if (bumpMap)
        bumpMap->MakeBumpMap();
}
