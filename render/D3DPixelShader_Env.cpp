/*
 * Adds an environment map, weighted by vertex alpha, to the lit diffuse texture. Apply sets up
 * stages 0 and 1, then SetEnvironmentStages fills 2 and 3, where the bump stage shifts the
 * environment lookup.
 */
#include "render/D3DPixelShader_Env.h"

#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

void D3DPixelShader_Env::Apply(const ShaderParams &params) {
    D3DTexture *bumpMap = params.GetBumpMap();
    PrepareBumpMap(bumpMap);
    SetColorOp(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    SetSamplers(1, false);
    SetColorOp(1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetAlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    SetEnvironmentStages(params, bumpMap);
}

// The bump map must already be converted, as this step only binds it.
void D3DPixelShader_Env::SetEnvironmentStages(const ShaderParams &params, D3DTexture *bumpMap) {
    SetStageTexture(2, bumpMap ? bumpMap : RenderDevice::mpGreyTexture);
    SetSamplers(2, false);
    SetColorOp(2, bumpMap ? static_cast<uint32_t>(RenderDevice::mBumpMapOp) : D3DTOP_BUMPENVMAP, D3DTA_TEXTURE,
               D3DTA_CURRENT);
    SetBumpMatrix(2, ClampBumpHeight(params.GetBumpHeight()));
    SetAlphaOp(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    SetStageTexture(3, params.GetEnvMap());
    SetSamplers(3, true);
    // With alpha 0.25, an environment value of 0.8 adds 0.2.
    SetColorOp(3, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_CURRENT, D3DTA_TEXTURE);
    SetAlphaOp(3, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
}
