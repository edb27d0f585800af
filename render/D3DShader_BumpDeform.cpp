#include "render/D3DShader_BumpDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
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

// The program, in the ARB assembly that the device's vertex programs take.
const char kSource[] = R"(!!ARBvp1.0
# Bump family, skinned. Vertex light; the specular spot's coordinates on stage 3 and its
# strength as the secondary alpha.
PARAM c[] = { program.env[0..95] };
PARAM tiny = { 0.000001, 0, 0, 0 };
ADDRESS A0;
TEMP idx, P, N, L, d, e, col, s, t, W, V, M, R, U;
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
# Bump strength, following the first point light when c8 says so.
MAD s.x, d.z, c[8].w, c[8].x;
MUL s.x, s.x, c[23].x;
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
MOV result.color.xyz, col;
MOV result.color.w, c[20].x;
MOV result.texcoord[0], vertex.texcoord[0];
MOV result.texcoord[1], vertex.texcoord[1];
MOV result.texcoord[2], vertex.texcoord[0];
# Specular spot. The view direction reflected about the world normal, seen in a frame around
# the direction to the bump light.
DP4 W.x, c[16], P;
DP4 W.y, c[17], P;
DP4 W.z, c[18], P;
DP4 W.w, c[19], P;
SUB L, c[22], W;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
SUB V, W, c[4];
DP3 V.w, V, V;
RSQ V.w, V.w;
MUL V.xyz, V, V.w;
DP3 M.x, c[16], N;
DP3 M.y, c[17], N;
DP3 M.z, c[18], N;
DP3 t.x, V, M;
ADD t.x, t.x, t.x;
MAD R.xyz, -t.x, M, V;
DP3 R.w, R, R;
RSQ R.w, R.w;
MUL R.xyz, R, R.w;
DP3 t.x, R, L;
SGE t.x, t.x, c[20].y;
MUL result.color.secondary.w, t.x, s.x;
MOV result.color.secondary.xyz, c[20].y;
# The frame is built from the x axis, or from the y axis when the light lies along x.
XPD U.xyz, L, c[20].xyyy;
XPD M.xyz, L, c[20].yxyy;
DP3 t.y, U, U;
SLT t.z, t.y, tiny.x;
SUB M.xyz, M, U;
MAD U.xyz, M, t.z, U;
DP3 U.w, U, U;
RSQ U.w, U.w;
MUL U.xyz, U, U.w;
XPD M.xyz, U, L;
DP3 M.w, M, M;
RSQ M.w, M.w;
MUL M.xyz, M, M.w;
DP3 t.x, M, R;
DP3 t.y, U, R;
MOV t.z, L.z;
MOV t.w, c[20].y;
MAD result.texcoord[3], t, c[20].z, c[20].z;
END
)";

} // namespace

D3DShader_BumpDeform::D3DShader_BumpDeform() {
    mName = "BumpDeform";
    Create();
}

bool D3DShader_BumpDeform::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_BumpDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteAmbient(agent, params);
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional + eLightBump, markLights);
    WriteBoneIndexScale();
    WriteWorld();
    WriteConstant(4, RenderDevice::mEyePosition, 0.0f);
}
