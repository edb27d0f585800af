#pragma once
// The pixel shader "Lightmap". A light map on stage 0 under the diffuse texture on stage 1.
#include "render/D3DPixelShader.h"

class D3DPixelShader_Lightmap : public D3DPixelShader {
public:
    D3DPixelShader_Lightmap() { mName = "Lightmap"; }
    ~D3DPixelShader_Lightmap() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;
    int32_t GetDiffuseStage() const override { return 1; }
};
