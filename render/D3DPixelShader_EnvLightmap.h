#pragma once
// The pixel shader "EnvLightmap". A light map, the diffuse texture and an environment map disturbed by a bump map.
#include "render/D3DPixelShader.h"

class D3DPixelShader_EnvLightmap : public D3DPixelShader {
public:
    D3DPixelShader_EnvLightmap() { mName = "EnvLightmap"; }
    ~D3DPixelShader_EnvLightmap() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;
    int32_t GetDiffuseStage() const override { return 1; }
};
