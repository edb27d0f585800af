#include "render/D3DShader_SimpleDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

namespace {

const uint32_t kDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(4), D3DVSD_REG(4, D3DVSDT_D3DCOLOR),
    D3DVSD_STREAM(5), D3DVSD_REG(5, D3DVSDT_FLOAT2),
    D3DVSD_END};

// The program is the file "vtx_programs/simpleDeform.vs" of the game's data.
const char kSource[] = "simpleDeform.vs";

} // namespace

D3DShader_SimpleDeform::D3DShader_SimpleDeform() {
    mName = "SimpleDeform";
    Create();
}

bool D3DShader_SimpleDeform::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_SimpleDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    WriteBoneIndexScale();
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteLights(agent, params, D3DShader::eLightAmbient + D3DShader::eLightPoint + D3DShader::eLightDirectional, markLights);
}
