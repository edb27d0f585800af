/*
 * Builds the rigid bump-diffuse program as text and fills its registers. With no bones to blend,
 * the light and tangent-frame fragments read the vertex attributes directly. The transformed
 * texture coordinate u goes to stages 0 and 2, so TransformTexture has to stand before the two
 * moves that read it.
 */
#include "render/D3DShader_BumpDiffuse.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"
#include "render/VertexProgramText.h"

D3DShader_BumpDiffuse::D3DShader_BumpDiffuse() {
    mName = "BumpDiffuse";
    Create();
}

bool D3DShader_BumpDiffuse::Create() {
    // The program, in the ARB assembly that the device's vertex programs take.
    const std::string program =
        "!!ARBvp1.0\n"
        "# Bump-diffuse family, rigid. Vertex light; the bump light's direction in the tangent\n"
        "# frame on stage 1, its strength as alpha.\n"
        "PARAM c[] = { program.env[0..95] };\n"
        "TEMP L, d, e, col, s, t, u, B;\n" +
        VertexProgramText::TransformPosition("vertex.position") +
        VertexProgramText::VertexLight("vertex.position", "vertex.normal", true) +
        "MOV result.color.xyz, col;\n" + VertexProgramText::TransformTexture() +
        "MOV result.texcoord[0], u;\n"
        "MOV result.texcoord[2], u;\n" +
        VertexProgramText::BumpLightInTangentFrame("vertex.position", "vertex.normal", "vertex.attrib[7]") +
        "END\n";
    // The program takes its tangent from attribute 7 and asks for the declaration with true;
    // D3DShader_Env names no such attribute and asks with false.
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(true);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), program.c_str());
}

void D3DShader_BumpDiffuse::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteBumpLighting(agent, params, markLights);
    // c4-c7 are left alone because they hold the texture transform, whereas the skinned twin puts
    // the camera position in c4.
    WriteWorld();
}
