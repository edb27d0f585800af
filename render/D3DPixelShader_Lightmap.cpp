/*
 * Blends the light map with the vertex colour on stage 0, then combines the result with the
 * diffuse texture on stage 1.
 */
#include "render/D3DPixelShader_Lightmap.h"

#include "Shared/DirectXCompat/dx8/D3DTypes.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "render/ShaderParams.h"

void D3DPixelShader_Lightmap::Apply(const ShaderParams &params) {
    D3DTexture *lightMap = params.GetLightMap();
    SetStageTexture(0, lightMap);
    if (lightMap)
        lightMap->PrepareLightmapAlpha();
    SetSamplers(0, false);
    // The light map's own alpha is the weight: at alpha 0.25, light 0.8 and vertex colour 0.4 give
    // 0.2 + 0.3 = 0.5.
    SetColorOp(0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_DIFFUSE);
    SetColorOp(1, LightingModeOp(), D3DTA_TEXTURE, D3DTA_CURRENT);
    SetAlphaOp(1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetColorOp(2, D3DTOP_DISABLE);
    SetAlphaOp(2, D3DTOP_DISABLE);
}
