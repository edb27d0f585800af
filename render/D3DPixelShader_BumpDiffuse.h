#pragma once
// The pixel shader "BumpDiffuse". A bump map lit through the fall-off texture, under the diffuse texture on stage 2.
#include "render/D3DPixelShader.h"

class D3DPixelShader_BumpDiffuse : public D3DPixelShader {
public:
    D3DPixelShader_BumpDiffuse() { mName = "BumpDiffuse"; }
    ~D3DPixelShader_BumpDiffuse() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;
    int32_t GetDiffuseStage() const override { return 2; }
};
