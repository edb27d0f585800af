/*
 * Builds the rigid environment-map program as text and fills its registers. The program lights the
 * vertex, takes the reflectivity as alpha and derives the stage 3 coordinates. The camera position
 * and world axes arrive in object space, to match the untransformed vertex position and normal.
 */
#include "render/D3DShader_Env.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"
#include "render/VertexProgramText.h"

D3DShader_Env::D3DShader_Env() {
    mName = "Env";
    Create();
}

// The register numbers in the text must agree with Apply: WriteEnvironmentFrame starts at 21,
// which puts the camera in c21, the x axis with the reflectivity in c22 and the y axis in c23.
bool D3DShader_Env::Create() {
    // The program, in the ARB assembly that the device's vertex programs take.
    const std::string program =
        "!!ARBvp1.0\n"
        "# Environment family, rigid. Vertex light with the reflectivity as alpha, environment\n"
        "# coordinates on stage 3.\n"
        "PARAM c[] = { program.env[0..95] };\n"
        "TEMP L, d, e, col, t, u, V, R;\n" +
        VertexProgramText::TransformPosition("vertex.position") +
        VertexProgramText::VertexLight("vertex.position", "vertex.normal", false) +
        VertexProgramText::Reflectivity(22) +
        "MOV result.color.xyz, col;\n"
        "MOV result.texcoord[1], vertex.texcoord[1];\n" +
        VertexProgramText::TransformTexture() +
        "MOV result.texcoord[0], u;\n"
        "MOV result.texcoord[2], u;\n" +
        VertexProgramText::EnvironmentCoordinates("vertex.position", "vertex.normal", 21, 22) + "END\n";
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), program.c_str());
}

void D3DShader_Env::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteWorldViewProjection();
    WriteUnitConstants(1.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional, markLights);
    // This comes after WriteLights, whose registers include c21-c23, so that the program finds the
    // environment frame there.
    WriteEnvironmentFrame(21, agent, params);
}
