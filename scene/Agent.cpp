/*
 * Keeps live agents on one global list and ties each to a scene-graph node, a runtime property set
 * and the components its properties ask for. Create gives a bare agent; SetProps then binds the
 * set, attaches the components and applies the visibility. Visibility lives twice, in mbHidden and
 * in the "Runtime: Visible" key, and SetVisible writes both. Destroy unhooks scripts, callbacks
 * and triggers first, and the destructor then releases the components, the list entry and the weak
 * id.
 */
#include "scene/Agent.h"

#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRequester.h"
#include "resource/WeakPointerDB.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"
#include "script/ScriptManager.h"

namespace {

// One slot per agent the weak-pointer table can name; the block is laid out at static start.
Pool<Agent> sAgentPool(4096);

// Built at first use, so an agent created during static start still finds a constructed list.
LinkedList<Agent> &AgentList() {
    static LinkedList<Agent> list;
    return list;
}

constexpr const char *kRuntimeVisible = "Runtime: Visible";

} // namespace

DEFINE_POOL_OPERATORS(Agent, sAgentPool)

Agent::Agent() {
    // With all slots taken the id is 0: the agent works and is listed, but a WeakPtr to it
    // resolves to null.
    mWeakPointerID = WeakPointerDB<Agent>::Instance().Allocate(this);
    AgentList().AddTail(this);
}

Agent::~Agent() {
    // The components go while the agent still has its name, scene, node and runtime set, so they
    // can unregister themselves.
    if (mpNode)
        mpNode->DeleteAllObjData();
    AgentList().Remove(this);
    mhProps.ClearHandle();
    mpScene = nullptr;
    // The node's back link is cleared before the node is let go, so a node still held elsewhere
    // does not point at a dead agent.
    if (mpNode)
        mpNode->SetAgent(nullptr);
    mpNode = nullptr;
    mName.clear();
    if (mWeakPointerID != 0)
        WeakPointerDB<Agent>::Instance().Release(mWeakPointerID, this);
}

Ptr<Agent> Agent::Create(const String &name, Scene *scene) {
    Agent *agent = new Agent;
    agent->mName = name;
    agent->mpScene = scene;
    agent->mpNode = Node::Allocate();
    agent->mpNode->SetAgent(agent);
    agent->mpNode->mName = name;
    return agent;
}

// A null pointer is accepted. The raw copy is needed because the caller's pointer is cleared
// before the delete.
void Agent::Destroy(Ptr<Agent> &pointer) {
    Agent *agent = pointer;
    if (!agent)
        return;
    if (ScriptObject *record = ScriptManager::FindScriptObject(agent))
        ScriptManager::DeleteScriptObject(record);
    // The set is shared through a handle and can outlive the agent; a callback left in it would
    // call SetVisible on freed memory.
    if (PropertySet *props = agent->mhProps.GetObject())
        props->RemoveAllCallbacks(agent);
    // Before the components go: no trigger reports the agent leaving.
    Trigger::RemoveAgentFromAll(agent);
    pointer = nullptr;
    delete agent;
}

// Walks the list from its head, so of two agents with equal names the one created earlier is
// found.
Ptr<Agent> Agent::FindAgent(const String &name) {
    for (Agent *agent = AgentList().mpHead; agent; agent = agent->mpNext)
        if (agent->mName == name)
            return agent;
    return nullptr;
}

const LinkedList<Agent> &Agent::GetAgentList() { return AgentList(); }

void Agent::SetName(const String &name) {
    mName = name;
    if (mpNode)
        mpNode->mName = name;
}

// The order matters. Components attach first, so they exist when the visibility is reported; the
// key gets its value before the callback is added; the last call then runs SetVisible with the
// stored value. With "Scene: Start Visibility" false and no runtime key yet, the key becomes false
// and SetVisible(false) hides the agent.
void Agent::SetProps(const Handle<PropertySet> &runtimeProps) {
    mhProps = runtimeProps;
    Ptr<Agent> self(this);
    AttachAgentComponents(self);
    InitRuntimeVisible(mhProps);
    if (PropertySet *props = mhProps.GetObject()) {
        props->AddCallback<d_bool>(kRuntimeVisible, this, &Agent::SetVisible);
        props->CallAllCallbacks(this);
    }
}

void Agent::InitRuntimeVisible(const Handle<PropertySet> &runtimeProps) {
    PropertySet *props = runtimeProps.GetObject();
    // A key found anywhere in the chain wins over the start visibility, so a runtime set that
    // already carries the state keeps it.
    if (!props || props->ExistKey(kRuntimeVisible, true))
        return;
    d_bool visible = true;
    props->GetKeyValue("Scene: Start Visibility", visible, true);
    props->SetKeyValue(kRuntimeVisible, visible);
}

void Agent::ReattachComponents(Ptr<Agent> &agent) {
    if (!agent)
        return;
    // A copy, because SetProps assigns its argument to mhProps and would otherwise assign the
    // handle to itself.
    const Handle<PropertySet> kept = agent->mhProps;
    if (agent->mpNode)
        agent->mpNode->DeleteAllObjData();
    agent->SetProps(kept);
}

void Agent::SetVisible(d_bool visible) {
    const bool hidden = !visible;
    if (hidden == static_cast<bool>(mbHidden))
        return;
    // Stored before the key is written: if that write calls back into SetVisible, the comparison
    // above finds no change and the recursion ends.
    mbHidden = hidden;
    if (PropertySet *props = mhProps.GetObject())
        props->SetKeyValue(kRuntimeVisible, visible);
    AgentModules::AgentShown(this, visible);
}

// Goes down depth first and leaves this agent itself alone. A child node without an agent is
// passed over together with everything below it. Hide false shows all the agents it reaches,
// including those that had been hidden one by one.
void Agent::HideChildren(d_bool hide) {
    if (!mpNode)
        return;
    for (Node *child = mpNode->mpFirstChild; child; child = child->mpNextSibling) {
        if (Agent *agent = child->mpAgent) {
            agent->SetVisible(!hide);
            agent->HideChildren(hide);
        }
    }
}

Camera *Agent::GetViewCamera() const { return mpScene ? mpScene->GetActiveCamera() : nullptr; }

// Takes the first parent in the Set's own order; the handle stays empty without a runtime set or
// without parents.
Handle<PropertySet> Agent::GetSceneProperties() {
    Handle<PropertySet> first;
    if (PropertySet *props = mhProps.GetObject()) {
        Set<Handle<PropertySet>> parents;
        props->GetParents(parents, false);
        if (!parents.empty())
            first = *parents.begin();
    }
    return first;
}

// Looks two levels up from the runtime set: its first parent, then that set's direct parents. A
// missing level gives an empty result.
Set<Handle<PropertySet>> Agent::GetClassProperties() {
    Set<Handle<PropertySet>> parents;
    Handle<PropertySet> sceneProps = GetSceneProperties();
    if (PropertySet *props = sceneProps.GetObject())
        props->GetParents(parents, false);
    return parents;
}

// The modules' set-up steps ask this to decide whether to attach; the camera asks with
// "module_camera.prop". The optional scope lasts until the return, so it also covers loading done
// inside IsMyParent.
bool Agent::InheritsFrom(const char *propertySetName) {
    PropertySet *props = mhProps.GetObject();
    if (!props)
        return false;
    // A prototype the game does without is no file it needs: its absence stays quiet.
    const ResourceRequester::Scope optional(ResourceRequester::Optional());
    const Handle<PropertySet> prototype{String(propertySetName)};
    return props->IsMyParent(prototype, true);
}

// ---- Reflection ----

MetaClassDescription *Agent::InternalGetMetaClassDescription() {
    // The weak id, mbPickExcluded and mHeldForScripts are not registered, so code working through
    // the description does not see them.
    return MetaHelpers::Register<Agent>([](MetaClassDescription &description) {
        static MetaOperationDescription lock, unlock;
        MetaHelpers::InstallOperation(description, lock, MetaOp_ScriptLockID, &Agent::MetaOperation_ScriptLock);
        MetaHelpers::InstallOperation(description, unlock, MetaOp_ScriptUnlockID,
                                      &Agent::MetaOperation_ScriptUnlock);
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<d_bool> hidden;
        static MetaHelpers::MemberStorage<Ptr<Node>> node;
        static MetaHelpers::MemberStorage<Ptr<Scene>> scene;
        static MetaHelpers::MemberStorage<Handle<PropertySet>> props;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<Agent>(&Agent::mName));
        MetaHelpers::AddMember(description, hidden, "mbHidden", MetaHelpers::MemberOffset<Agent>(&Agent::mbHidden));
        MetaHelpers::AddMember(description, node, "mpNode", MetaHelpers::MemberOffset<Agent>(&Agent::mpNode));
        MetaHelpers::AddMember(description, scene, "mpScene", MetaHelpers::MemberOffset<Agent>(&Agent::mpScene));
        MetaHelpers::AddMember(description, props, "mhProps", MetaHelpers::MemberOffset<Agent>(&Agent::mhProps));
    });
}

// Installed empty, so a script lock performed on an agent changes nothing, and neither does the
// unlock.
void Agent::MetaOperation_ScriptLock(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

void Agent::MetaOperation_ScriptUnlock(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}
