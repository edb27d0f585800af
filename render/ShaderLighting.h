#pragma once
// The light constants of the vertex shaders: for the object being drawn, the lights of its light
// group that matter (two point lights, a directional light, a bump light) and the ambient colour,
// written into the registers the programs read: c8 the bump-strength selector, c9 the ambient,
// c10-c13 the point lights, c14-c15 the directional light, c21 the camera, c22 the bump-light
// reference point and c23 the bump strength.
#include <cstdint>

#include "core/Ptr.h"

class Agent;
class LightInstance;
class ShaderParams;

class ShaderLighting {
public:
    // flags: D3DShader's eLight bits.
    static void SetConstants(Ptr<Agent> &agent, const ShaderParams &params, uint32_t flags);

    // A point light into reg (position in the agent's object space, intensity) and reg + 1
    // (colour times dimmer, maximum distance); without a light, zero and black.
    static void WritePointLight(int32_t reg, Agent *agent, const LightInstance *light);
    // The directional light's colour (all four components) times intensity and dimmer.
    static void WriteDirectionalColor(const LightInstance &light);
    // The directional light's direction, its node's +z turned by its world rotation, in the agent's
    // object space.
    static void WriteDirectionalDirection(Agent *agent, const LightInstance &light);
};
