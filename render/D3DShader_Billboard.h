#pragma once
// The vertex shader "Billboard". Screen quads: the unit quad placed and scaled in pixels, in one colour.
#include "render/D3DShader.h"

class D3DShader_Billboard : public D3DShader {
public:
    D3DShader_Billboard();
    ~D3DShader_Billboard() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
