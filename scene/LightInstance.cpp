/*
 * Turns an agent's light properties into a light that the scene and its light groups can use. The
 * constructor binds a setter to each key, runs the setters and then joins the scene; the
 * destructor leaves the scene and unbinds them. SetGroups keeps the groups' lists in step with
 * mGroups. CreateModuleProperties writes the prototype whose heirs SetupAgent recognises as
 * lights.
 */
#include "scene/LightInstance.h"

#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/LightGroup.h"
#include "scene/Scene.h"

LightInstance::LightInstance(Ptr<Agent> agent) : mpAgent(agent) {
    if (PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr) {
        props->AddCallback<Color>("Light Color", this, &LightInstance::SetColor);
        props->AddCallback<d_bool>("Light Bump Light", this, &LightInstance::SetBumpLight);
        props->AddCallback<float>("Light Intensity", this, &LightInstance::SetIntensity);
        props->AddCallback<float>("Light Bump Intensity", this, &LightInstance::SetBumpIntensity);
        props->AddCallback<float>("Light Max Distance", this, &LightInstance::SetMaxDistance);
        props->AddCallback<float>("Light Dimmer", this, &LightInstance::SetDimmer);
        props->AddCallback<LightType>("Light Type", this, &LightInstance::SetLightType);
        props->AddCallback<Set<String>>("Light Groups", this, &LightInstance::SetGroups);
        // Running the callbacks now brings the stored values into the fields, and through
        // SetGroups the light enters its groups before it joins the scene.
        props->CallAllCallbacks(this);
    }
    // An agent without a property set still gets its light into the scene, with the fields'
    // initial values.
    if (Scene *scene = agent ? agent->GetScene() : nullptr)
        scene->AddLightInstance(this);
}

LightInstance::~LightInstance() {
    if (mpAgent) {
        if (Scene *scene = mpAgent->GetScene())
            scene->RemoveLightInstance(this);
        // The callbacks point at this light; if they stayed, a later key change would call into a
        // destroyed object.
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = nullptr;
}

void LightInstance::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Light)))
        return;
    // The node is looked up before the light is made, because without a node nothing would hold
    // the light.
    if (Node *node = agent->GetNode())
        node->AddObjData(new LightInstance(agent), String());
}

void LightInstance::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Light Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    set.SetKeyValue("Light Intensity", 1.0f);
    set.SetKeyValue("Light Bump Intensity", 1.0f);
    set.SetKeyValue("Light Max Distance", 2.0f);
    set.SetKeyValue("Light Dimmer", 1.0f);
    set.SetKeyValue("Light Type", LightType(LightType::ePoint));
    // The explicit d_bool matches the type the constructor's callback is bound with, as LightType
    // does above.
    set.SetKeyValue("Light Bump Light", d_bool(true));
    Set<String> groups;
    // A light that keeps this default joins the group "default" when SetGroups runs.
    groups.insert(String("default"));
    set.SetKeyValue("Light Groups", groups);
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Light), set);
}

void LightInstance::SetGroups(Set<String> &groups) {
    Scene *scene = mpAgent ? mpAgent->GetScene() : nullptr;
    // The old groups must be left while mGroups still has their names. Going from {a, b} to {b,
    // c}, the light leaves a and b, then joins b and c. It stands in b once, but now at the end of
    // the list, where it loses ties. Without a scene only the names are stored.
    if (scene)
        for (const String &name : mGroups)
            if (LightGroup *group = scene->GetLightGroup(name, false))
                group->RemoveLight(this);
    mGroups = groups;
    if (scene)
        for (const String &name : mGroups)
            if (LightGroup *group = scene->GetLightGroup(name, true))
                group->AddLight(this);
}

Vector3 LightInstance::GetPosition() const {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    // Read from the node at each call, so the light queries follow a moving agent without being
    // told. Without an agent or node the result is a default vector.
    return node ? node->GetWorldTransform().mTrans : Vector3();
}

MetaClassDescription *LightInstance::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LightInstance>([](MetaClassDescription &description) {
        // The storages are static so that they outlive this lambda, and each registered member has
        // its own, even where types are the same.
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<Color> color;
        static MetaHelpers::MemberStorage<float> intensity, maxDistance, dimmer;
        static MetaHelpers::MemberStorage<LightType> type;
        static MetaHelpers::MemberStorage<Set<String>> groups;
        using L = LightInstance;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<L>(&L::mpAgent));
        MetaHelpers::AddMember(description, color, "mColor", MetaHelpers::MemberOffset<L>(&L::mColor));
        MetaHelpers::AddMember(description, intensity, "mIntensity",
                               MetaHelpers::MemberOffset<L>(&L::mIntensity));
        MetaHelpers::AddMember(description, maxDistance, "mMaxDistance",
                               MetaHelpers::MemberOffset<L>(&L::mMaxDistance));
        MetaHelpers::AddMember(description, dimmer, "mDimmer", MetaHelpers::MemberOffset<L>(&L::mDimmer));
        MetaHelpers::AddMember(description, type, "mLightType", MetaHelpers::MemberOffset<L>(&L::mLightType));
        MetaHelpers::AddMember(description, groups, "mGroups", MetaHelpers::MemberOffset<L>(&L::mGroups));
    });
}
