#pragma once
// The vertex shader "Simple". Vertex light from two point lights, a directional light and the ambient.
#include "render/D3DShader.h"

class D3DShader_Simple : public D3DShader {
public:
    D3DShader_Simple();
    ~D3DShader_Simple() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
