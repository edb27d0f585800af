#include "render/D3DShader_Env.h"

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

// The program, in the ARB assembly that the device's vertex programs take.
const char kSource[] = R"(!!ARBvp1.0
# Environment family, rigid. Vertex light with the reflectivity as alpha, environment
# coordinates on stage 3.
PARAM c[] = { program.env[0..95] };
TEMP L, d, e, col, t, u, V, R;
DP4 result.position.x, c[0], vertex.position;
DP4 result.position.y, c[1], vertex.position;
DP4 result.position.z, c[2], vertex.position;
DP4 result.position.w, c[3], vertex.position;
# Vertex light. Two point lights fading out towards their maximum distance, the directional
# light unclamped, the ambient; halved and clamped.
SUB L, c[10], vertex.position;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 d.x, vertex.normal, L;
MAX d.x, d.x, c[20].y;
MUL d.y, L.w, c[11].w;
RCP d.y, d.y;
MIN d.y, d.y, c[20].x;
MAD d.y, -d.y, d.y, c[20].x;
MUL d.z, d.x, d.y;
MUL d.z, d.z, c[10].w;
MUL col.xyz, c[11], d.z;
SUB L, c[12], vertex.position;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 e.x, vertex.normal, L;
MAX e.x, e.x, c[20].y;
MUL e.y, L.w, c[13].w;
RCP e.y, e.y;
MIN e.y, e.y, c[20].x;
MAD e.y, -e.y, e.y, c[20].x;
MUL e.z, e.x, e.y;
MUL e.z, e.z, c[12].w;
MAD col.xyz, c[13], e.z, col;
DP3 e.x, vertex.normal, c[14];
MAD col.xyz, c[15], e.x, col;
ADD col.xyz, col, c[9];
MUL col.xyz, col, c[20].z;
MAX col.xyz, col, c[20].y;
MIN col.xyz, col, c[20].x;
MAX t.x, col.x, col.y;
MAX t.x, t.x, col.z;
MUL result.color.w, t.x, c[22].w;
MOV result.color.xyz, col;
MOV result.texcoord[1], vertex.texcoord[1];
DP4 u.x, c[4], vertex.texcoord[0];
DP4 u.y, c[5], vertex.texcoord[0];
DP4 u.z, c[6], vertex.texcoord[0];
DP4 u.w, c[7], vertex.texcoord[0];
MOV result.texcoord[0], u;
MOV result.texcoord[2], u;
# Environment coordinates from the view direction reflected about the normal.
SUB V, vertex.position, c[21];
DP3 V.w, V, V;
RSQ V.w, V.w;
MUL V.xyz, V, V.w;
DP3 t.x, V, vertex.normal;
ADD t.x, t.x, t.x;
MAD R.xyz, -t.x, vertex.normal, V;
DP3 R.w, R, R;
RSQ R.w, R.w;
MUL R.xyz, R, R.w;
DP3 t.x, c[22], R;
DP3 t.y, c[23], R;
MAD result.texcoord[3].xy, -t, c[20].z, c[20].z;
MOV result.texcoord[3].zw, c[20].yyyx;
END
)";

} // namespace

D3DShader_Env::D3DShader_Env() {
    mName = "Env";
    Create();
}

bool D3DShader_Env::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_Env::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteWorldViewProjection();
    WriteUnitConstants(1.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional, markLights);
    WriteEnvironmentFrame(21, agent, params);
}
