#pragma once
// The vertex shader "EnvDeform". The skinned twin of "Env", with its own choice of lights (nearest to the agent itself).
#include "render/D3DShader.h"

class D3DShader_EnvDeform : public D3DShader {
public:
    D3DShader_EnvDeform();
    ~D3DShader_EnvDeform() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;

private:
    // c10-c15 from the lights nearest to the agent node's position.
    static void WriteOwnLights(Ptr<Agent> &agent, const ShaderParams &params);
};
