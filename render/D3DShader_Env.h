#pragma once
// The vertex shader "Env". Vertex light plus an environment reflection.
#include "render/D3DShader.h"

class D3DShader_Env : public D3DShader {
public:
    D3DShader_Env();
    ~D3DShader_Env() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
