#pragma once
// The pixel shader "Env". The diffuse texture and an environment map, disturbed by a bump map.
#include "render/D3DPixelShader.h"

class D3DPixelShader_Env : public D3DPixelShader {
public:
    D3DPixelShader_Env() { mName = "Env"; }
    ~D3DPixelShader_Env() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;

    // Stages 2 and 3: the bump map (the grey texture when there is none) disturbing the
    // environment map.
    static void SetEnvironmentStages(const ShaderParams &params, D3DTexture *bumpMap);
};
