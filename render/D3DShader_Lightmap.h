#pragma once
// The vertex shader "Lightmap". A light map and no dynamic light.
#include "render/D3DShader.h"

class D3DShader_Lightmap : public D3DShader {
public:
    D3DShader_Lightmap();
    ~D3DShader_Lightmap() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
