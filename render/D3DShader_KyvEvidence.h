#pragma once
// The vertex shader "KyvEvidence". Vertex light with a per-vertex alpha that scripts change, read from stream 6.
#include "render/D3DShader.h"

class D3DShader_KyvEvidence : public D3DShader {
public:
    D3DShader_KyvEvidence();
    ~D3DShader_KyvEvidence() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;

private:
    // Makes the drawing mesh's per-vertex alpha buffer on its first draw and binds it as stream 6.
    static void PrepareAlphaBuffer(Ptr<Agent> &agent);
};
