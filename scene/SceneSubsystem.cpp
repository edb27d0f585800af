/*
 * Connects the scene layer to the layers below through function pointers: Initialize fills the
 * script hooks, the save-game hooks and the module slots, and Shutdown sets the same ones back to
 * null. The small functions at the top are the targets of the script hooks. CollectAgentInfo and
 * ApplyAgentInfo are the two halves of saving placements: the first records local transforms and
 * parents by name, the second finds agents and nodes again by those names.
 */
#include "scene/SceneSubsystem.h"

#include "resource/SaveGameHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/CursorModule.h"
#include "scene/CursorRollover.h"
#include "scene/LightInstance.h"
#include "scene/NavCam.h"
#include "scene/PathTo.h"
#include "scene/Rollover.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "script/ScriptHooks.h"

namespace {

MetaClassDescription *AgentClass() { return MetaClassDescription_Typed<Agent>::GetMetaClassDescription(); }
MetaClassDescription *SceneClass() { return MetaClassDescription_Typed<Scene>::GetMetaClassDescription(); }
// A null name is looked up as an empty one, because the String is built from the pointer.
Agent *FindAgent(const char *name) { return Agent::FindAgent(String(name ? name : "")); }
const char *AgentName(Agent *agent) { return agent ? agent->GetName().c_str() : ""; }
Scene *AgentScene(Agent *agent) { return agent ? agent->GetScene() : nullptr; }
CachedObjInterface *AgentProperties(Agent *agent) { return agent ? agent->GetProps().GetHandleObjectInfo() : nullptr; }
// An id of 0 stands for no agent.
uint32_t AgentWeakId(Agent *agent) { return agent ? agent->GetWeakPointerID() : 0; }

// The components of this subsystem besides the scene's own, which is always in its slot.
void InstallModules(bool install) {
    // One list serves both directions, so that what Initialize puts in and what Shutdown clears
    // cannot drift apart. A new component needs its line here and, if it has a prototype, one
    // among the writers below.
    AgentModules::SetSetupStep(AgentModules::eSetup_Light, install ? &LightInstance::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_Camera, install ? &Camera::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_Selectable, install ? &Selectable::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_PathTo, install ? &PathTo::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_NavCam, install ? &NavCam::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_Rollover, install ? &Rollover::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_Trigger, install ? &Trigger::SetupAgent : nullptr);
    AgentModules::SetSetupStep(AgentModules::eSetup_Cursor, install ? &SetupCursorAgent : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Light,
                                     install ? &LightInstance::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Camera, install ? &Camera::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Selectable,
                                     install ? &Selectable::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_PathTo, install ? &PathTo::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_NavCam, install ? &NavCam::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Rollover,
                                     install ? &Rollover::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Trigger, install ? &Trigger::CreateModuleProperties : nullptr);
    AgentModules::SetPrototypeWriter(AgentModules::ePrototype_Cursor, install ? &CreateCursorModuleProperties : nullptr);
}

} // namespace

void SceneSubsystem::Initialize() {
    ScriptHooks &script = ScriptHooks::Get();
    script.agentClass = &AgentClass;
    script.sceneClass = &SceneClass;
    script.findAgent = &FindAgent;
    script.agentName = &AgentName;
    script.agentScene = &AgentScene;
    script.agentProperties = &AgentProperties;
    script.agentWeakId = &AgentWeakId;
    SaveGameHooks &saves = SaveGameHooks::Get();
    saves.collectAgentInfo = &CollectAgentInfo;
    saves.applyAgentInfo = &ApplyAgentInfo;
    saves.resetGameWorld = &Scene::ResetGameWorld;
    InstallModules(true);
}

void SceneSubsystem::Shutdown() {
    // These lines mirror Initialize: a hook added there must be cleared here as well, or it would
    // still point at its function after the shutdown.
    ScriptHooks &script = ScriptHooks::Get();
    script.agentClass = nullptr;
    script.sceneClass = nullptr;
    script.findAgent = nullptr;
    script.agentName = nullptr;
    script.agentScene = nullptr;
    script.agentProperties = nullptr;
    script.agentWeakId = nullptr;
    SaveGameHooks &saves = SaveGameHooks::Get();
    saves.collectAgentInfo = nullptr;
    saves.applyAgentInfo = nullptr;
    saves.resetGameWorld = nullptr;
    InstallModules(false);
    CursorRollover::Shutdown();
}

void SceneSubsystem::CollectAgentInfo(DCArray<SaveGame::AgentInfo> &entries) {
    for (Agent *agent = Agent::GetAgentList().mpHead; agent; agent = agent->mpNext) {
        // An agent without a node has no transform to record and gets no entry.
        Node *node = agent->GetNode();
        if (!node)
            continue;
        SaveGame::AgentInfo &entry = entries.Push_Back();
        entry.mAgentName = agent->GetName();
        // Position and rotation are relative to the parent node, so they mean the same place again
        // only together with the attachment recorded below.
        entry.mPosition = node->mLocalTransform.mTrans;
        entry.mQuaternion = node->mLocalTransform.mRot;
        entry.mbAttached = node->mpParent != nullptr;
        if (Node *parent = node->mpParent) {
            // A skeleton node has no agent: the nearest agent above it owns it.
            Agent *owner = parent->GetOwningAgent();
            entry.mAttachedToAgent = owner ? owner->GetName() : String();
            // The node's name is recorded only when the parent is not the owner's own node. An
            // agent held by the node "hand" of agent "Max" gives "Max" and "hand"; one attached to
            // Max's own node gives just "Max".
            if (!owner || parent != owner->GetNode())
                entry.mAttachedToNode = parent->mName;
        }
    }
}

bool SceneSubsystem::ApplyAgentInfo(const SaveGame::AgentInfo &entry) {
    Ptr<Agent> agent = Agent::FindAgent(entry.mAgentName);
    // This is the one failing exit, and it comes before anything is changed.
    if (!agent || !agent->GetNode())
        return false;
    Node *node = agent->GetNode();
    node->SetLocalPosition(entry.mPosition);
    node->SetLocalRotation(entry.mQuaternion);
    if (entry.mbAttached) {
        Ptr<Agent> other = Agent::FindAgent(entry.mAttachedToAgent);
        Node *parent = other ? other->GetNode() : nullptr;
        // Without a node name the parent is the other agent's own node; with one, the search for
        // it starts from that node.
        if (parent && !entry.mAttachedToNode.empty())
            parent = parent->FindNode(entry.mAttachedToNode);
        // The old parent is given up only once the new one is known. If the agent or the node is
        // not found, the present attachment stays, and the result is still true because the
        // transform was set.
        if (parent) {
            node->Detach(false);
            node->AttachTo(parent, false);
        }
    }
    return true;
}
