#pragma once
// The vertex shader "BumpDiffuseDeform". The skinned twin of "BumpDiffuse"; the camera position replaces the texture transform's first row.
#include "render/D3DShader.h"

class D3DShader_BumpDiffuseDeform : public D3DShader {
public:
    D3DShader_BumpDiffuseDeform();
    ~D3DShader_BumpDiffuseDeform() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
