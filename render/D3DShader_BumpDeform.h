#pragma once
// The vertex shader "BumpDeform". The skinned twin of "Bump"; the camera position replaces the texture transform's first row.
#include "render/D3DShader.h"

class D3DShader_BumpDeform : public D3DShader {
public:
    D3DShader_BumpDeform();
    ~D3DShader_BumpDeform() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
