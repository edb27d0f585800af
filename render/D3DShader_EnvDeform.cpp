/*
 * Lights a skinned mesh per vertex and gives it environment coordinates. The constructor names the
 * shader and calls Create, which joins shared text fragments into one vertex program and pairs it
 * with the skinned vertex declaration. Apply fills the constant registers which that text reads.
 * The two halves meet in register numbers alone: the 16 and 17 passed to the fragments in Create
 * belong to the frame that Apply writes from register 16, so they have to change together.
 */
#include "render/D3DShader_EnvDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderLighting.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"
#include "render/VertexProgramText.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

D3DShader_EnvDeform::D3DShader_EnvDeform() {
    mName = "EnvDeform";
    Create();
}

// The fragment order matters: P and N are temporaries without a value until the skinning fragment
// has run, and the position, light and environment fragments after it all name them.
bool D3DShader_EnvDeform::Create() {
    // The program, in the ARB assembly that the device's vertex programs take.
    const std::string program =
        "!!ARBvp1.0\n"
        "# Environment family, skinned. Vertex light with the reflectivity as alpha, environment\n"
        "# coordinates on stage 3.\n"
        "PARAM c[] = { program.env[0..95] };\n"
        "ADDRESS A0;\n"
        "TEMP idx, P, N, L, d, e, col, t, V, R;\n" +
        VertexProgramText::SkinThreeBones(false) + VertexProgramText::TransformPosition("P") +
        VertexProgramText::VertexLight("P", "N", false) + VertexProgramText::Reflectivity(17) +
        "MOV result.color.xyz, col;\n"
        "MOV result.texcoord[0], vertex.texcoord[0];\n"
        "MOV result.texcoord[1], vertex.texcoord[1];\n"
        "MOV result.texcoord[2], vertex.texcoord[0];\n" +
        VertexProgramText::EnvironmentCoordinates("P", "N", 16, 17) + "END\n";
    const std::vector<uint32_t> declaration = VertexDeclaration::Skinned(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), program.c_str());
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

// With no node the lights are looked up around a default Vector3, and with no agent or scene there
// is no group, so the light pointers stay null.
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
        // Program constants keep their values between draws, so both registers are written here
        // too; otherwise the mesh would be lit by the directional light of an earlier draw.
        WriteConstant(14, 0.0f, 0.0f, 0.0f, 0.0f);
        WriteConstant(15, 0.0f, 0.0f, 0.0f, 1.0f);
    }
}
