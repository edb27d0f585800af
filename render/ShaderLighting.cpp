/*
 * Loads the vertex shader constants that light one agent. The agent's light group picks two point
 * lights, a directional light and a bump light for the agent's centre, and the shader's flags
 * decide which of them are written. Point positions and the directional light's direction are
 * first turned into the agent's object space. Constants persist on the device between draws, so a
 * light that is absent or not wanted has its colour or strength overwritten, or the previous
 * object's light would remain.
 */
#include "render/ShaderLighting.h"

#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "render/D3DShader.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Light.h"
#include "render/ShaderParams.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {

void Write(int32_t reg, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    RenderDevice::SetVertexShaderConstant(reg, values, 1);
}

// With w at 1, a point light's range slot holds 1 and not 0 when the light is off.
void WriteBlack(int32_t reg) { Write(reg, 0.0f, 0.0f, 0.0f, 1.0f); }

// Null if there is no agent or node; the callers then use world values unchanged.
const Transform *WorldTransformOf(const Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? &node->GetWorldTransform() : nullptr;
}

Vector3 PointToObjectSpace(Agent *agent, const Vector3 &point) {
    const Transform *transform = WorldTransformOf(agent);
    return transform ? transform->ApplyInverse(point) : point;
}

// The conjugate undoes a unit rotation. The translation is left out, as a direction has no place.
Vector3 DirectionToObjectSpace(Agent *agent, const Vector3 &direction) {
    const Transform *transform = WorldTransformOf(agent);
    return transform ? direction * transform->mRot.Conjugate() : direction;
}

// The light's node +z axis in the world.
Vector3 LightDirection(const LightInstance &light) {
    const Transform *transform = WorldTransformOf(light.mpAgent);
    return transform ? Vector3(0.0f, 0.0f, 1.0f) * transform->mRot : Vector3(0.0f, 0.0f, 1.0f);
}

// The weights add up to 1, so a grey of 0.5 has a luminance of 0.5.
float Luminance(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

// Where the bump light shines from: a point light's position, a point far behind a directional light.
Vector3 BumpLightBase(const LightInstance &light) {
    switch (light.mLightType.mLightType) {
    case LightType::ePoint:
        return light.GetPosition();
    case LightType::eDirectional:
        // A light at the origin facing +z gives (0, 0, -1000).
        return light.GetPosition() - 1000.0f * LightDirection(light);
    default:
        return Vector3();
    }
}

// The bump strength: the luminance of the material's specular colour (white when it has next to
// none) times the light's bump intensity and dimmer.
float BumpStrength(const ShaderParams &params, const LightInstance &light) {
    const Color specular = params.GetSpecularColor();
    // With intensity 2 and dimmer 0.5 the scale is 1: a specular grey of 0.5 gives strength 0.5,
    // and a black one counts as white and gives 1.
    const float scale = light.mBumpIntensity * light.mDimmer;
    Vector3 color(scale, scale, scale);
    if (Luminance(specular.r, specular.g, specular.b) > 0.001f)
        color = Vector3(specular.r * scale, specular.g * scale, specular.b * scale);
    return Luminance(color.x, color.y, color.z);
}

} // namespace

// Fills two registers: position with intensity in w, then dimmed colour with the range in w. The
// intensity is not multiplied into the colour here. A null light clears both.
void ShaderLighting::WritePointLight(int32_t reg, Agent *agent, const LightInstance *light) {
    if (!light) {
        Write(reg, 0.0f, 0.0f, 0.0f, 0.0f);
        WriteBlack(reg + 1);
        return;
    }
    const Vector3 position = PointToObjectSpace(agent, light->GetPosition());
    Write(reg, position.x, position.y, position.z, light->mIntensity);
    Write(reg + 1, light->mColor.r * light->mDimmer, light->mColor.g * light->mDimmer,
          light->mColor.b * light->mDimmer, light->mMaxDistance);
}

// Intensity is folded into the colour, alpha included, because the direction's register carries no
// intensity.
void ShaderLighting::WriteDirectionalColor(const LightInstance &light) {
    const float scale = light.mIntensity * light.mDimmer;
    Write(15, light.mColor.r * scale, light.mColor.g * scale, light.mColor.b * scale, light.mColor.a * scale);
}

void ShaderLighting::WriteDirectionalDirection(Agent *agent, const LightInstance &light) {
    const Vector3 direction = DirectionToObjectSpace(agent, LightDirection(light));
    Write(14, direction.x, direction.y, direction.z, 0.0f);
}

// Register 8 holds the bump mode, 9 ambient, 10 to 13 the two point lights, 14 and 15 the
// directional light, 21 the eye, 22 and 23 the bump light's reference point and strength.
void ShaderLighting::SetConstants(Ptr<Agent> &agent, const ShaderParams &params, uint32_t flags) {
    Scene *scene = agent ? agent->GetScene() : nullptr;
    LightGroup *group = scene ? scene->GetLightGroup(params.GetLightingGroup(), false) : nullptr;
    if (!group) {
        // Nothing lights it: fully lit, without variation.
        Write(9, 1.0f, 1.0f, 1.0f, 1.0f);
        WriteBlack(11);
        WriteBlack(13);
        WriteBlack(15);
        Write(23, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }

    // For a self-illuminated material these stay null, so the code below takes its unlit branches
    // and marks no lights.
    LightInstance *first = nullptr, *second = nullptr, *directional = nullptr, *bump = nullptr;
    const bool selfIlluminated = params.IsSelfIlluminated();
    if (!selfIlluminated) {
        const Transform *transform = WorldTransformOf(agent);
        const Vector3 center = params.GetCenter();
        // Lights are chosen in world space, so the material's centre is moved there first.
        const Vector3 shadingPoint = transform ? transform->Apply(center) : center;
        group->SelectLights(shadingPoint, first, second, directional, bump);
    }

    Color ambient(0.0f, 0.0f, 0.0f, 1.0f);
    if (selfIlluminated) {
        ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
    } else if (flags & D3DShader::eLightAmbient) {
        const Color material = params.GetAmbientColor();
        const Color &sceneAmbient = scene->GetAmbientColor();
        // Material and scene ambient are added, not multiplied, and not clamped here: 0.7 and 0.6
        // give 1.3.
        ambient = Color(material.r + sceneAmbient.r, material.g + sceneAmbient.g, material.b + sceneAmbient.b,
                        material.a + sceneAmbient.a);
    }
    Write(9, ambient.r, ambient.g, ambient.b, ambient.a);

    if (flags & D3DShader::eLightPoint) {
        WritePointLight(10, agent, first);
        WritePointLight(12, agent, second);
    } else {
        // Only the colours are cleared; the position registers 10 and 12 keep their old contents.
        WriteBlack(11);
        WriteBlack(13);
    }

    if ((flags & D3DShader::eLightDirectional) && directional) {
        WriteDirectionalColor(*directional);
        WriteDirectionalDirection(agent, *directional);
    } else {
        WriteBlack(15);
    }

    if (!(flags & D3DShader::eLightBump) || !bump) {
        Write(23, 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        if (!first && directional) {
            // Only a directional light: the bump light shines from far along its direction, with a
            // constant strength.
            const Vector3 reference = BumpLightBase(*bump) + 30000.0f * LightDirection(*bump);
            // For a directional bump light at the origin facing +z this is -1000 + 30000 = 29000
            // along z. The reference is written without conversion to object space.
            Write(22, reference.x, reference.y, reference.z, 0.0f);
            Write(8, 1.0f, 1.0f, 1.0f, 0.0f);
        } else {
            // The strength follows the first point light's lighting term.
            Write(8, 0.0f, 0.0f, 0.0f, 1.0f);
            // Without the point flag, register 11 was just set to black. The strength depends on
            // the first point light, so that light is loaded here if it is also the bump light.
            if (!(flags & D3DShader::eLightPoint) && bump == first)
                WritePointLight(10, agent, bump);
            const Vector3 reference = BumpLightBase(*bump);
            Write(22, reference.x, reference.y, reference.z, 0.0f);
        }
        const float strength = BumpStrength(params, *bump);
        Write(23, strength, strength, strength, strength);
    }
    // The eye position is written even when no bump light was found and the strength is zero.
    if (flags & D3DShader::eLightBump) {
        const Vector3 &eye = RenderDevice::mEyePosition;
        Write(21, eye.x, eye.y, eye.z, 0.0f);
    }

    // The chosen lights show their debugging markers this frame (the bump light only as one of them).
    if (flags & D3DShader::eLightMark)
        for (LightInstance *light : {first, second, directional}) {
            // Any of the three may be null or have no agent, node or marker, and is then passed
            // over.
            Node *node = light && light->mpAgent ? light->mpAgent->GetNode() : nullptr;
            if (RenderObject_Light *marker = node ? node->GetObjData<RenderObject_Light>(String(), false) : nullptr)
                marker->mbDrawPending = true;
        }
}
