#pragma once
// The vertex shader "Text". Text glyphs; the text renderer writes the text colour into c9 after applying it.
#include "render/D3DShader.h"

class D3DShader_Text : public D3DShader {
public:
    D3DShader_Text();
    ~D3DShader_Text() override = default;

    bool Create() override;
    void Apply(Ptr<Agent> &agent, const ShaderParams &params, bool markLights) override;
};
