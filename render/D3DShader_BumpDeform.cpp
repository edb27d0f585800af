/*
 * Builds the skinned bump program as text and fills its registers. The program blends position and
 * normal over the bones, lights the vertex, and finds where the reflected view direction falls
 * around the direction to the bump light. Apply has to supply what that needs: the world matrix in
 * c16-c19, the camera position in c4 and, through the light constants, the bump light's position
 * in c22.
 */
#include "render/D3DShader_BumpDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"
#include "render/VertexProgramText.h"

D3DShader_BumpDeform::D3DShader_BumpDeform() {
    mName = "BumpDeform";
    Create();
}

// SkinThreeBones comes first because the later pieces read P and N. R is V - 2(V.M)M, and the
// secondary alpha is s.x when R.L is at least 0, otherwise 0. Stage 3 gets R's parts along M and
// U, halved and raised by 0.5, so a reflection straight at the light lands on (0.5, 0.5). With L =
// (1, 0, 0) the cross product with x is zero, and the one with y, (0, 0, 1), takes its place so
// that Normalize has a length to work with.
bool D3DShader_BumpDeform::Create() {
    // The program, in the ARB assembly that the device's vertex programs take.
    const std::string program =
        "!!ARBvp1.0\n"
        "# Bump family, skinned. Vertex light; the specular spot's coordinates on stage 3 and its\n"
        "# strength as the secondary alpha.\n"
        "PARAM c[] = { program.env[0..95] };\n"
        "PARAM tiny = { 0.000001, 0, 0, 0 };\n"
        "ADDRESS A0;\n"
        "TEMP idx, P, N, L, d, e, col, s, t, W, V, M, R, U;\n" +
        VertexProgramText::SkinThreeBones(false) + VertexProgramText::TransformPosition("P") +
        VertexProgramText::VertexLight("P", "N", true) +
        "MOV result.color.xyz, col;\n"
        "MOV result.color.w, c[20].x;\n"
        "MOV result.texcoord[0], vertex.texcoord[0];\n"
        "MOV result.texcoord[1], vertex.texcoord[1];\n"
        "MOV result.texcoord[2], vertex.texcoord[0];\n"
        "# Specular spot. The view direction reflected about the world normal, seen in a frame around\n"
        "# the direction to the bump light.\n"
        "DP4 W.x, c[16], P;\n"
        "DP4 W.y, c[17], P;\n"
        "DP4 W.z, c[18], P;\n"
        "DP4 W.w, c[19], P;\n"
        "SUB L, c[22], W;\n" +
        VertexProgramText::Normalize("L") + "SUB V, W, c[4];\n" + VertexProgramText::Normalize("V") +
        "DP3 M.x, c[16], N;\n"
        "DP3 M.y, c[17], N;\n"
        "DP3 M.z, c[18], N;\n"
        "DP3 t.x, V, M;\n"
        "ADD t.x, t.x, t.x;\n"
        "MAD R.xyz, -t.x, M, V;\n" +
        VertexProgramText::Normalize("R") +
        "DP3 t.x, R, L;\n"
        "SGE t.x, t.x, c[20].y;\n"
        "MUL result.color.secondary.w, t.x, s.x;\n"
        "MOV result.color.secondary.xyz, c[20].y;\n"
        "# The frame is built from the x axis, or from the y axis when the light lies along x.\n"
        "XPD U.xyz, L, c[20].xyyy;\n"
        "XPD M.xyz, L, c[20].yxyy;\n"
        "DP3 t.y, U, U;\n"
        "SLT t.z, t.y, tiny.x;\n"
        "SUB M.xyz, M, U;\n"
        "MAD U.xyz, M, t.z, U;\n" +
        VertexProgramText::Normalize("U") + "XPD M.xyz, U, L;\n" + VertexProgramText::Normalize("M") +
        "DP3 t.x, M, R;\n"
        "DP3 t.y, U, R;\n"
        "MOV t.z, L.z;\n"
        "MOV t.w, c[20].y;\n"
        "MAD result.texcoord[3], t, c[20].z, c[20].z;\n"
        "END\n";
    const std::vector<uint32_t> declaration = VertexDeclaration::Skinned(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), program.c_str());
}

void D3DShader_BumpDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteBumpLighting(agent, params, markLights);
    // This follows the lights because their registers include c21; written earlier, the bone scale
    // could be overwritten.
    WriteBoneIndexScale();
    WriteWorld();
    // The program subtracts c4 from the world position to get V. It passes texture coordinates
    // through untransformed, which leaves c4 free for this.
    WriteConstant(4, RenderDevice::mEyePosition, 0.0f);
}
