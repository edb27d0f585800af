/*
 * Sets up a skinned, dynamically lit mesh for a vertex program loaded by file name. Create pairs
 * that program with the skinned vertex declaration, and Apply writes the transform, unit and light
 * constants.
 */
#include "render/D3DShader_SimpleDeform.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"

namespace {

// The program is the file "vtx_programs/simpleDeform.vs" of the game's data.
const char kSimpleDeformProgramFile[] = "simpleDeform.vs";

} // namespace

D3DShader_SimpleDeform::D3DShader_SimpleDeform() {
    mName = "SimpleDeform";
    Create();
}

bool D3DShader_SimpleDeform::Create() {
    const std::vector<uint32_t> declaration = VertexDeclaration::Skinned(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), kSimpleDeformProgramFile);
}

void D3DShader_SimpleDeform::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    // Skinned vertices carry bone indices, and this constant scales them for the program; a rigid
    // declaration has no such need.
    WriteBoneIndexScale();
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional, markLights);
}
