/*
 * Loads the light-mapped bump program from a file and fills its registers step by step, without
 * WriteBumpLighting, because it wants fewer lights.
 */
#include "render/D3DShader_BumpLightmap.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"

namespace {

// The program is the file "vtx_programs/bumpLightmap.vs" of the game's data.
const char kBumpLightmapProgramFile[] = "bumpLightmap.vs";

} // namespace

D3DShader_BumpLightmap::D3DShader_BumpLightmap() {
    mName = "BumpLightmap";
    Create();
}

bool D3DShader_BumpLightmap::Create() {
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), kBumpLightmapProgramFile);
}

void D3DShader_BumpLightmap::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    // The mode is fixed at 0; the material's own alpha mode is not consulted.
    RenderDevice::SetAlphaMode(0);
    // The flags come to 1 + 8 = 9, so no point or directional lights are asked for.
    WriteLights(agent, params, eLightAmbient + eLightBump, markLights);
    WriteWorld();
}
