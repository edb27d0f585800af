/*
 * Loads the rigid bump program from a file and fills its registers through the shared bump
 * lighting step.
 */
#include "render/D3DShader_Bump.h"

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "platform/GameShell/ShellHooks.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"
#include "render/VertexDeclaration.h"

namespace {

// The program is the file "vtx_programs/bump.vs" of the game's data.
const char kBumpProgramFile[] = "bump.vs";

} // namespace

D3DShader_Bump::D3DShader_Bump() {
    mName = "Bump";
    Create();
}

bool D3DShader_Bump::Create() {
    const std::vector<uint32_t> declaration = VertexDeclaration::Rigid(false);
    return CreateFrom(declaration.data(), static_cast<int32_t>(declaration.size()), kBumpProgramFile);
}

void D3DShader_Bump::Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) {
    DebugHook();
    WriteBumpLighting(agent, params, markLights);
    // WriteBumpLighting does not send the world matrix, so it is added here; otherwise c16-c19
    // would keep an earlier draw's values.
    WriteWorld();
}
