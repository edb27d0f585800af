#pragma once
// The vertex shader "Bump". Vertex light plus a bump light.
#include "render/D3DShader.h"

class D3DShader_Bump : public D3DShader {
public:
    D3DShader_Bump();
    ~D3DShader_Bump() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
