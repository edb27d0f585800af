#pragma once
// The pixel shader "Bump". The diffuse texture, a bump map and a specular spot of the material's eccentricity.
#include "render/D3DPixelShader.h"

class D3DPixelShader_Bump : public D3DPixelShader {
public:
    D3DPixelShader_Bump() { mName = "Bump"; }
    ~D3DPixelShader_Bump() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;

    // Stage 3: the specular spot of the material's eccentricity, clamped, added by the secondary alpha.
    static void SetSpecularStage(const ShaderParams &params);
};
