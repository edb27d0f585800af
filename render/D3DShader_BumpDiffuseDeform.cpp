/*
 * Builds the skinned bump-diffuse program as text and fills its registers. Position, normal and
 * tangent are blended over the bones first, and the light and tangent-frame fragments then read
 * the blended P, N and T instead of the vertex attributes. Texture coordinates pass through
 * unchanged, so c4 can hold the camera position.
 */
#include "render/D3DShader_BumpDiffuseDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"
#include "render/VertexProgramText.h"

D3DShader_BumpDiffuseDeform::D3DShader_BumpDiffuseDeform() {
    mName = "BumpDiffuseDeform";
    Create();
}

bool D3DShader_BumpDiffuseDeform::Create() {
    // The program, in the ARB assembly that the device's vertex programs take.
    const std::string program =
        "!!ARBvp1.0\n"
        "# Bump-diffuse family, skinned. Vertex light; the bump light's direction in the tangent\n"
        "# frame on stage 1, its strength as alpha.\n"
        "PARAM c[] = { program.env[0..95] };\n"
        "ADDRESS A0;\n"
        "TEMP idx, P, N, T, L, d, e, col, s, t, B;\n" +
        VertexProgramText::SkinThreeBones(true) + VertexProgramText::TransformPosition("P") +
        VertexProgramText::VertexLight("P", "N", true) +
        "MOV result.color.xyz, col;\n"
        "MOV result.texcoord[0], vertex.texcoord[0];\n"
        "MOV result.texcoord[2], vertex.texcoord[0];\n" +
        VertexProgramText::BumpLightInTangentFrame("P", "N", "T") + "END\n";
    // Skinned and SkinThreeBones both get true, as T is needed here; D3DShader_BumpDeform gives
    // both false. Keep the two arguments in step.
    const std::vector<uint32_t> declaration = VertexDeclaration::Skinned(true);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), program.c_str());
}

void D3DShader_BumpDiffuseDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteBumpLighting(agent, params, markLights);
    // The bone scale has to come after the lights, whose registers include c21.
    WriteBoneIndexScale();
    WriteWorld();
    WriteConstant(4, RenderDevice::mEyePosition, 0.0f);
}
