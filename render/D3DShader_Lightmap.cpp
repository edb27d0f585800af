/*
 * Sets up a rigid mesh for a vertex program loaded by file name, with no light constants written.
 * The agent and the light-marking flag are ignored by Apply; the alpha mode comes straight from
 * the parameters.
 */
#include "render/D3DShader_Lightmap.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"

namespace {

// The program is the file "vtx_programs/lightmap.vs" of the game's data.
const char kLightmapProgramFile[] = "lightmap.vs";

} // namespace

D3DShader_Lightmap::D3DShader_Lightmap() {
    mName = "Lightmap";
    Create();
}

bool D3DShader_Lightmap::Create() {
    // CreateFrom gets a raw pointer into this vector, so it must live until that call returns.
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), kLightmapProgramFile);
}

void D3DShader_Lightmap::Apply(Ptr<Agent> &, const ShaderParams &params, bool) {
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
}
