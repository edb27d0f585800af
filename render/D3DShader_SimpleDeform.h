#pragma once
// The vertex shader "SimpleDeform". The skinned twin of "Simple": three bone matrices blended per vertex.
#include "render/D3DShader.h"

class D3DShader_SimpleDeform : public D3DShader {
public:
    D3DShader_SimpleDeform();
    ~D3DShader_SimpleDeform() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
