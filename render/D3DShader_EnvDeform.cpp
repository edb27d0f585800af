#include "render/D3DShader_EnvDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderLighting.h"
#include "render/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

const uint32_t kDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_STREAM(2), D3DVSD_REG(2, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(3), D3DVSD_REG(3, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(4), D3DVSD_REG(4, D3DVSDT_D3DCOLOR),
    D3DVSD_STREAM(5), D3DVSD_REG(5, D3DVSDT_FLOAT2),
    D3DVSD_END};

// The program, in the ARB assembly that the device's vertex programs take.
const char kSource[] = R"(!!ARBvp1.0
# Environment family, skinned. Vertex light with the reflectivity as alpha, environment
# coordinates on stage 3.
PARAM c[] = { program.env[0..95] };
ADDRESS A0;
TEMP idx, P, N, L, d, e, col, t, V, R;
# Skinning. Three bone matrices from c24 on, chosen by the colour-encoded indices (a byte of
# four times the palette entry), blended by the weights.
MUL idx, vertex.color, c[21];
ARL A0.x, idx.z;
DP4 P.x, c[A0.x + 24], vertex.position;
DP4 P.y, c[A0.x + 25], vertex.position;
DP4 P.z, c[A0.x + 26], vertex.position;
DP4 P.w, c[A0.x + 27], vertex.position;
MUL P, P, vertex.attrib[6].x;
DP3 N.x, c[A0.x + 24], vertex.normal;
DP3 N.y, c[A0.x + 25], vertex.normal;
DP3 N.z, c[A0.x + 26], vertex.normal;
MUL N.xyz, N, vertex.attrib[6].x;
ARL A0.x, idx.y;
DP4 t.x, c[A0.x + 24], vertex.position;
DP4 t.y, c[A0.x + 25], vertex.position;
DP4 t.z, c[A0.x + 26], vertex.position;
DP4 t.w, c[A0.x + 27], vertex.position;
MAD P, t, vertex.attrib[6].y, P;
DP3 t.x, c[A0.x + 24], vertex.normal;
DP3 t.y, c[A0.x + 25], vertex.normal;
DP3 t.z, c[A0.x + 26], vertex.normal;
MAD N.xyz, t, vertex.attrib[6].y, N;
ARL A0.x, idx.x;
DP4 t.x, c[A0.x + 24], vertex.position;
DP4 t.y, c[A0.x + 25], vertex.position;
DP4 t.z, c[A0.x + 26], vertex.position;
DP4 t.w, c[A0.x + 27], vertex.position;
MAD P, t, vertex.attrib[6].z, P;
DP3 t.x, c[A0.x + 24], vertex.normal;
DP3 t.y, c[A0.x + 25], vertex.normal;
DP3 t.z, c[A0.x + 26], vertex.normal;
MAD N.xyz, t, vertex.attrib[6].z, N;
DP4 result.position.x, c[0], P;
DP4 result.position.y, c[1], P;
DP4 result.position.z, c[2], P;
DP4 result.position.w, c[3], P;
# Vertex light. Two point lights fading out towards their maximum distance, the directional
# light unclamped, the ambient; halved and clamped.
SUB L, c[10], P;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 d.x, N, L;
MAX d.x, d.x, c[20].y;
MUL d.y, L.w, c[11].w;
RCP d.y, d.y;
MIN d.y, d.y, c[20].x;
MAD d.y, -d.y, d.y, c[20].x;
MUL d.z, d.x, d.y;
MUL d.z, d.z, c[10].w;
MUL col.xyz, c[11], d.z;
SUB L, c[12], P;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 e.x, N, L;
MAX e.x, e.x, c[20].y;
MUL e.y, L.w, c[13].w;
RCP e.y, e.y;
MIN e.y, e.y, c[20].x;
MAD e.y, -e.y, e.y, c[20].x;
MUL e.z, e.x, e.y;
MUL e.z, e.z, c[12].w;
MAD col.xyz, c[13], e.z, col;
DP3 e.x, N, c[14];
MAD col.xyz, c[15], e.x, col;
ADD col.xyz, col, c[9];
MUL col.xyz, col, c[20].z;
MAX col.xyz, col, c[20].y;
MIN col.xyz, col, c[20].x;
MAX t.x, col.x, col.y;
MAX t.x, t.x, col.z;
MUL result.color.w, t.x, c[17].w;
MOV result.color.xyz, col;
MOV result.texcoord[0], vertex.texcoord[0];
MOV result.texcoord[1], vertex.texcoord[1];
MOV result.texcoord[2], vertex.texcoord[0];
# Environment coordinates from the view direction reflected about the normal.
SUB V, P, c[16];
DP3 V.w, V, V;
RSQ V.w, V.w;
MUL V.xyz, V, V.w;
DP3 t.x, V, N;
ADD t.x, t.x, t.x;
MAD R.xyz, -t.x, N, V;
DP3 R.w, R, R;
RSQ R.w, R.w;
MUL R.xyz, R, R.w;
DP3 t.x, c[17], R;
DP3 t.y, c[18], R;
MAD result.texcoord[3].xy, -t, c[20].z, c[20].z;
MOV result.texcoord[3].zw, c[20].yyyx;
END
)";

} // namespace

D3DShader_EnvDeform::D3DShader_EnvDeform() {
    mName = "EnvDeform";
    Create();
}

bool D3DShader_EnvDeform::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_EnvDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool) {
    DebugHook();
    WriteWorldViewProjection();
    WriteUnitConstants(1.0f);
    WriteBoneIndexScale();
    WriteAmbient(agent, params);
    WriteOwnLights(agent, params);
    WriteEnvironmentFrame(16, agent, params);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
}

void D3DShader_EnvDeform::WriteOwnLights(Ptr<Agent> &agent, const ShaderParams &params) {
    Scene *scene = agent ? agent->GetScene() : nullptr;
    LightGroup *group = scene ? scene->GetLightGroup(params.GetLightingGroup(), false) : nullptr;
    const bool selfIlluminated = params.IsSelfIlluminated();
    Node *node = agent ? agent->GetNode() : nullptr;
    const Vector3 position = node ? node->GetWorldTransform().mTrans : Vector3();

    LightInstance *first = nullptr, *second = nullptr;
    if (group && !selfIlluminated)
        group->GetNearestPointLights(position, first, second);
    ShaderLighting::WritePointLight(10, agent, first);
    ShaderLighting::WritePointLight(12, agent, second);

    LightInstance *directional = nullptr;
    if (group)
        group->GetNearestDirectionalLight(position, directional);
    if (!selfIlluminated && directional) {
        ShaderLighting::WriteDirectionalColor(*directional);
        ShaderLighting::WriteDirectionalDirection(agent, *directional);
    } else {
        WriteConstant(14, 0.0f, 0.0f, 0.0f, 0.0f);
        WriteConstant(15, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}
