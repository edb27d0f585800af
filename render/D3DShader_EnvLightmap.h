#pragma once
// The vertex shader "EnvLightmap". A light map plus an environment reflection.
#include "render/D3DShader.h"

class D3DShader_EnvLightmap : public D3DShader {
public:
    D3DShader_EnvLightmap();
    ~D3DShader_EnvLightmap() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
