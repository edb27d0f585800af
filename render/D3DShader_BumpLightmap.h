#pragma once
// The vertex shader "BumpLightmap". A light map plus a bump light.
#include "render/D3DShader.h"

class D3DShader_BumpLightmap : public D3DShader {
public:
    D3DShader_BumpLightmap();
    ~D3DShader_BumpLightmap() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
