#include "render/D3DShader_KyvEvidence.h"

#include <iterator>

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "core/Color.h"
#include "render/D3DMesh.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Mesh.h"
#include "render/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

const uint32_t kKyvEvidenceDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(6), D3DVSD_REG(6, D3DVSDT_FLOAT1),
    D3DVSD_END};

// The program is the file "vtx_programs/kyvevidence.vs" of the game's data.
const char kKyvEvidenceProgramFile[] = "kyvevidence.vs";

float Clamp01(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

} // namespace

D3DShader_KyvEvidence::D3DShader_KyvEvidence() {
    mName = "KyvEvidence";
    Create();
}

bool D3DShader_KyvEvidence::Create() {
    return CreateFrom(kKyvEvidenceDeclaration, static_cast<int32_t>(std::size(kKyvEvidenceDeclaration)),
                      kKyvEvidenceProgramFile);
}

void D3DShader_KyvEvidence::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteUnitConstants(255.0f);
    // The per-vertex alpha that scripts change reaches the program as v6: a mesh drawn this way for
    // the first time gets its buffer here, every value 1. Later draws find it bound by the mesh
    // render object.
    Node *node = agent ? agent->GetNode() : nullptr;
    if (RenderObject_Mesh *object = node ? node->GetObjData<RenderObject_Mesh>(String(), false) : nullptr)
        if (D3DMesh *mesh = object->mhD3DMesh.GetObject(); mesh && !mesh->GetAlphaBuffer()) {
            mesh->CreateAlphaBuffer();
            RenderDevice::SetStreamSource(6, mesh->GetAlphaBuffer());
        }
    WriteWorldViewProjection();
    RenderDevice::SetAlphaMode(1);
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional, markLights);
    // A brighter ambient than the light constants give.
    Color ambient = params.GetAmbientColor();
    if (agent && agent->GetScene()) {
        const Color &scene = agent->GetScene()->GetAmbientColor();
        ambient = Color(ambient.r + scene.r, ambient.g + scene.g, ambient.b + scene.b, ambient.a + scene.a);
    }
    WriteConstant(9, Clamp01(ambient.r * 1.5f), Clamp01(ambient.g * 1.5f), Clamp01(ambient.b * 1.5f),
                  Clamp01(ambient.a * 1.5f));
}
