#pragma once
// The pixel shader "BumpLightmap". A light map, the diffuse texture, a bump map and a specular spot.
#include "render/D3DPixelShader.h"

class D3DPixelShader_BumpLightmap : public D3DPixelShader {
public:
    D3DPixelShader_BumpLightmap() { mName = "BumpLightmap"; }
    ~D3DPixelShader_BumpLightmap() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;
    int32_t GetDiffuseStage() const override { return 1; }
};
