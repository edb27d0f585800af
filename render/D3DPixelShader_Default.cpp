/*
 * Uses stage 0 alone; disabling stage 1 ends the cascade, so states left on later stages have no
 * effect.
 */
#include "render/D3DPixelShader_Default.h"

#include "Shared/DirectXCompat/dx8/D3DTypes.h"

void D3DPixelShader_Default::Apply(const ShaderParams &) {
    SetColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetColorOp(1, D3DTOP_DISABLE);
    SetAlphaOp(1, D3DTOP_DISABLE);
}
