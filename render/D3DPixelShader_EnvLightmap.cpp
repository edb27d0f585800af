/*
 * Lights the diffuse texture by a light map on stages 0 and 1, then leaves stages 2 and 3 to
 * D3DPixelShader_Env.
 */
#include "render/D3DPixelShader_EnvLightmap.h"

#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "render/D3DPixelShader_Env.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

void D3DPixelShader_EnvLightmap::Apply(const ShaderParams &params) {
    D3DTexture *bumpMap = params.GetBumpMap();
    PrepareBumpMap(bumpMap);
    SetStageTexture(0, params.GetLightMap());
    SetSamplers(0, false);
    SetColorOp(0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    SetColorOp(1, LightingModeOp(), D3DTA_TEXTURE, D3DTA_CURRENT);
    // The vertex alpha selected on stage 0 passes through here unchanged, so the environment
    // stages receive it as their current alpha.
    SetAlphaOp(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    D3DPixelShader_Env::SetEnvironmentStages(params, bumpMap);
}
