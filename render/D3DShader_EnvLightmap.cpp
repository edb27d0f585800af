/*
 * Draws a light-mapped rigid mesh with an environment reflection and takes no light from the
 * scene's lamps. Create assembles the program text, and Apply supplies the constants it reads. The
 * 21 and 22 given to EnvironmentCoordinates must agree with the 21 given to WriteEnvironmentFrame
 * in Apply.
 */
#include "render/D3DShader_EnvLightmap.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"
#include "render/VertexProgramText.h"

D3DShader_EnvLightmap::D3DShader_EnvLightmap() {
    mName = "EnvLightmap";
    Create();
}

// Coordinate set 0 of the output comes from the second set of the vertex. The TransformTexture
// fragment has to stand before the two moves that read u, because nothing earlier in the program
// gives u a value.
bool D3DShader_EnvLightmap::Create() {
    // The program, in the ARB assembly that the device's vertex programs take.
    const std::string program =
        "!!ARBvp1.0\n"
        "# Environment family over a light map. No vertex light; the reflectivity as alpha.\n"
        "PARAM c[] = { program.env[0..95] };\n"
        "TEMP t, u, V, R;\n" +
        VertexProgramText::TransformPosition("vertex.position") +
        "MOV result.color.xyz, c[20].y;\n"
        "MOV result.color.w, c[22].w;\n"
        "MOV result.texcoord[0], vertex.texcoord[1];\n" +
        VertexProgramText::TransformTexture() +
        "MOV result.texcoord[1], u;\n"
        "MOV result.texcoord[2], u;\n" +
        VertexProgramText::EnvironmentCoordinates("vertex.position", "vertex.normal", 21, 22) + "END\n";
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), program.c_str());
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
