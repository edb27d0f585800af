/*
 * Prepares the billboard program, which takes a three-float position from stream 0 and a two-float
 * coordinate from stream 1, and fills its registers from ShaderParams without using an agent.
 */
#include "render/D3DShader_Billboard.h"

#include <iterator>

#include "Shared/DirectXCompat/core/D3DXMath.h"
#include "Shared/DirectXCompat/dx8/IDirect3DVertexBuffer8.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

namespace {

const uint32_t kBillboardDeclaration[] = {
    D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
    D3DVSD_STREAM(1), D3DVSD_REG(1, D3DVSDT_FLOAT2),
    D3DVSD_END};

// The program is the file "vtx_programs/billboard.vs" of the game's data.
const char kBillboardProgramFile[] = "billboard.vs";

} // namespace

D3DShader_Billboard::D3DShader_Billboard() {
    mName = "Billboard";
    Create();
}

bool D3DShader_Billboard::Create() {
    return CreateFrom(kBillboardDeclaration, static_cast<int32_t>(std::size(kBillboardDeclaration)),
                      kBillboardProgramFile);
}

void D3DShader_Billboard::Apply(Ptr<Agent> &, const ShaderParams &params, bool) {
    WriteUnitConstants(1.0f);
    // Without a projection matrix, c0-c3 keep whatever an earlier draw wrote.
    if (const D3DXMATRIX *projection = params.GetProjectionMatrix()) {
        D3DXMATRIX transposed;
        Windows::D3DXMatrixTranspose(&transposed, projection);
        RenderDevice::SetVertexShaderConstant(0, &transposed, 4);
    }
    // c10-c12 carry position, scale and colour here. The lit shaders keep their point lights in
    // the same registers, so they must write them again before they draw.
    WriteConstant(10, params.GetPosition(), 0.0f);
    WriteConstant(11, params.GetScale(), 0.0f);
    const Color color = params.GetColor();
    WriteConstant(12, color.r, color.g, color.b, color.a);
    RenderDevice::SetAlphaMode(1);
}
