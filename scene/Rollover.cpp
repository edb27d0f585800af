/*
 * Gives an agent that inherits the rollover prototype a component holding its cursor properties.
 * SetupAgent makes and binds it, a key callback keeps the handle current, and the destructor takes
 * the callback off before it releases the handle.
 */
#include "scene/Rollover.h"

#include "core/Color.h"
#include "meta/MetaHelpers.h"
#include "render/D3DMesh.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"

Rollover::~Rollover() {
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    mhRolloverCursorProps.ClearHandle();
    mpAgent = nullptr;
}

void Rollover::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Rollover)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    auto *rollover = new Rollover;
    rollover->SetAgent(agent);
    node->AddObjData(rollover, String());
}

void Rollover::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Rollover Cursor Props", Handle<PropertySet>());
    // This key and the text keys get defaults here but no callback in SetAgent: the component
    // keeps just the cursor properties.
    set.SetKeyValue("Rollover Mesh", Handle<D3DMesh>());
    set.SetKeyValue("Rollover Text", String());
    set.SetKeyValue("Rollover Text Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    set.SetKeyValue("Rollover Text Background Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Rollover), set);
}

void Rollover::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    props->AddCallback<Handle<PropertySet>>("Rollover Cursor Props", this, &Rollover::SetRolloverCursorProps);
    // Runs the callback for the value the key already has, so the handle is filled before any
    // change.
    props->CallAllCallbacks(this);
}

MetaClassDescription *Rollover::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Rollover>([](MetaClassDescription &) {});
}
