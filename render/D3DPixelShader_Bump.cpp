/*
 * Lights the diffuse texture on stage 0, shifts the next lookup by the bump map on stage 2 and
 * adds the specular spot on stage 3. The secondary colour's alpha enters at stage 0 and is handed
 * through the stages between, because stage 3 needs it as the spot's strength.
 */
#include "render/D3DPixelShader_Bump.h"

#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

void D3DPixelShader_Bump::Apply(const ShaderParams &params) {
    D3DTexture *bumpMap = params.GetBumpMap();
    PrepareBumpMap(bumpMap);
    SetColorOp(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_SPECULAR, D3DTA_DIFFUSE);
    SetSamplers(1, false);
    SetColorOp(1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetAlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    SetStageTexture(2, bumpMap);
    SetSamplers(2, false);
    SetColorOp(2, static_cast<uint32_t>(RenderDevice::mBumpMapOp), D3DTA_TEXTURE, D3DTA_CURRENT);
    SetBumpMatrix(2, params.GetBumpHeight());
    SetAlphaOp(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    SetSpecularStage(params);
}

void D3DPixelShader_Bump::SetSpecularStage(const ShaderParams &params) {
    SetStageTexture(3, RenderDevice::GetSpecularTexture(params.GetEccentricity()));
    SetSamplers(3, true);
    // Current colour plus current alpha times spot: 0.3 + 0.5 x 0.6 = 0.6.
    SetColorOp(3, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_CURRENT, D3DTA_TEXTURE);
    SetAlphaOp(3, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
}
