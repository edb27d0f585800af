#pragma once
// The pixel shader "Default". The device's own drawing: texture times vertex colour.
#include "render/D3DPixelShader.h"

class D3DPixelShader_Default : public D3DPixelShader {
public:
    D3DPixelShader_Default() { mName = "Default"; }
    ~D3DPixelShader_Default() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;
};
