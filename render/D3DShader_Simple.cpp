/*
 * Sets up a rigid, dynamically lit mesh for a vertex program loaded by file name. Create pairs
 * that program with the rigid vertex declaration, and Apply writes transform, unit and light
 * constants.
 */
#include "render/D3DShader_Simple.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"

namespace {

// The program is the file "vtx_programs/simple.vs" of the game's data.
const char kSimpleProgramFile[] = "simple.vs";

} // namespace

D3DShader_Simple::D3DShader_Simple() {
    mName = "Simple";
    Create();
}

bool D3DShader_Simple::Create() {
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), kSimpleProgramFile);
}

void D3DShader_Simple::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    WriteWorldViewProjection();
    WriteUnitConstants(255.0f);
    RenderDevice::SetAlphaMode(params.GetAlphaMode());
    // The three flags are separate bits added into one mask, and markLights is passed on unchanged
    // for WriteLights to act on.
    WriteLights(agent, params, eLightAmbient + eLightPoint + eLightDirectional, markLights);
}
