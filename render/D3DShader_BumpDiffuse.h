#pragma once
// The vertex shader "BumpDiffuse". Vertex light plus a bump light seen in a tangent frame.
#include "render/D3DShader.h"

class D3DShader_BumpDiffuse : public D3DShader {
public:
    D3DShader_BumpDiffuse();
    ~D3DShader_BumpDiffuse() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
