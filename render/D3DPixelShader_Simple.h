#pragma once
// The pixel shader "Simple". Texture times the lit vertex colour, doubled.
#include "render/D3DPixelShader.h"

class D3DPixelShader_Simple : public D3DPixelShader {
public:
    D3DPixelShader_Simple() { mName = "Simple"; }
    ~D3DPixelShader_Simple() override = default;

    void Create() override {}
    void Apply(const ShaderParams &params) override;
};
