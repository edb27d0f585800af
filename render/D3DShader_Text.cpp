/*
 * Sets up glyph quads for a vertex program loaded by file name. Apply ignores its arguments and
 * sets just the transform and alpha mode 1, so no light or unit constants are refreshed here.
 */
#include "render/D3DShader_Text.h"

#include <iterator>

#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

namespace {

// Stream 0 carries a three-float register 0 and stream 1 a two-float register 1; D3DVSD_END has to
// close the list.
const uint32_t kTextDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_END};

// The program is the file "vtx_programs/Text.vs" of the game's data.
const char kTextProgramFile[] = "Text.vs";

} // namespace

D3DShader_Text::D3DShader_Text() {
    mName = "Text";
    Create();
}

bool D3DShader_Text::Create() {
    return CreateFrom(kTextDeclaration, static_cast<int32_t>(std::size(kTextDeclaration)), kTextProgramFile);
}

void D3DShader_Text::Apply(Ptr<Agent> &, const ShaderParams &, bool) {
    WriteWorldViewProjection();
    RenderDevice::SetAlphaMode(1);
}
