/*
 * Attaches a settings component to agents that inherit the path-to prototype and keeps its three
 * values in step with the agent's keys. SetupAgent makes the component, SetAgent binds it to the
 * keys, and the destructor unbinds it while it still holds the agent.
 */
#include "scene/PathTo.h"

#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"

PathTo::~PathTo() {
    // The callbacks are bound to this object; one left in place would be called on freed memory at
    // the next key change.
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    mpAgent = nullptr;
}

void PathTo::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_PathTo)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    auto *pathTo = new PathTo;
    // Bound before the node gets it, so the component has the agent's values by the time it can be
    // found there.
    pathTo->SetAgent(agent);
    node->AddObjData(pathTo, String());
}

void PathTo::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Max Path Length", 1000.0f);
    set.SetKeyValue("Walk Radius", 0.0f);
    set.SetKeyValue("Use Direction", Vector3(0.0f, 0.0f, 1.0f));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_PathTo), set);
}

void PathTo::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    props->AddCallback<float>("Max Path Length", this, &PathTo::SetMaxPathLength);
    props->AddCallback<float>("Walk Radius", this, &PathTo::SetRadius);
    props->AddCallback<Vector3>("Use Direction", this, &PathTo::SetUseDir);
    // Fetches the values the keys already have; without this the radius and the length would stay
    // 0 until a key changed.
    props->CallAllCallbacks(this);
}

MetaClassDescription *PathTo::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<PathTo>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<float> radius, maxPathLength;
        static MetaHelpers::MemberStorage<Vector3> useDir;
        MetaHelpers::AddMember(description, radius, "mRadius", MetaHelpers::MemberOffset<PathTo>(&PathTo::mRadius));
        MetaHelpers::AddMember(description, maxPathLength, "mMaxPathLength",
                               MetaHelpers::MemberOffset<PathTo>(&PathTo::mMaxPathLength));
        MetaHelpers::AddMember(description, useDir, "mUseDir", MetaHelpers::MemberOffset<PathTo>(&PathTo::mUseDir));
    });
}
