/*
 * Shades first and textures last: the bump map on stage 0 shifts the fall-off lookup on stage 1,
 * and stage 2 multiplies the diffuse texture by that result. Vertex alpha is carried through as
 * the output alpha.
 */
#include "render/D3DPixelShader_BumpDiffuse.h"

#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

void D3DPixelShader_BumpDiffuse::Apply(const ShaderParams &params) {
    D3DTexture *bumpMap = params.GetBumpMap();
    PrepareBumpMap(bumpMap);
    SetStageTexture(0, bumpMap);
    SetSamplers(0, false);
    SetColorOp(0, static_cast<uint32_t>(RenderDevice::mBumpMapOp), D3DTA_TEXTURE, D3DTA_CURRENT);
    SetBumpMatrix(0, ClampBumpHeight(params.GetBumpHeight()));
    SetAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    SetStageTexture(1, RenderDevice::mpFalloffTexture);
    SetSamplers(1, true);
    // Vertex colour plus vertex alpha times fall-off: 0.2 + 0.5 x 0.4 = 0.4.
    SetColorOp(1, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_DIFFUSE, D3DTA_TEXTURE);
    SetAlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    SetColorOp(2, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetAlphaOp(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    // Ends the cascade here, since other shaders leave stage 3 in use.
    SetColorOp(3, D3DTOP_DISABLE);
    SetAlphaOp(3, D3DTOP_DISABLE);
}
