#include "render/D3DShader_BumpDiffuseDeform.h"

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
    D3DVSD_STREAM(7), D3DVSD_REG(7, D3DVSDT_FLOAT3),
    D3DVSD_END};

// The program, in the ARB assembly that the device's vertex programs take.
const char kSource[] = R"(!!ARBvp1.0
# Bump-diffuse family, skinned. Vertex light; the bump light's direction in the tangent
# frame on stage 1, its strength as alpha.
PARAM c[] = { program.env[0..95] };
ADDRESS A0;
TEMP idx, P, N, T, L, d, e, col, s, t, B;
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
DP3 T.x, c[A0.x + 24], vertex.attrib[7];
DP3 T.y, c[A0.x + 25], vertex.attrib[7];
DP3 T.z, c[A0.x + 26], vertex.attrib[7];
MUL T.xyz, T, vertex.attrib[6].x;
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
DP3 t.x, c[A0.x + 24], vertex.attrib[7];
DP3 t.y, c[A0.x + 25], vertex.attrib[7];
DP3 t.z, c[A0.x + 26], vertex.attrib[7];
MAD T.xyz, t, vertex.attrib[6].y, T;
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
DP3 t.x, c[A0.x + 24], vertex.attrib[7];
DP3 t.y, c[A0.x + 25], vertex.attrib[7];
DP3 t.z, c[A0.x + 26], vertex.attrib[7];
MAD T.xyz, t, vertex.attrib[6].z, T;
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
MOV result.texcoord[0], vertex.texcoord[0];
MOV result.texcoord[2], vertex.texcoord[0];
# The direction to the bump light in the tangent frame.
XPD B.xyz, N, T;
DP3 B.w, B, B;
RSQ B.w, B.w;
MUL B.xyz, B, B.w;
SUB L, c[22], P;
DP3 L.w, L, L;
RSQ L.w, L.w;
MUL L.xyz, L, L.w;
DP3 t.x, T, L;
DP3 t.y, B, L;
DP3 t.z, N, L;
MAD result.texcoord[1].xy, t, c[20].z, c[20].z;
MOV result.texcoord[1].zw, c[20].yyyx;
SGE t.w, t.z, c[20].y;
MUL t.w, t.w, s.x;
MUL result.color.w, t.w, c[20].z;
END
)";

} // namespace

D3DShader_BumpDiffuseDeform::D3DShader_BumpDiffuseDeform() {
    mName = "BumpDiffuseDeform";
    Create();
}

bool D3DShader_BumpDiffuseDeform::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_BumpDiffuseDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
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
