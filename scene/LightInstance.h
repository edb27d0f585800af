#pragma once
// The light component of an agent whose properties inherit "module_light.prop". Eight keys of the
// agent set the light; its node gives its position and direction. Every light stands on its scene's
// light list and in the scene's light groups that "Light Groups" names.
#include <cstdint>

#include "core/Color.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "scene/LightType.h"

class Agent;

class LightInstance : public ListNode<LightInstance> {
public:
    // Made for its agent only: the description makes none.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    // Binds the eight keys, runs them at once and joins the scene's light list.
    explicit LightInstance(Ptr<Agent> agent);
    // Leaves the scene's list and groups and drops the key callbacks.
    ~LightInstance();
    LightInstance(const LightInstance &) = delete;
    LightInstance &operator=(const LightInstance &) = delete;

    // The light module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_light.prop" with the eight keys and their defaults.
    static void CreateModuleProperties();

    // Key callbacks.
    void SetColor(const Color &color) { mColor = color; }
    void SetBumpLight(const d_bool &bump) { mbBumpLight = bump; }
    void SetIntensity(float intensity) { mIntensity = intensity; }
    void SetBumpIntensity(float intensity) { mBumpIntensity = intensity; }
    void SetMaxDistance(float distance) { mMaxDistance = distance; }
    void SetDimmer(float dimmer) { mDimmer = dimmer; }
    void SetLightType(LightType type) { mLightType = type; }
    // Leaves the groups of the old names that exist, then joins (making them when missing) the
    // groups of the new ones, in ascending name order.
    void SetGroups(Set<String> &groups);

    // The world position of the agent's node.
    Vector3 GetPosition() const;

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    Color mColor;
    bool mbBumpLight = false;
    float mIntensity = 1.0f;
    float mBumpIntensity = 1.0f;
    float mMaxDistance = 2.0f;
    float mDimmer = 1.0f;
    LightType mLightType;
    Set<String> mGroups;
};
