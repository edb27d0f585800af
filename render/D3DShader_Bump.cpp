#include "render/D3DShader_Bump.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

namespace {

const uint32_t kDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(5), D3DVSD_REG(5, D3DVSDT_FLOAT2),
    D3DVSD_END};

// The program is the file "vtx_programs/bump.vs" of the game's data.
const char kSource[] = "bump.vs";

} // namespace

D3DShader_Bump::D3DShader_Bump() {
    mName = "Bump";
    Create();
}

bool D3DShader_Bump::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_Bump::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteAmbient(agent, params);
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional + eLightBump, markLights);
    WriteWorld();
}
