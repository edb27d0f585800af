// The category "LuaAgent": script functions that create, duplicate, find, name, hide, restore,
// reorder and destroy agents, and reach an agent's scene, view camera, selectability and mover.
#include <lua.hpp>

#include <cmath>

#include "core/ConsoleBase.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInfo.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Mover.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"

// The name in each entry comes back in the s...Reg object that opens the function's call frame
// below, so a rename has to touch both. Square brackets in the usage text mark arguments that may
// be left out.
LUA_SCRIPT_FUNCTION(LuaAgent, AgentCreate, "agent AgentCreate(agent_name, prop_set[, position[, rotation[, scene]]])",
                    "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentDuplicate, "dupAgent AgentDuplicate(agent_name, copy_from_agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentDestroy, "nil AgentDestroy(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentFind, "agent AgentFind(agent_name)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentExists, "d_bool AgentExists(agent_name)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetName, "string AgentGetName(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetName, "nil AgentSetName(agent, newName)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentHide, "nil AgentHide(agent, bHide[, hideChildren])", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentIsHidden, "d_bool AgentIsHidden(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentRestore, "nil AgentRestore(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentInsert, "nil AgentInsert(agent, agentInsertBefore)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetScene, "scene AgentGetScene(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetCamera, "agent AgentGetCamera(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetSelectable, "nil AgentSetSelectable(agent, bSelectable)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentEnableMover, "nil AgentEnableMover(agent, onOff)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentAttach, "nil AgentAttach(agent,agent_to_attach_to)",
                    "Attach one agent to another.\nOptional 3rd parameter is a boolean: true (default) preserves world "
                    "position.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentAttachToNode, "nil AgentAttachToNode(agent,agent_to_attach_to,node_to_attach_to)",
                    "Attach one agent to another agent's node.\n");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentDetach, "nil AgentDetach(agent)",
                    "Detach an agent.\nOptional 2nd parameter is a boolean: true (default) preserves world position.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetChild, "agent AgentGetChild(agent)",
                    "Returns the immediate child attached to the agent.  Note that if this agent has multiple "
                    "children, it does not return them all.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentHasChild, "d_bool AgentHasChild(agent)",
                    "Returns true if the agent has at least one child attached.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetParent, "agent AgentGetParent(agent)", "Get the agent's parent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentIsAncestor, "d_bool AgentIsAncestor(agent,ancestorAgent)",
                    "Returns true if ancestorAgent is found to be an ancestor of agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetPos, "Vector3 AgentGetPos(agent)", "Get the position of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetPos, "nil AgentSetPos(agent,pos)", "Set the position of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetRot, "Vector3 AgentGetRot(agent)", "Get the rotation of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetRot, "nil AgentSetRot(agent,rot)", "Set the rotation of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetWorldPos, "Vector3 AgentGetWorldPos(agent)", "Get the world position of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetWorldPos, "nil AgentSetWorldPos(agent,pos)", "Set the world position of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetWorldRot, "Vector3 AgentGetWorldRot(agent)", "Get the world rotation of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetWorldRot, "nil AgentSetWorldRot(agent,rot)", "Set the world rotation of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentIncYRot, "nil AgentIncYRot(agent,degrees)", "Increment the Y axis rotation of the agent");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetForwardVec, "Vector3 AgentGetForwardVec(agent)", "Get the agent's forward vector.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentFacePos, "nil AgentFacePos(agent,position)", "Face toward a position.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentDistanceToAgent, "float AgentDistanceToAgent(agent1,agent2)",
                    "Get the distance from one agent to another ");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetProperties, "resource AgentGetProperties(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetSceneProperties, "resource AgentGetSceneProperties(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetClassProperties, "resource AgentGetClassProperties(agent)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetProperty, "value AgentGetProperty(agent, property_key)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetProperty, "nil AgentSetProperty(agent, property_key, property_value)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentHasProperty, "d_bool AgentHasProperty(agent, property_key)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentIsParentProperty, "d_bool AgentIsParentProperty(agent, props)", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentImportPropertyKeyValues,
                    "nil AgentImportPropertyKeyValues(agent, sourcePropertySet[, keysFromPropertySet])", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentImportAgentPropertyKeyValues,
                    "nil AgentImportAgentPropertyKeyValues(destAgent, sourceAgent[, keysFromPropertySet])", "");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentRemovePropertyKeyValues,
                    "nil AgentRemovePropertyKeyValues(agent, sourcePropertySet[, keysFromPropertySet])", "");

namespace {

// The answer can be null; the functions below then push nil, false, zero or an empty name, or do
// nothing, rather than raise a Lua error.
Agent *ReadAgent(lua_State *L, int index) { return ScriptManager::GetAgentObject(L, index); }

// Callers also pass a null agent and still announce one result, so one value has to be left on the
// stack in either case.
void PushAgent(lua_State *L, Agent *agent) { LuaArguments::PushObject(L, agent); }
void PushScene(lua_State *L, Scene *scene) { LuaArguments::PushObject(L, scene); }

// A property set as scripts hold one: the script object of its cached-object record.
void PushSet(lua_State *L, const Handle<PropertySet> &set) {
    // Both branches leave exactly one value, which lets AgentGetClassProperties count its results
    // by the stack height.
    if (CachedObjInterface *record = set.GetHandleObjectInfo())
        ScriptManager::GetOrCreateScriptObject(record, CachedObjInterface::InternalGetMetaClassDescription())
            ->PushTable(L);
    else
        lua_pushnil(L);
}

// Folds two cases into one null: no agent, and an agent whose runtime set has no object at hand.
PropertySet *RuntimeSet(Agent *agent) { return agent ? agent->GetProps().GetObject() : nullptr; }

// Stores a copy of every value the source chain has for the keys into the target's own keys.
void CopyKeyValues(PropertySet &target, PropertySet &source, const Set<String> &keys) {
    // A key for which the source has no value is skipped, so the target keeps what it held there.
    // With keys {a, c} and a source that holds a and b, only a is copied.
    for (const String &key : keys) {
        void *value = source.GetKeyValuePtr(key, true);
        // The class is asked for only when a value exists; SetValue needs both.
        MetaClassDescription *valueClass = value ? source.GetKeyMetaClassDescription(key) : nullptr;
        if (!valueClass)
            continue;
        if (PropertySet::KeyInfo *info = target.GetKeyInfo(key, true, false))
            info->SetValue(value, valueClass);
    }
}

// Shared by both imports and the removal, so the refusal reads the same in all three.
void SameSets(LuaCallFrame &frame) {
    if (ConsoleBase *console = frame.Error())
        *console << "Source and destination properties are the same!\n";
}

// The runtime set, the source set and the keys of the key source, for the import and removal by a
// property set; false when any is not at hand or the runtime set is the source.
bool ReadImport(lua_State *L, LuaCallFrame &frame, PropertySet *&runtime, PropertySet *&source, Set<String> &keys) {
    // The count and the handles have to be taken before the stack is cleared below.
    const int count = lua_gettop(L);
    Agent *agent = ReadAgent(L, 1);
    Handle<PropertySet> sourceHandle = ScriptManager::GetResourceHandle<PropertySet>(L, 2);
    // Only a call with exactly three arguments names a separate key source; otherwise the source
    // set supplies its own keys.
    Handle<PropertySet> keysHandle =
        count == 3 ? ScriptManager::GetResourceHandle<PropertySet>(L, 3) : sourceHandle;
    lua_settop(L, 0);
    runtime = RuntimeSet(agent);
    source = sourceHandle.GetObject();
    PropertySet *keySource = keysHandle.GetObject();
    if (!runtime || !source || !keySource)
        return false;
    // This is a report only: the keys are gathered and the import or removal goes on.
    if (!source->IsMyParent(keysHandle, true))
        if (ConsoleBase *console = frame.Error())
            *console << "From property set is not a parent of source property set.\n";
    keySource->GetKeys(keys, true);
    // With the runtime set as its own source, the removal would strip the agent of its own keys,
    // so the caller is told to stop.
    if (runtime == source) {
        SameSets(frame);
        return false;
    }
    return true;
}

// What a new agent holds: the agent, its node and its scene record, each with the name.
size_t NewAgentBytes(const String &name) {
    return sizeof(Agent) + sizeof(Node) + sizeof(Scene::AgentInfo) + 3 * name.size();
}

// What a new runtime set holds: the set with the first key and key callback the agent gives it,
// its cache record with the name, the script object of the record, and the nodes of the maps and
// lists that lead to them (the cache's entry, the key maps, the script objects' registry, this
// charge's own entry).
size_t RuntimeSetBytes(const String &setName) {
    // A flat allowance of 64 pointers for the map and list nodes, 512 bytes where a pointer takes
    // 8.
    constexpr size_t kLinkBytes = 64 * sizeof(void *);
    return sizeof(PropertySet) + sizeof(PropertySet::KeyInfo) + sizeof(CachedObjInfo<PropertySet>) +
           sizeof(ScriptObject) + kLinkBytes + setName.size();
}

// Whether making an agent of the name in the scene leaves a new runtime set in the object cache,
// which keeps it after the agent goes (the save game reads it); its name then.
bool MakesRuntimeSet(Scene &scene, const Scene::AgentInfo *existing, const String &name, String &setName) {
    // setName is written only when the first test lets the call through, so the caller may use it
    // only after a true answer.
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    // The scene's entry can still hold a runtime set although its agent is gone; nothing new would
    // be made then, and nothing is to be charged.
    if (!manager || (existing && existing->mhRuntimeProps.GetHandleObjectInfo()))
        return false;
    setName = scene.AgentRuntimePropsName(name);
    // A set of that name already in the cache is not counted as new, so making, destroying and
    // making an agent again does not charge for the same set twice.
    return !manager->FindCachedObject(setName);
}

// Makes a script's agent in the scene, charged to the scripts' memory limit until it goes, and a
// runtime set it leaves in the object cache until that set goes; false (nothing made) when the
// limit refuses them. A live agent of that name is returned as it is.
bool AddScriptAgent(lua_State *L, Scene *scene, const String &name, const Handle<PropertySet> &props,
                    const Vector3 &position, const Quaternion &rotation, Ptr<Agent> &agent) {
    // Works in a fixed order: estimate the cost, ask the limit, make the agent, then book the
    // charge. Asking first means a refusal leaves nothing to undo.
    const Scene::AgentInfo *existing = scene->FindAgentInfo(name);
    // An entry without a live agent counts as fresh, because an Agent still has to be made for it.
    const bool fresh = !existing || !existing->mpAgent;
    String setName;
    const bool newSet = fresh && MakesRuntimeSet(*scene, existing, name, setName);
    // For a live agent both sizes are 0, so the limit is asked for nothing and no charge is added.
    const size_t agentBytes = fresh ? NewAgentBytes(name) : 0;
    const size_t setBytes = newSet ? RuntimeSetBytes(setName) : 0;
    if (!ScriptMemory::MayHold(L, agentBytes + setBytes))
        return false;
    agent = scene->AddAgent(name, props, position, rotation, true);
    if (agent && fresh)
        agent->mHeldForScripts.Add(agentBytes);
    // The charge goes onto the set itself, apart from the agent's, since the set outlives the
    // agent in the cache. It is booked only if the agent's set really carries the name worked out
    // beforehand.
    if (agent && newSet) {
        const Handle<PropertySet> &runtime = agent->GetProps();
        if (PropertySet *set = runtime.GetObjectName() == setName ? runtime.GetObject() : nullptr)
            set->HoldForScripts(setBytes);
    }
    // True means only that the limit did not refuse. The agent may still be null, which the
    // callers test for and report.
    return true;
}

void CannotCreate(LuaCallFrame &frame, const String &name) {
    if (ConsoleBase *console = frame.Error())
        *console << "Unable to create agent \"" << name << "\"\n";
}

} // namespace

// The work sits in an inner block because RaiseRefused does not return. Closing the block first
// destroys the name, the handle, the agent pointer and the call frame, which a Lua error raised
// inside it could skip.
static int luaAgentCreate(lua_State *L) {
    {
        LuaCallFrame frame(L, sAgentCreateReg);
        frame.Trace();
        const int count = lua_gettop(L);
        const String name = LuaArguments::ReadString(L, 1);
        Handle<PropertySet> props = ScriptManager::GetResourceHandle<PropertySet>(L, 2);
        Vector3 position(0.0f, 0.0f, 0.0f);
        Quaternion rotation;
        Scene *scene = nullptr;
        // The optional arguments count only for three to five arguments in all.
        if (count >= 3 && count <= 5) {
            // The scene is read only when all five arguments are given. To name a scene without a
            // position or rotation, a script passes nil for those two.
            if (count == 5)
                scene = ScriptManager::GetSceneObject(L, 5);
            // Only a table counts as a rotation here; anything else leaves the quaternion as it
            // was constructed.
            if (count >= 4 && lua_istable(L, 4)) {
                Vector3 degrees(0.0f, 0.0f, 0.0f);
                ScriptManager::GetVector3(L, 4, degrees);
                // Scripts give angles in degrees and the quaternion takes radians, so 90 becomes
                // about 1.5708.
                rotation.SetEuler(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians,
                                  degrees.z * kDegreesToRadians);
            }
            if (lua_istable(L, 3))
                ScriptManager::GetVector3(L, 3, position);
        }
        // The arguments are dropped once they are read, so that the result pushed later is the
        // only value on the stack. The other functions follow the same pattern: read, clear, act,
        // push.
        lua_settop(L, 0);
        // Covers both a scene that was not given and one that could not be read. The first active
        // scene may itself be null, which the next test allows for.
        if (!scene)
            scene = Scene::GetFirstActiveScene();
        Ptr<Agent> agent;
        // A missing scene or property set counts as held, because the limit refused nothing: the
        // script then gets the error line and the empty result instead of the memory error.
        const bool held = !scene || !props.GetObject() || AddScriptAgent(L, scene, name, props, position, rotation, agent);
        if (held) {
            if (!agent)
                CannotCreate(frame, name);
            PushAgent(L, agent.get());
            return frame.Return(1);
        }
    }
    // Reached only when the limit refused the agent.
    ScriptMemory::RaiseRefused(L);
}

// The new agent is made from a class property set of the source and placed where the source
// stands; values the source holds only in its runtime set are not copied. As in AgentCreate, the
// inner block ends before the memory error is raised.
static int luaAgentDuplicate(lua_State *L) {
    {
        LuaCallFrame frame(L, sAgentDuplicateReg);
        // With another number of arguments the function ends here and the script receives no value
        // at all, not even nil.
        if (!frame.Expect(2))
            return 0;
        const String name = LuaArguments::ReadString(L, 1);
        Agent *source = ReadAgent(L, 2);
        lua_settop(L, 0);
        Ptr<Agent> agent;
        // Stays true when the source is missing or lacks a scene, a node or a usable class set.
        // The script then gets the error line, not the memory error.
        bool held = true;
        if (source && source->GetScene() && source->GetNode()) {
            Set<Handle<PropertySet>> classes = source->GetClassProperties();
            if (!classes.empty()) {
                // Only the first class set is used, even when the source has several.
                Handle<PropertySet> props = *classes.begin();
                if (props.GetObject()) {
                    // World values are passed, not local ones: a source at local (0, 1, 0) below
                    // an unrotated parent at (5, 0, 0) yields a copy at (5, 1, 0).
                    const Transform &world = source->GetNode()->GetWorldTransform();
                    held = AddScriptAgent(L, source->GetScene(), name, props, world.mTrans, world.mRot, agent);
                }
            }
        }
        if (held) {
            if (!agent)
                CannotCreate(frame, name);
            PushAgent(L, agent.get());
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

// Only queues the agent with its scene, so it is not yet gone when this returns. An agent without
// a scene is left alone.
static int luaAgentDestroy(lua_State *L) {
    LuaCallFrame frame(L, sAgentDestroyReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    // The scene destroys a queued agent once, however often it was queued.
    if (agent && agent->GetScene())
        agent->GetScene()->QueueAgentDestroy(agent);
    return frame.Return(0);
}

static int luaAgentFind(lua_State *L) {
    LuaCallFrame frame(L, sAgentFindReg);
    if (!frame.Expect(1))
        return 0;
    // Has to be tested before the stack is cleared. A number passes as well, so 12 looks for an
    // agent named "12"; a nil or a table gives an empty result without an error line.
    const bool named = lua_isstring(L, 1) != 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    Ptr<Agent> agent = named ? Agent::FindAgent(name) : nullptr;
    if (!agent && named)
        if (ConsoleBase *console = frame.Error())
            *console << "Unable to find an agent named \"" << name << "\"\n";
    PushAgent(L, agent.get());
    return frame.Return(1);
}

// Does the same lookup as AgentFind but writes no error line, which makes it the quiet way to test
// for a name.
static int luaAgentExists(lua_State *L) {
    LuaCallFrame frame(L, sAgentExistsReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, Agent::FindAgent(name) != nullptr);
    return frame.Return(1);
}

static int luaAgentGetName(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetNameReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    // Without an agent the script gets an empty string, not nil, so the result can be joined to
    // other text without a check.
    const String name = agent ? agent->GetName() : String();
    lua_pushlstring(L, name.data(), name.size());
    return frame.Return(1);
}

static int luaAgentSetName(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetNameReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    // The text is copied into a String while the argument is still on the stack.
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    if (agent)
        agent->SetName(name);
    else if (ConsoleBase *console = frame.Error())
        *console << "AgentSetName() -- agent is invalid or nil.";
    return frame.Return(0);
}

// Uses Trace rather than Expect because the third argument may be left out, which an exact count
// would forbid.
static int luaAgentHide(lua_State *L) {
    LuaCallFrame frame(L, sAgentHideReg);
    frame.Trace();
    const int count = lua_gettop(L);
    Agent *agent = ReadAgent(L, 1);
    // Lua's own truth rule applies: only nil and false are false, so the number 0 hides the agent.
    // A missing second argument reads as false and shows it.
    const bool hide = lua_toboolean(L, 2) != 0;
    const bool children = count > 2 && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (agent) {
        agent->Hide(hide);
        if (children)
            agent->HideChildren(hide);
    }
    return frame.Return(0);
}

// Gives three answers: true, false, or nil when there is no agent. A script that tests only for
// truth takes nil as not hidden.
static int luaAgentIsHidden(lua_State *L) {
    LuaCallFrame frame(L, sAgentIsHiddenReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    if (agent)
        lua_pushboolean(L, agent->IsHidden());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentRestore(lua_State *L) {
    LuaCallFrame frame(L, sAgentRestoreReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    // The scene does the restoring, so an agent that belongs to none is passed over without a
    // message.
    if (agent && agent->GetScene())
        agent->GetScene()->RestoreAgent(agent);
    return frame.Return(0);
}

static int luaAgentInsert(lua_State *L) {
    LuaCallFrame frame(L, sAgentInsertReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    Agent *before = ReadAgent(L, 2);
    lua_settop(L, 0);
    // The scene of the second agent is the one asked, and it is given both agents by name, not by
    // pointer.
    if (agent && before && before->GetScene())
        before->GetScene()->MoveAgentBefore(agent->GetName(), before->GetName());
    return frame.Return(0);
}

static int luaAgentGetScene(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetSceneReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    PushScene(L, agent ? agent->GetScene() : nullptr);
    return frame.Return(1);
}

static int luaAgentGetCamera(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetCameraReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    Camera *camera = agent ? agent->GetViewCamera() : nullptr;
    // The script receives the agent that carries the camera, not the Camera itself; without a view
    // camera the null agent is pushed.
    PushAgent(L, camera ? camera->mpAgent.get() : nullptr);
    return frame.Return(1);
}

// Selectability is kept as a value in the agent's runtime property set under this key, so scripts
// can also reach it through AgentGetProperty and AgentSetProperty.
static int luaAgentSetSelectable(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetSelectableReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    const bool selectable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (agent)
        if (PropertySet *props = agent->GetProps().GetObject())
            props->SetKeyValue("Game Selectable", d_bool(selectable));
    return frame.Return(0);
}

static int luaAgentEnableMover(lua_State *L) {
    LuaCallFrame frame(L, sAgentEnableMoverReg);
    if (!frame.Expect(2))
        return 0;
    const bool enabled = lua_toboolean(L, 2) != 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        if (ConsoleBase *console = frame.Error())
            *console << "Unable to find agent\n";
        return frame.Return(0);
    }
    if (Node *node = agent->GetNode())
        if (Mover *mover = node->GetObjData<Mover>(String(), true)) {
            // The mover gets its agent on each call, for disabling too, and before the flag
            // changes, so it is never switched on here without one.
            mover->SetAgent(agent);
            mover->mbEnabled = enabled;
        }
    return frame.Return(0);
}

// ---- Properties ----

static int luaAgentGetProperties(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetPropertiesReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    // Without an agent an empty handle stands in, which PushSet turns into nil.
    PushSet(L, agent ? agent->GetProps() : Handle<PropertySet>());
    return frame.Return(1);
}

static int luaAgentGetSceneProperties(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetScenePropertiesReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    PushSet(L, agent ? agent->GetSceneProperties() : Handle<PropertySet>());
    return frame.Return(1);
}

// Answers several values instead of a table, one per class set. An agent without class sets gives
// no value at all, while a missing agent gives one nil.
static int luaAgentGetClassProperties(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetClassPropertiesReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return 1;
    }
    // Last in name order first: the list ends with the set whose name sorts first.
    const Set<Handle<PropertySet>> classes = agent->GetClassProperties();
    // Lua guarantees a C function only a small number of free stack slots, so room is asked for
    // before the loop. The extra slot leaves space for a push beyond the results.
    if (!lua_checkstack(L, static_cast<int>(classes.size()) + 1))
        return 0;
    // Sets named a, b and c come back as c, b, a.
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        PushSet(L, *it);
    // The stack was cleared above and each PushSet left one value, so the height is the number of
    // results.
    return lua_gettop(L);
}

static int luaAgentGetProperty(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetPropertyReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // The handle is held in a local, as PushPropertyValue is given the handle and not the bare
    // set.
    Handle<PropertySet> props = agent ? agent->GetProps() : Handle<PropertySet>();
    if (props.GetObject())
        ScriptManager::PushPropertyValue(L, props, key);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentSetProperty(lua_State *L) {
    // Starts as true, so a missing agent or set ends as a quiet call without effect. Only a
    // refusal by SetPropertyValue makes it false and leads to the memory error.
    bool stored = true;
    {
        // The frame, the key and the handle live in this block, so they are destroyed before
        // RaiseRefused leaves the function for good.
        LuaCallFrame frame(L, sAgentSetPropertyReg);
        if (!frame.Expect(3))
            return 0;
        Agent *agent = ReadAgent(L, 1);
        const String key = LuaArguments::ReadString(L, 2);
        Handle<PropertySet> props = agent ? agent->GetProps() : Handle<PropertySet>();
        // The value is converted from its place on the stack, which is cleared afterwards.
        if (props.GetObject())
            stored = ScriptManager::SetPropertyValue(L, props, key, 3);
        lua_settop(L, 0);
        if (stored)
            return frame.Return(0);
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaAgentHasProperty(lua_State *L) {
    LuaCallFrame frame(L, sAgentHasPropertyReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    const String key = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *runtime = RuntimeSet(agent);
    // Without an agent or a runtime set the answer is false, not nil, unlike AgentIsHidden.
    lua_pushboolean(L, runtime && runtime->ExistKey(key, true));
    return frame.Return(1);
}

static int luaAgentIsParentProperty(lua_State *L) {
    LuaCallFrame frame(L, sAgentIsParentPropertyReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    Handle<PropertySet> props = ScriptManager::GetResourceHandle<PropertySet>(L, 2);
    lua_settop(L, 0);
    PropertySet *runtime = RuntimeSet(agent);
    // All three have to hold: a runtime set, a usable second argument, and the parent relation
    // between them. Any failure reads as a plain false.
    lua_pushboolean(L, runtime && props.GetObject() && runtime->IsMyParent(props, true));
    return frame.Return(1);
}

// ReadImport does the checks and the reports; when it answers false the agent's set is left
// untouched and the call ends without a Lua error.
static int luaAgentImportPropertyKeyValues(lua_State *L) {
    LuaCallFrame frame(L, sAgentImportPropertyKeyValuesReg);
    frame.Trace();
    PropertySet *runtime = nullptr;
    PropertySet *source = nullptr;
    Set<String> keys;
    if (ReadImport(L, frame, runtime, source, keys))
        CopyKeyValues(*runtime, *source, keys);
    return frame.Return(0);
}

// Like the import from a property set, but the values come from another agent's runtime set. The
// key source is not checked against the source's parents here.
static int luaAgentImportAgentPropertyKeyValues(lua_State *L) {
    LuaCallFrame frame(L, sAgentImportAgentPropertyKeyValuesReg);
    frame.Trace();
    const int count = lua_gettop(L);
    Agent *target = ReadAgent(L, 1);
    Agent *source = ReadAgent(L, 2);
    // Without a third argument the source agent's own set supplies the keys. With no source agent
    // either, the handle stays empty and the test below ends the call.
    Handle<PropertySet> keysHandle = count == 3 ? ScriptManager::GetResourceHandle<PropertySet>(L, 3)
                                                : (source ? source->GetProps() : Handle<PropertySet>());
    lua_settop(L, 0);
    PropertySet *targetSet = RuntimeSet(target);
    PropertySet *sourceSet = RuntimeSet(source);
    PropertySet *keySource = keysHandle.GetObject();
    if (!targetSet || !sourceSet || !keySource)
        return frame.Return(0);
    Set<String> keys;
    keySource->GetKeys(keys, true);
    // Both arguments can name the same agent, in which case there is nothing to bring over.
    if (targetSet == sourceSet)
        SameSets(frame);
    else
        CopyKeyValues(*targetSet, *sourceSet, keys);
    return frame.Return(0);
}

// Drops from the agent's runtime set those keys of the key source for which the source has a
// value; what the source holds there is not compared with the agent's value.
static int luaAgentRemovePropertyKeyValues(lua_State *L) {
    LuaCallFrame frame(L, sAgentRemovePropertyKeyValuesReg);
    frame.Trace();
    PropertySet *runtime = nullptr;
    PropertySet *source = nullptr;
    Set<String> keys;
    // The keys were copied into a set of their own, so removing them from the runtime set does not
    // disturb this loop.
    if (ReadImport(L, frame, runtime, source, keys))
        for (const String &key : keys)
            if (source->GetKeyValuePtr(key, true))
                runtime->RemoveKey(key);
    return frame.Return(0);
}

// ---- Attachment ----

namespace {

// The agent that owns a node: its own agent, else that of its nearest ancestor.
Agent *OwnerOf(Node *node) { return node ? node->GetOwningAgent() : nullptr; }

// Null for no agent, for an agent without a node and for a node at the top. OwnerOf accepts null
// too, so the two can be chained without checks between them.
Node *ParentNode(Agent *agent) { return agent && agent->GetNode() ? agent->GetNode()->mpParent : nullptr; }

} // namespace

static int luaAgentAttach(lua_State *L) {
    LuaCallFrame frame(L, sAgentAttachReg);
    frame.Trace();
    const int count = lua_gettop(L);
    Agent *agent = ReadAgent(L, 1);
    Agent *target = ReadAgent(L, 2);
    // Left out, the third argument means true. An explicit nil still counts as an argument and
    // reads as false, so AgentAttach(a, b, nil) does not keep the world position.
    const bool keepWorld = count < 3 || lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    // The node refuses a parent that is itself or lies below it: the hierarchy stays a tree.
    if (agent && target && agent->GetNode() && target->GetNode())
        agent->GetNode()->AttachTo(target->GetNode(), keepWorld);
    return frame.Return(0);
}

static int luaAgentAttachToNode(lua_State *L) {
    LuaCallFrame frame(L, sAgentAttachToNodeReg);
    if (!frame.Expect(3))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    Agent *target = ReadAgent(L, 2);
    const String name = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    if (!agent || !target || !agent->GetNode() || !target->GetNode())
        return frame.Return(0);
    // Only the target's own subtree is searched, not the nodes beside it.
    Node *root = target->GetNode();
    // The target's own node is compared first, because the search starts at its first child. From
    // there FindNode also covers that child's siblings, which together make up the rest of the
    // subtree.
    Node *node = root->mName == name ? root : (root->mpFirstChild ? root->mpFirstChild->FindNode(name) : nullptr);
    // False means the world position is not kept: the agent takes its place relative to the node
    // it joins. A name that is not found leaves the agent attached as before, without a message.
    if (node)
        agent->GetNode()->AttachTo(node, false);
    return frame.Return(0);
}

static int luaAgentDetach(lua_State *L) {
    LuaCallFrame frame(L, sAgentDetachReg);
    frame.Trace();
    const int count = lua_gettop(L);
    Agent *agent = ReadAgent(L, 1);
    // The same rule as in AgentAttach, one argument earlier: left out means true, an explicit nil
    // means false.
    const bool keepWorld = count < 2 || lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (agent && agent->GetNode())
        agent->GetNode()->Detach(keepWorld);
    return frame.Return(0);
}

static int luaAgentGetChild(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetChildReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    PushAgent(L, agent && agent->GetNode() ? OwnerOf(agent->GetNode()->mpFirstChild) : nullptr);
    return frame.Return(1);
}

// Looks at the node tree, so a child node counts even if it has no agent of its own. Without an
// agent or a node the answer is nil rather than false.
static int luaAgentHasChild(lua_State *L) {
    LuaCallFrame frame(L, sAgentHasChildReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    if (agent && agent->GetNode())
        lua_pushboolean(L, agent->GetNode()->mpFirstChild != nullptr);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentGetParent(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetParentReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    lua_settop(L, 0);
    // An agent attached to an inner node of another, as AgentAttachToNode does, still gets that
    // other agent, since OwnerOf climbs from the node to its owner.
    PushAgent(L, OwnerOf(ParentNode(agent)));
    return frame.Return(1);
}

static int luaAgentIsAncestor(lua_State *L) {
    LuaCallFrame frame(L, sAgentIsAncestorReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ReadAgent(L, 1);
    Agent *ancestor = ReadAgent(L, 2);
    lua_settop(L, 0);
    if (!agent || !ancestor) {
        lua_pushnil(L);
        return frame.Return(1);
    }
    // The walk climbs by agents; a node without a parent ends it.
    bool found = false;
    // The walk starts at the parent, so an agent is not its own ancestor. With c below b below a,
    // asking whether a is an ancestor of c tries b first, then finds a.
    for (Agent *step = OwnerOf(ParentNode(agent)); step && !found; step = OwnerOf(ParentNode(step)))
        found = step == ancestor;
    lua_pushboolean(L, found);
    return frame.Return(1);
}

// ---- Position and orientation ----

namespace {

// 180 divided by pi: a quarter turn of 1.5708 radians comes out as 90 degrees.
constexpr float kRadiansToDegrees = 57.29578f;

// Lets the functions below test one pointer for both a missing agent and an agent without a node.
Node *NodeOf(Agent *agent) { return agent ? agent->GetNode() : nullptr; }

// The counterpart of PushDegrees; both keep the order x, y, z, so what a script reads with
// AgentGetRot it can hand back to AgentSetRot.
Quaternion FromDegrees(const Vector3 &degrees) {
    Quaternion rotation;
    rotation.SetEuler(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
    return rotation;
}

// Different angles can describe the same rotation: (180, 0, 180) and (0, 180, 0) are one. A script
// may therefore read back other numbers than it set, though the orientation is the same.
void PushDegrees(lua_State *L, const Quaternion &rotation) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rotation.GetEuler(x, y, z);
    ScriptManager::PushVector3(L, Vector3(x * kRadiansToDegrees, y * kRadiansToDegrees, z * kRadiansToDegrees));
}

// Reads argument 2 as a vector only when there is a node to apply it to.
bool ReadVectorFor(lua_State *L, Node *node, Vector3 &value) {
    // The answer tells whether there is a node, not whether the vector could be read, so callers
    // give the value a start of zero. Without a node, argument 2 is not examined and causes no
    // warning.
    if (node)
        ScriptManager::GetVector3(L, 2, value);
    return node != nullptr;
}

} // namespace

// The position is relative to the parent node; AgentGetWorldPos gives the one in the scene. The
// two agree for a node without a parent.
static int luaAgentGetPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetPosReg);
    if (!frame.Expect(1))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    lua_settop(L, 0);
    if (node)
        ScriptManager::PushVector3(L, node->mLocalTransform.mTrans);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentSetPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetPosReg);
    if (!frame.Expect(2))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    Vector3 position(0.0f, 0.0f, 0.0f);
    const bool found = ReadVectorFor(L, node, position);
    lua_settop(L, 0);
    // found is true only for a node that is not null, so the pointer needs no second test.
    if (found)
        node->SetLocalPosition(position);
    return frame.Return(0);
}

static int luaAgentGetRot(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetRotReg);
    if (!frame.Expect(1))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    lua_settop(L, 0);
    if (node)
        PushDegrees(L, node->mLocalTransform.mRot);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentSetRot(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetRotReg);
    if (!frame.Expect(2))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    Vector3 degrees(0.0f, 0.0f, 0.0f);
    const bool found = ReadVectorFor(L, node, degrees);
    lua_settop(L, 0);
    // The given angles replace the local rotation; they are not added to it as in AgentIncYRot.
    if (found)
        node->SetLocalRotation(FromDegrees(degrees));
    return frame.Return(0);
}

static int luaAgentGetWorldPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetWorldPosReg);
    if (!frame.Expect(1))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    lua_settop(L, 0);
    // GetWorldTransform takes the parents into account: a child at local (0, 1, 0) below an
    // unrotated parent at (5, 0, 0) gives (5, 1, 0).
    if (node)
        ScriptManager::PushVector3(L, node->GetWorldTransform().mTrans);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentSetWorldPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetWorldPosReg);
    if (!frame.Expect(2))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    Vector3 position(0.0f, 0.0f, 0.0f);
    const bool found = ReadVectorFor(L, node, position);
    lua_settop(L, 0);
    // The node is given the world position as it is; only the rotation below is converted to the
    // parent's space in this code.
    if (found)
        node->SetWorldPosition(position);
    return frame.Return(0);
}

static int luaAgentGetWorldRot(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetWorldRotReg);
    if (!frame.Expect(1))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    lua_settop(L, 0);
    if (node)
        PushDegrees(L, node->GetWorldTransform().mRot);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentSetWorldRot(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetWorldRotReg);
    if (!frame.Expect(2))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    Vector3 degrees(0.0f, 0.0f, 0.0f);
    // Read even when there is no node, so an unsuitable argument can be reported in that case too,
    // unlike in the functions that use ReadVectorFor.
    ScriptManager::GetVector3(L, 2, degrees);
    lua_settop(L, 0);
    if (node) {
        Quaternion rotation = FromDegrees(degrees);
        // The node stores a rotation relative to its parent, so the parent's world rotation is
        // taken out first; for a unit quaternion the conjugate is the inverse. With the parent
        // turned 30 degrees about y and 90 asked for, the local turn is 60. The conjugate has to
        // stay on the left, as the product is not commutative.
        if (Node *parent = node->mpParent)
            rotation = parent->GetWorldTransform().mRot.Conjugate() * rotation;
        node->SetLocalRotation(rotation);
    }
    return frame.Return(0);
}

static int luaAgentIncYRot(lua_State *L) {
    LuaCallFrame frame(L, sAgentIncYRotReg);
    if (!frame.Expect(2))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    const float theta = LuaArguments::ReadFloat(L, 2) * kDegreesToRadians;
    lua_settop(L, 0);
    if (node) {
        // A quaternion holds half the angle: for 90 degrees, y and w are both sin and cos of 45
        // degrees, about 0.7071. Working with quaternions avoids a trip through Euler angles,
        // which could come back as a different triple.
        Quaternion turn(0.0f, std::sin(theta * 0.5f), 0.0f, std::cos(theta * 0.5f));
        turn.Normalize();
        // The turn stands on the right, so it goes about the node's own y axis, not the parent's.
        // A tilted agent turns about its tilted axis.
        node->SetLocalRotation(node->mLocalTransform.mRot * turn);
    }
    return frame.Return(0);
}

static int luaAgentGetForwardVec(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetForwardVecReg);
    if (!frame.Expect(1))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    lua_settop(L, 0);
    // Turns the +z axis by the local rotation, so an unrotated agent gives (0, 0, 1). For an
    // attached agent the vector is in the parent's space, since the parent's rotation is not
    // included.
    if (node)
        ScriptManager::PushVector3(L, Vector3(0.0f, 0.0f, 1.0f) * node->mLocalTransform.mRot);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentFacePos(lua_State *L) {
    LuaCallFrame frame(L, sAgentFacePosReg);
    if (!frame.Expect(2))
        return 0;
    Node *node = NodeOf(ReadAgent(L, 1));
    Vector3 position(0.0f, 0.0f, 0.0f);
    // The vector starts at zero and is read before the node is tested, so the argument is examined
    // even if no agent was found.
    ScriptManager::GetVector3(L, 2, position);
    lua_settop(L, 0);
    if (node)
        node->FacePosition(position);
    return frame.Return(0);
}

static int luaAgentDistanceToAgent(lua_State *L) {
    LuaCallFrame frame(L, sAgentDistanceToAgentReg);
    if (!frame.Expect(2))
        return 0;
    Node *first = NodeOf(ReadAgent(L, 1));
    Node *second = NodeOf(ReadAgent(L, 2));
    lua_settop(L, 0);
    // Also the answer when either agent or its node is missing, so a script cannot tell that case
    // from two agents in the same place.
    float distance = 0.0f;
    if (first && second) {
        // World positions are used so that agents below different parents can be compared. For (1,
        // 2, 3) and (4, 6, 3) the difference is (-3, -4, 0), the squares add up to 25 and the
        // distance is 5.
        const Vector3 d = first->GetWorldTransform().mTrans - second->GetWorldTransform().mTrans;
        distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    lua_pushnumber(L, distance);
    return frame.Return(1);
}
