#include "render/D3DShader_EnvLightmap.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/D3DTexture.h"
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
# Environment family over a light map. No vertex light; the reflectivity as alpha.
PARAM c[] = { program.env[0..95] };
TEMP t, u, V, R;
DP4 result.position.x, c[0], vertex.position;
DP4 result.position.y, c[1], vertex.position;
DP4 result.position.z, c[2], vertex.position;
DP4 result.position.w, c[3], vertex.position;
MOV result.color.xyz, c[20].y;
MOV result.color.w, c[22].w;
MOV result.texcoord[0], vertex.texcoord[1];
DP4 u.x, c[4], vertex.texcoord[0];
DP4 u.y, c[5], vertex.texcoord[0];
DP4 u.z, c[6], vertex.texcoord[0];
DP4 u.w, c[7], vertex.texcoord[0];
MOV result.texcoord[1], u;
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

D3DShader_EnvLightmap::D3DShader_EnvLightmap() {
    mName = "EnvLightmap";
    Create();
}

bool D3DShader_EnvLightmap::Create() {
    return CreateFrom(kDeclaration, static_cast<int32_t>(sizeof(kDeclaration) / sizeof(kDeclaration[0])), kSource);
}

void D3DShader_EnvLightmap::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool) {
    DebugHook();
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    WriteAmbient(agent, params);
    WriteEnvironmentFrame(21, agent, params);
    // A light map whose alpha carries extra brightness is drawn opaque.
    D3DTexture *lightMap = params.GetLightMap();
    RenderDevice::SetAlphaMode(lightMap && lightMap->mbAlphaHDR ? 0 : params.GetAlphaMode());
}
