#include "render/D3DShader_KyvEvidence.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "core/Color.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

namespace {

const uint32_t kDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(6), D3DVSD_REG(6, D3DVSDT_FLOAT1),
    D3DVSD_END};

// The program is the file "vtx_programs/kyvevidence.vs" of the game's data.
const char kSource[] = "kyvevidence.vs";

float Clamp01(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

} // namespace

D3DShader_KyvEvidence::D3DShader_KyvEvidence() {
    mName = "KyvEvidence";
    Create();
}

bool D3DShader_KyvEvidence::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_KyvEvidence::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteUnitConstants(255.0f);
    PrepareAlphaBuffer(agent);
    WriteWorldViewProjection();
    RenderDevice::SetAlphaMode(1);
    WriteLights(agent, params, D3DShader::eLightAmbient + D3DShader::eLightPoint + D3DShader::eLightDirectional, markLights);
    // A brighter ambient than the light constants give.
    Color ambient = params.GetAmbientColor();
    if (agent && agent->GetScene()) {
        const Color &scene = agent->GetScene()->GetAmbientColor();
        ambient = Color(ambient.r + scene.r, ambient.g + scene.g, ambient.b + scene.b, ambient.a + scene.a);
    }
    WriteConstant(9, Clamp01(ambient.r * 1.5f), Clamp01(ambient.g * 1.5f), Clamp01(ambient.b * 1.5f),
                  Clamp01(ambient.a * 1.5f));
}

void D3DShader_KyvEvidence::PrepareAlphaBuffer(Ptr<Agent> &) {}
