// The category "LuaChore": script functions that play chores or wait on them, read them, and edit
// the chore held by the resource cache: agents, resources, blocks, length, time, nested chores,
// attachments, blocking animations and automatic acting. Nothing here writes a chore file.
#include <string>

#include <lua.hpp>

#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "chore/PlaybackController.h"
#include "core/ConsoleBase.h"
#include "core/Map.h"
#include "core/Quaternion.h"
#include "core/Set.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"

// Binds Lua script functions to chores: the registrations come first with their help text, then
// shared helpers, then one static function per registration. A typical call opens a LuaCallFrame,
// copies its arguments out of the Lua stack, clears the stack, looks up the chore, agent or
// resource, edits it and pushes a result. Edits go to the Chore object behind the handle, so they
// are seen by whoever uses that object next. Functions that add to a chore or start a run ask
// ScriptMemory first and record the bytes in an mHeldForScripts charge, which the removing
// functions lower again. A refused request is raised as a Lua error only after the frame and the
// C++ locals have left their scope.
LUA_SCRIPT_FUNCTION(LuaChore, ChorePlay, "controller ChorePlay(chore)",
                    "Play the specified chore.\nFirst optional parameter is controller priority (default is "
                    "100).\nAdditional optional parameters are for remapping chore agent names:\neach pair of "
                    "parameters specifies the current agent name, followed by the new agent name.");
LUA_SCRIPT_FUNCTION(LuaChore, ChorePlayAndWait, "nil ChorePlayAndWait(chore)",
                    "Play the specified chore and wait until playback is complete.\nFirst optional parameter is "
                    "controller priority (default is 100).\nAdditional optional parameters are for remapping chore "
                    "agent names:\neach pair of parameters specifies the current agent name, followed by the new "
                    "agent name.");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreGetLength, "float ChoreGetLength(chore)", "Get the length of the chore in seconds.");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreGetResourcePriority, "int ChoreGetResourcePriority(chore,resource_id)",
                    "Get the priority of the given chore resource");
// Asks about the chore's whole resource list, whichever agent uses the resource.
// ChoreExistResource, one letter shorter, asks about the resources of one agent.
LUA_SCRIPT_FUNCTION(LuaChore, ChoreExistsResource, "d_bool ChoreExistsResource(chore,resource_name)",
                    "Returns whether the resource exists in the chore\n");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreExistResource, "d_bool ChoreExistResource(chore,agent_name,resource_name)",
                    "In the given Chore, does the given agent use the given resource?");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAddAgent, "d_bool ChoreAddAgent(chore,agent_name,agent_prop_name1)",
                    "Add an agent to the chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreRemoveAgent, "d_bool ChoreRemoveAgent(chore,agent_name)",
                    "Remove the specified agent from the chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreRenameAgent, "d_bool ChoreRenameAgent(chore,old_agent_name,new_agent_name)",
                    "Rename the chore agent");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAddResource, "int ChoreAddResource(chore,agent_name,resource_name)",
                    "Add the a resource to an agent in a chore\nReturn the resource id\nOptional 4 param is 'd_bool "
                    "embedded'Optional 5 param is the name for the embedded resource");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreRemoveResource, "d_bool ChoreRemoveResource(chore,agent_name,resource_id)",
                    "Remove the resource for this agent in a chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreEnableResource, "nil ChoreEnableResource(chore,resource_id,onOff)",
                    "Enable or disable a resource in a chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetResourceName, "nil ChoreSetResourceName(chore,resource_id,new_resource_name)",
                    "Set the resource name (animation file, etc) used by this chore resource");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetResourceNoPose, "nil ChoreSetResourceNoPose(chore,resource_id,no_pose_bool)",
                    "Set this resource to respect or ignore animation pose information.");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetResourceFilterMoverData,
                    "nil ChoreSetResourceFilterMoverData(chore,resource_id,filter_mover_bool)",
                    "Set this resource to respect or ignore mover information.");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetResourceFilterLipSyncAnimation,
                    "nil ChoreSetResourceFilterLipSyncAnimation(chore,resource_id,filter_mover_bool)",
                    "Set this resource to respect or ignore lip sync animation.");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetResourcePriority, "d_bool ChoreSetResourcePriority(chore,resource_id,priority)",
                    "Set the priority of the given chore resource");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetResourceGroup, "nil ChoreSetResourceGroup(chore,resource_id,group,amount)",
                    "Set the resource group for this chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreResourceRemoveAnimatedValue,
                    "nil ChoreResourceRemoveAnimatedValue(_chore,_choreResourceID,_valueName)", "");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAddBlock, "d_bool ChoreAddBlock(chore,resource_id,at_time)",
                    "Add a block to a chore resource\noptional 3rd parameter sets the fade lengths, set to zero for "
                    "no fades. ");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreRemoveBlock, "d_bool ChoreRemoveBlock(chore,resource_id,at_time)",
                    "Remove a block from the chore resource");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetLength, "d_bool ChoreSetLength(chore,chore_length)",
                    "Set the length of the chore in seconds\nSetting a length of -1 will set the length automatically");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreInsertTime, "nil ChoreInsertTime(_chore,_time)", "");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAddChore, "nil ChoreAddChore(_chore,_chore_to_add,_time)", "");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetAttachmentAgent,
                    "nil ChoreSetAttachmentAgent(_chore,_choreAgentName,_attachToAgent,_attachToNode)",
                    "Attach a Chore Agent to another agent");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetAttachmentPosition,
                    "nil ChoreSetAttachmentPosition(_chore,_choreAgentName,_pos_x,_pos_y,_pos_z)",
                    "Attach a Chore Agent to another at the given position");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetAttachmentRotation,
                    "nil ChoreSetAttachmentRotation(_chore,_choreAgentName,_rot_x,_rot_y,_rot_z)",
                    "Attach a Chore Agent to another at the given position");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetAttachmentQuaternion,
                    "nil ChoreSetAttachmentQuaternion(_chore,_choreAgentName,_quat_x,_quat_y,_quat_z,_quat_w)",
                    "Attach a Chore Agent to another at the given position");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetAttachmentPreserveWorldPos,
                    "nil ChoreSetAttachmentPreserveWorldPos(_chore,_choreAgentName,_preserveOnOff)",
                    "Attach a Chore Agent and preserve the world position");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreSetAttachmentLeaveAttached,
                    "nil ChoreSetAttachmentLeaveAttached(_chore,_choreAgentName,_leaveAttachedOnOff)",
                    "Attach a Chore Agent and leave it attached when complete");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAddBlockingAnim, "d_bool ChoreAddBlockingAnim(chore,agent_name)",
                    "Add a blocking animation to a chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreRemoveBlockingAnim, "nil ChoreRemoveBlockingAnim(chore,agent_name)",
                    "Add a blocking animation to a chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAutoAct, "nil ChoreAutoAct(chore)", "Auto Act the chore");
LUA_SCRIPT_FUNCTION(LuaChore, ChoreAutoActAgent, "nil ChoreAutoActAgent(chore,choreAgentName)",
                    "Auto Act the agent within the chore");

namespace {

// Both blocking values, the Vector3 one and the Quaternion one, carry this same name. A lookup by
// name alone can tell that blocking exists but not which of the two it found.
const char *const kBlockingValueName = "absoluteNode";

// The chore argument and the handle that holds it for the call; null when it does not resolve.
struct ChoreArgument {
    Handle<Chore> mHandle;
    // The pointer is borrowed from the handle, so callers keep the ChoreArgument in a local for as
    // long as they use the chore.
    Chore *Get() const { return mHandle.GetObject(); }
};

// What a chore holds for an agent or a resource a script adds, with its name.
size_t ChoreAgentBytes(const String &name) { return sizeof(ChoreAgent) + name.size() + sizeof(int32_t); }
// Adding and removing must use the same formula, or the charge on the chore drifts. A resource
// named "walk.anm" counts as the struct, 8 characters and the 4 bytes of an int32_t.
size_t ChoreResourceBytes(const String &name) { return sizeof(ChoreResource) + name.size() + sizeof(int32_t); }

// Reads the stack, so it has to run before the caller's lua_settop(L, 0).
ChoreArgument ReadChore(lua_State *L, int index) { return ChoreArgument{ScriptManager::GetResourceHandle<Chore>(L, index)}; }

// The resource a script's id names; null for an id outside the resource list.
ChoreResource *ResourceOf(Chore *chore, int32_t id) {
    // Ids are positions in the chore's list. With 5 resources, ids 0 to 4 resolve, while -1 and 5
    // give null, as does a null chore, so callers can pass an unchecked chore and id together.
    return chore && id >= 0 && id < chore->GetNumResources() ? chore->GetResource(id) : nullptr;
}

// The chore agent of that name (ignoring case); null when none.
ChoreAgent *AgentOf(Chore *chore, const String &name) {
    // A null chore is treated as a name that was not found, which lets callers test only the
    // returned agent.
    const int32_t index = chore ? chore->FindAgent(name) : -1;
    return index >= 0 ? chore->GetAgent(index) : nullptr;
}

// Whether the chore is the target or holds it, directly or in chores it holds: adding it to the
// target would make a chore play inside itself.
bool Contains(Chore *chore, Chore *target, Set<Chore *> &visited) {
    // The comparison comes before the visited check, so handing the same chore in as both
    // arguments answers true at once. As an example, if A holds B and B holds C, then Contains(A,
    // C) walks A, B, C and answers true, which stops A from being added to C.
    if (chore == target)
        return true;
    // A chore met before has been searched or is being searched further up the recursion, so it
    // can add no new answer. This also ends the walk when chores already refer to each other in a
    // ring.
    if (!visited.insert(chore).second)
        return false;
    // The resource's object comes back as void*, and its class description is the only evidence of
    // its type. The static_cast below is valid only after that description has matched the Chore
    // class.
    MetaClassDescription *choreClass = MetaClassDescription_Typed<Chore>::GetMetaClassDescription();
    for (int32_t id = 0; id < chore->GetNumResources(); ++id) {
        MetaClassDescription *objectClass = nullptr;
        void *object = chore->GetResource(id)->GetObject(&objectClass);
        // A resource without an object is skipped, so a nested chore that yields none here is not
        // searched.
        if (object && objectClass == choreClass && Contains(static_cast<Chore *>(object), target, visited))
            return true;
    }
    return false;
}

// ---- Playing ----

// The chore argument's warning for the chore's agents that name no agent (after the remapping), or
// an agent the scripts destroyed (it goes at the next update): the chore plays without them.
[[gnu::cold]] void WarnMissingAgents(lua_State *L, const Chore &chore, const Map<String, String> &remap) {
    std::string missing;
    int32_t count = 0;
    for (int32_t i = 0; i < chore.GetNumAgents(); ++i) {
        // The remapped name is the one that must exist, because it is the agent the chore would
        // play on. The chore's own name is kept to explain the mapping in the message.
        const String &choreName = chore.GetAgent(i)->mAgentName;
        const auto found = remap.find(choreName);
        const String &name = found != remap.end() ? found->second : choreName;
        const Agent *agent = Agent::FindAgent(name);
        // An agent queued for destruction can still be found by name, so the scene's queue has to
        // be asked as well as FindAgent.
        const bool destroyed = agent && agent->GetScene() && agent->GetScene()->IsAgentDestroyQueued(agent);
        if (agent && !destroyed)
            continue;
        // The old value of count picks the separator: the first name opens with a quote alone,
        // later ones with a comma before it. Two names come out as "Door", "Lamp".
        missing += count++ ? ", \"" : "\"";
        missing += name.c_str();
        missing += '"';
        if (destroyed)
            missing += " (destroyed by AgentDestroy)";
        // Only names that went through the remapping get this note, so the script can see which of
        // its pairs led to the absent agent.
        if (found != remap.end()) {
            missing += " (for its agent \"";
            missing += choreName.c_str();
            missing += "\")";
        }
    }
    // Callers may come here on a mere suspicion, so finding every agent present is normal and
    // prints nothing.
    if (count == 0)
        return;
    // The count also chooses singular or plural wording. The warning is tied to argument 1, the
    // chore.
    LuaCallFrame::WarnArgument(L, 1, "plays \"%s\" for %s %s, which %s not exist: the chore plays without %s",
                               chore.mName.c_str(), count > 1 ? "the agents" : "the agent", missing.c_str(),
                               count > 1 ? "do" : "does", count > 1 ? "them" : "it");
}

// Builds the expected type from the Chore class description and adds "or its name", since the
// argument may also be given as a name.
[[gnu::cold]] void WarnNoChore(lua_State *L) {
    std::string expected;
    ScriptArguments::DescribeClass(MetaClassDescription_Typed<Chore>::GetMetaClassDescription(), expected);
    expected += " or its name";
    ScriptArguments::WarnExpected(L, 1, expected.c_str());
}

// What a chore's run holds: its controller and instance, an instance per chore agent and a
// controller per resource each plays, with their names.
size_t ChoreRunBytes(const Chore &chore) {
    // Each resource's controller is counted with twice the length of the chore's name, as an
    // estimate of the names it keeps.
    const size_t resourceBytes = sizeof(PlaybackController) + 2 * chore.mName.size();
    // Worked example: a chore with a 10-character name and two agents holding 3 and 1 resources
    // gives one controller, one ChoreInst and 10 bytes, plus 2 ChoreAgentInst, plus 4 times a
    // controller and 20 bytes.
    size_t bytes = sizeof(PlaybackController) + sizeof(ChoreInst) + chore.mName.size();
    for (int32_t i = 0; i < chore.GetNumAgents(); ++i)
        if (const ChoreAgent *agent = chore.GetAgent(i))
            bytes += sizeof(ChoreAgentInst) + static_cast<size_t>(agent->mResources.mSize) * resourceBytes;
    return bytes;
}

// Starts the chore on a new controller for ChorePlay and ChorePlayAndWait, charged to the scripts'
// memory limit until the controller goes; null when the chore does not resolve or the priority is
// no integer, and also (refused set) when the limit refuses the run.
Ptr<PlaybackController> StartChore(lua_State *L, LuaCallFrame &frame, bool &refused) {
    // The argument count is taken first, because the stack is emptied further down and the
    // optional arguments depend on it.
    const int count = lua_gettop(L);
    const ChoreArgument chore = ReadChore(L, 1);
    // An argument that is present but does not resolve also ends here, without a warning from this
    // function. In both cases refused stays as the caller set it, so the caller sees a null
    // controller and no memory error.
    if (!chore.Get()) {
        // Playing needs a chore: nil, or nothing, plays none, and the script is told.
        if (lua_isnoneornil(L, 1)) [[unlikely]]
            WarnNoChore(L);
        lua_settop(L, 0);
        return nullptr;
    }
    // The default stands only when there is no second argument. A second argument that ReadInteger
    // rejects starts nothing at all instead of falling back to 100.
    int32_t priority = 100;
    if (count >= 2 && !LuaMedia::ReadInteger(L, frame, 2, priority)) {
        lua_settop(L, 0);
        return nullptr;
    }
    // Pairs begin at argument 3. With 6 arguments the loop reads (3,4) and (5,6); with 5 it reads
    // (3,4) and ignores the unpaired fifth. A repeated old name keeps its last new name.
    Map<String, String> remap;
    for (int i = 3; i < count; i += 2)
        remap[LuaArguments::ReadString(L, i)] = LuaArguments::ReadString(L, i + 1);
    lua_settop(L, 0);
    // The size is worked out and checked before the controller exists, so a refusal leaves nothing
    // to undo.
    const size_t bytes = ChoreRunBytes(*chore.Get());
    if (!ScriptMemory::MayHold(L, bytes)) {
        refused = true;
        return nullptr;
    }
    Ptr<PlaybackController> controller = new PlaybackController;
    // The charge sits on the controller and not on the chore, so it follows the life of this one
    // run. Playing the same chore twice makes two separate charges.
    controller->mHeldForScripts.Add(bytes);
    const ChoreInst *instance = chore.Get()->CreateInstance(priority, &remap, controller);
    // Every chore agent whose agent exists has an instance; a chore agent without one plays on nobody,
    // and so does one whose agent goes at the next update.
    const bool someMissing =
        instance && (instance->mAgentInsts.mCount < chore.Get()->GetNumAgents() || Scene::AnyAgentDestroyQueued());
    // This is a cheap test in front of the full scan by name. The destroy queue may hold agents
    // that have nothing to do with this chore, and then WarnMissingAgents finds none and stays
    // silent.
    if (someMissing) [[unlikely]]
        WarnMissingAgents(L, *chore.Get(), remap);
    controller->Play();
    // Clears the looping flag after Play, so a run started from a script is not marked as looping.
    // ChorePlayAndWait relies on the playback coming to an end.
    controller->mFlags.mFlags &= ~PlaybackController::kLooping;
    return controller;
}

// ---- Frames of the editing functions ----

// A function of a chore, a resource id and one switch, and no result.
template <void (*Apply)(ChoreResource &, bool)> int ResourceSwitch(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    // When Expect fails, the function returns no results and has touched nothing. The other
    // functions that call Expect follow the same pattern.
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    // Lua truth applies here: only nil and false switch off, and the number 0 counts as on.
    const bool on = lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    // A chore or an id that does not resolve makes the call do nothing, and the script gets no
    // result that would tell.
    if (ChoreResource *resource = ResourceOf(chore.Get(), id))
        Apply(*resource, on);
    return frame.Return(0);
}

// These small functions give the ChoreResource setters the one signature that ResourceSwitch
// accepts as a template argument. A new switch needs one more of them and a line that instantiates
// the template.
void Enable(ChoreResource &resource, bool on) { resource.SetEnabled(on); }
void NoPose(ChoreResource &resource, bool on) { resource.SetNoPose(on); }
void FilterMover(ChoreResource &resource, bool on) { resource.SetFilterMoverData(on); }
void FilterLipSync(ChoreResource &resource, bool on) { resource.SetFilterLipSyncAnimation(on); }

// A function of a chore, an agent name and further arguments, and no result: the agent is found
// before Apply reads the rest.
template <int Count, void (*Apply)(lua_State *, ChoreAgent::Attachment &)>
int AttachmentSetter(lua_State *L, const LuaFunctionRegObject &reg) {
    // Count is the full number of Lua arguments, including the chore and the agent name, so Apply
    // finds its own arguments from index 3 on.
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(Count))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    ChoreAgent *agent = AgentOf(chore.Get(), LuaArguments::ReadString(L, 2));
    // Apply reads straight from the Lua stack, which is why the stack is cleared only after it
    // here, unlike in the functions that copy their arguments first. With no agent found, the
    // remaining arguments are not read.
    if (agent)
        Apply(L, agent->mAttachment);
    lua_settop(L, 0);
    return frame.Return(0);
}

void AttachTo(lua_State *L, ChoreAgent::Attachment &attachment) {
    attachment.mAttachTo = LuaArguments::ReadString(L, 3);
    attachment.mAttachToNode = LuaArguments::ReadString(L, 4);
    // The attach flag follows the name: a non-empty agent name turns attaching on and an empty one
    // turns it off. Of the attachment setters here, this is the only one that changes the flag, so
    // a position or rotation alone does not start an attachment.
    attachment.mbDoAttach = d_bool(!attachment.mAttachTo.empty());
}

// Replaces the whole offset, since all three components are given in each call.
void AttachPosition(lua_State *L, ChoreAgent::Attachment &attachment) {
    attachment.mAttachPos = Vector3(LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4),
                                    LuaArguments::ReadFloat(L, 5));
}

void AttachRotation(lua_State *L, ChoreAgent::Attachment &attachment) {
    // Scripts give degrees while SetEuler is handed radians, so 90 becomes about 1.5708. The
    // result lands in mAttachQuat, the same field ChoreSetAttachmentQuaternion writes, so the
    // later of the two calls wins.
    attachment.mAttachQuat.SetEuler(LuaArguments::ReadFloat(L, 3) * kDegreesToRadians,
                                    LuaArguments::ReadFloat(L, 4) * kDegreesToRadians,
                                    LuaArguments::ReadFloat(L, 5) * kDegreesToRadians);
}

void AttachQuaternion(lua_State *L, ChoreAgent::Attachment &attachment) {
    attachment.mAttachQuat = Quaternion(LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4),
                                        LuaArguments::ReadFloat(L, 5), LuaArguments::ReadFloat(L, 6));
    // A script may pass components of any length, and a rotation needs a unit quaternion. For
    // example, (0, 0, 0, 2) becomes (0, 0, 0, 1).
    attachment.mAttachQuat.Normalize();
}

void PreserveWorldPos(lua_State *L, ChoreAgent::Attachment &attachment) {
    // As with other Lua truth tests, passing 0 turns the option on; only false or nil turns it
    // off.
    attachment.mbAttachPreserveWorldPos = d_bool(lua_toboolean(L, 3) != 0);
}

void LeaveAttached(lua_State *L, ChoreAgent::Attachment &attachment) {
    attachment.mbLeaveAttachedWhenComplete = d_bool(lua_toboolean(L, 3) != 0);
}

// The first blocking value of the value class in the animation; null when none.
Ptr<AnimationValueInterfaceBase> FindBlockingValue(const Animation &animation, MetaClassDescription *valueClass) {
    for (int32_t i = 0; i < animation.mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation.mValues.mpStorage[i];
        // The class test separates the position value from the rotation value, since the two share
        // their name. The loop stops at the first match, so one call finds at most one value.
        if (value && value->mName == kBlockingValueName && value->GetValueClassDescription() == valueClass)
            return value;
    }
    return nullptr;
}

template <class T> void AddBlockingValue(Animation &animation) {
    // The value is created without any keys set here. Its name and flags are filled in before
    // AddValue, so the animation receives it complete and the lookups by name can find it from
    // then on.
    auto *value = new KeyframedValue<T>();
    value->mFlags |= AnimationValueInterfaceBase::kNeverOptimized;
    value->mName = kBlockingValueName;
    value->mFlags |= AnimationValueInterfaceBase::kMoverValue;
    animation.AddValue(value);
}

} // namespace

// ---- Playing and reading ----

static int luaChorePlay(lua_State *L) {
    {
        LuaCallFrame frame(L, sChorePlayReg);
        frame.Trace();
        // StartChore returns null both for a chore that cannot play and for a memory refusal. Only
        // this flag tells them apart, and only the refusal becomes an error.
        bool refused = false;
        const Ptr<PlaybackController> controller = StartChore(L, frame, refused);
        if (!refused) {
            // A null controller takes this path too, so the script always gets one result when no
            // error is raised.
            LuaMedia::PushController(L, controller);
            return frame.Return(1);
        }
    }
    // Reached only on refusal, after the inner block has closed. A Lua error can leave by a jump
    // that runs no destructors, so the frame and the controller pointer must already be gone.
    ScriptMemory::RaiseRefused(L);
}

static int luaChorePlayAndWait(lua_State *L) {
    {
        LuaCallFrame frame(L, sChorePlayAndWaitReg);
        frame.Trace();
        bool refused = false;
        const Ptr<PlaybackController> controller = StartChore(L, frame, refused);
        if (!refused) {
            // With nothing started there is nothing to wait for, so the script carries on at once.
            if (!controller)
                return frame.Return(0);
            // WaitOn supplies the value returned to Lua, so it must be returned as it is and
            // nothing may be pushed after it.
            return LuaMedia::WaitOn(L, frame, controller);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaChoreGetLength(lua_State *L) {
    LuaCallFrame frame(L, sChoreGetLengthReg);
    if (!frame.Expect(1))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    lua_settop(L, 0);
    // A chore that does not resolve answers 0, so a script cannot tell it from a chore of zero
    // length.
    lua_pushnumber(L, chore.Get() ? chore.Get()->mLength : 0.0f);
    return frame.Return(1);
}

static int luaChoreGetResourcePriority(lua_State *L) {
    LuaCallFrame frame(L, sChoreGetResourcePriorityReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    lua_settop(L, 0);
    const ChoreResource *resource = ResourceOf(chore.Get(), id);
    // The answer 0 means either a priority of 0 or no such resource.
    lua_pushnumber(L, resource ? resource->mPriority : 0);
    return frame.Return(1);
}

static int luaChoreExistsResource(lua_State *L) {
    LuaCallFrame frame(L, sChoreExistsResourceReg);
    frame.Trace();
    const ChoreArgument chore = ReadChore(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // FindResource gives an index, and index 0 is a valid hit, hence the comparison with >= 0.
    lua_pushboolean(L, chore.Get() && chore.Get()->FindResource(name) >= 0);
    return frame.Return(1);
}

static int luaChoreExistResource(lua_State *L) {
    LuaCallFrame frame(L, sChoreExistResourceReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String agentName = LuaArguments::ReadString(L, 2);
    const String resourceName = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    bool used = false;
    // An agent stores ids into the chore's resource list, not the resources themselves. Each id
    // goes through ResourceOf, so one outside the list is skipped. The loop ends at the first
    // resource whose name matches.
    if (const ChoreAgent *agent = AgentOf(chore.Get(), agentName))
        for (int32_t i = 0; i < agent->mResources.mSize && !used; ++i) {
            const ChoreResource *resource = ResourceOf(chore.Get(), agent->mResources.mpStorage[i]);
            used = resource && resource->mResName == resourceName;
        }
    lua_pushboolean(L, used);
    return frame.Return(1);
}

// ---- Agents ----

static int luaChoreAddAgent(lua_State *L) {
    {
        LuaCallFrame frame(L, sChoreAddAgentReg);
        frame.Trace();
        const int count = lua_gettop(L);
        const ChoreArgument chore = ReadChore(L, 1);
        const String name = LuaArguments::ReadString(L, 2);
        bool added = false;
        // Starts true because an unresolved chore or a name already taken is an ordinary false
        // result. Only a refusal by MayHold clears it and leads to the error at the end.
        bool held = true;
        if (chore.Get()) {
            // The name is checked before memory is requested, so a duplicate reports its message
            // and never counts as a refusal.
            if (chore.Get()->FindAgent(name) >= 0) {
                if (ConsoleBase *console = frame.Error())
                    *console << "Agent " << '"' << name << '"' << " already exists!\n";
            } else if ((held = ScriptMemory::MayHold(L, ChoreAgentBytes(name)))) {
                // The further names are read as the function always has; the chore keeps none of them.
                Set<String> propertySets;
                for (int i = 3; i <= count; ++i)
                    propertySets.insert(LuaArguments::ReadString(L, i));
                chore.Get()->AddAgent(name, propertySets);
                // Charged after the agent is in, with the same formula that MayHold was asked
                // about and that ChoreRemoveAgent gives back.
                chore.Get()->mHeldForScripts.Add(ChoreAgentBytes(name));
                added = true;
            }
        }
        if (held) {
            lua_settop(L, 0);
            lua_pushboolean(L, added);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaChoreRemoveAgent(lua_State *L) {
    LuaCallFrame frame(L, sChoreRemoveAgentReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    const int32_t index = chore.Get() ? chore.Get()->FindAgent(name) : -1;
    if (index >= 0) {
        // The charge is dropped before RemoveAgent, because its size comes from the name stored in
        // the agent that is about to go.
        chore.Get()->mHeldForScripts.Drop(ChoreAgentBytes(chore.Get()->GetAgent(index)->GetAgentName()));
        chore.Get()->RemoveAgent(index);
    }
    lua_pushboolean(L, index >= 0);
    return frame.Return(1);
}

static int luaChoreRenameAgent(lua_State *L) {
    LuaCallFrame frame(L, sChoreRenameAgentReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String oldName = LuaArguments::ReadString(L, 2);
    const String newName = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    ChoreAgent *agent = AgentOf(chore.Get(), oldName);
    if (agent)
        agent->SetAgentName(newName);
    // The answer says whether an agent with the old name was found.
    lua_pushboolean(L, agent != nullptr);
    return frame.Return(1);
}

// ---- Resources ----

static int luaChoreAddResource(lua_State *L) {
    {
        LuaCallFrame frame(L, sChoreAddResourceReg);
        frame.Trace();
        const int count = lua_gettop(L);
        const ChoreArgument chore = ReadChore(L, 1);
        const String agentName = LuaArguments::ReadString(L, 2);
        const String resourceName = LuaArguments::ReadString(L, 3);
        // The fourth and fifth arguments are optional: without the fourth the resource is not
        // embedded, and without the fifth the embedded name is empty.
        const bool embedded = count > 3 && lua_toboolean(L, 4) != 0;
        const String embeddedName = count > 4 ? LuaArguments::ReadString(L, 5) : String();
        lua_settop(L, 0);
        int32_t id = -1;
        ChoreAgent *agent = AgentOf(chore.Get(), agentName);
        // The embedded name counts only when it will be stored. A resource "walk.anm" embedded as
        // "idle" adds 8 and 4 characters to the fixed part, and without embedding only the 8.
        const size_t bytes = ChoreResourceBytes(resourceName) + (embedded ? embeddedName.size() : 0);
        // Without an agent nothing would be added, so the memory limit is not consulted and the
        // script gets -1.
        if (!agent || ScriptMemory::MayHold(L, bytes)) {
            if (agent) {
                // The chore creates the resource and gives its id, and the agent then records that
                // id. The order is fixed, because the agent refers to the resource by its place in
                // the chore's list.
                id = chore.Get()->AddResource(resourceName);
                agent->AddResource(id);
                if (embedded)
                    chore.Get()->GetResource(id)->SetEmbeddedResourceName(embeddedName);
                chore.Get()->mHeldForScripts.Add(bytes);
            }
            lua_pushnumber(L, id);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaChoreRemoveResource(lua_State *L) {
    LuaCallFrame frame(L, sChoreRemoveResourceReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String agentName = LuaArguments::ReadString(L, 2);
    const int32_t id = LuaArguments::ReadIndex(L, 3);
    lua_settop(L, 0);
    ChoreAgent *agent = AgentOf(chore.Get(), agentName);
    if (agent) {
        // What the chore lets go comes back: each resource it drops, by its name.
        const int32_t before = chore.Get()->GetNumResources();
        // The names are summed before and after, since the calls between do not say which
        // resources went. If 5 resources with 50 characters of names become 4 with 42, the charge
        // falls by one fixed resource part and 8 characters.
        size_t names = 0;
        for (int32_t i = 0; i < before; ++i)
            names += chore.Get()->GetResource(i)->mResName.size();
        agent->RemoveResource(id);
        // Taking the id from the agent does not by itself shrink the chore's list; this call does.
        // The count can stay the same, and then no charge is returned.
        chore.Get()->RemoveOrphanedResources();
        const int32_t after = chore.Get()->GetNumResources();
        for (int32_t i = 0; i < after; ++i)
            names -= chore.Get()->GetResource(i)->mResName.size();
        if (after < before)
            chore.Get()->mHeldForScripts.Drop(static_cast<size_t>(before - after) * ChoreResourceBytes(String()) + names);
    }
    // True means that the agent was found, whether or not it used the given id.
    lua_pushboolean(L, agent != nullptr);
    return frame.Return(1);
}

static int luaChoreEnableResource(lua_State *L) { return ResourceSwitch<&Enable>(L, sChoreEnableResourceReg); }

static int luaChoreSetResourceName(lua_State *L) {
    LuaCallFrame frame(L, sChoreSetResourceNameReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    const String name = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    // The name is replaced in place, so the resource keeps its id and the agents that refer to it
    // need no change.
    if (ChoreResource *resource = ResourceOf(chore.Get(), id))
        resource->SetResourceName(name);
    return frame.Return(0);
}

static int luaChoreSetResourceNoPose(lua_State *L) { return ResourceSwitch<&NoPose>(L, sChoreSetResourceNoPoseReg); }

static int luaChoreSetResourceFilterMoverData(lua_State *L) {
    return ResourceSwitch<&FilterMover>(L, sChoreSetResourceFilterMoverDataReg);
}

static int luaChoreSetResourceFilterLipSyncAnimation(lua_State *L) {
    return ResourceSwitch<&FilterLipSync>(L, sChoreSetResourceFilterLipSyncAnimationReg);
}

static int luaChoreSetResourcePriority(lua_State *L) {
    LuaCallFrame frame(L, sChoreSetResourcePriorityReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    int32_t priority = 0;
    // ReadInteger reads the stack and so must run before it is cleared. A value it rejects leaves
    // the priority alone, because the resource is then not looked up and the script gets false.
    const bool valid = LuaMedia::ReadInteger(L, frame, 3, priority);
    lua_settop(L, 0);
    ChoreResource *resource = valid ? ResourceOf(chore.Get(), id) : nullptr;
    if (resource)
        resource->SetPriority(priority);
    lua_pushboolean(L, resource != nullptr);
    return frame.Return(1);
}

static int luaChoreSetResourceGroup(lua_State *L) {
    LuaCallFrame frame(L, sChoreSetResourceGroupReg);
    if (!frame.Expect(4))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    const String group = LuaArguments::ReadString(L, 3);
    const float amount = LuaArguments::ReadFloat(L, 4);
    lua_settop(L, 0);
    // Sets the amount for one named group per call, so a script calls once for each group it wants
    // to set.
    if (ChoreResource *resource = ResourceOf(chore.Get(), id))
        resource->SetResourceGroupInclude(group, amount);
    return frame.Return(0);
}

static int luaChoreResourceRemoveAnimatedValue(lua_State *L) {
    LuaCallFrame frame(L, sChoreResourceRemoveAnimatedValueReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    const String name = LuaArguments::ReadString(L, 3);
    lua_settop(L, 0);
    if (ChoreResource *resource = ResourceOf(chore.Get(), id)) {
        // Works on the resource's own control animation, not on the animation file it names. The
        // Ptr keeps the value alive while RemoveValue takes it out, and a name that is not found
        // is ignored.
        Ptr<AnimationValueInterfaceBase> value = resource->mControlAnimation.FindValue(name);
        if (value)
            resource->mControlAnimation.RemoveValue(value);
    }
    return frame.Return(0);
}

// ---- Blocks, length and time ----

static int luaChoreAddBlock(lua_State *L) {
    {
        LuaCallFrame frame(L, sChoreAddBlockReg);
        frame.Trace();
        const int count = lua_gettop(L);
        const ChoreArgument chore = ReadChore(L, 1);
        const int32_t id = LuaArguments::ReadIndex(L, 2);
        const float start = LuaArguments::ReadFloat(L, 3);
        // The fade is taken from the script only when exactly four arguments are given; any other
        // count uses kDefaultFade.
        const float fade = count == 4 ? LuaArguments::ReadFloat(L, 4) : ChoreResource::kDefaultFade;
        lua_settop(L, 0);
        // A block that was not added is no success: a missing resource or a refused block answer false.
        ChoreResource *resource = ResourceOf(chore.Get(), id);
        // A missing resource skips the memory check, so a bad id gives false and not a memory
        // error.
        if (!resource || ScriptMemory::MayHold(L, sizeof(ChoreResource::Block))) {
            // A negative index from AddBlock means that no block was made. The charge is added
            // only for a block that exists, which keeps it in step with what ChoreRemoveBlock
            // gives back.
            const bool added = resource && resource->AddBlock(start, fade) >= 0;
            if (added)
                chore.Get()->mHeldForScripts.Add(sizeof(ChoreResource::Block));
            lua_pushboolean(L, added);
            return frame.Return(1);
        }
    }
    ScriptMemory::RaiseRefused(L);
}

static int luaChoreRemoveBlock(lua_State *L) {
    LuaCallFrame frame(L, sChoreRemoveBlockReg);
    if (!frame.Expect(3))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const int32_t id = LuaArguments::ReadIndex(L, 2);
    const float time = LuaArguments::ReadFloat(L, 3);
    lua_settop(L, 0);
    if (ChoreResource *resource = ResourceOf(chore.Get(), id)) {
        // RemoveBlock's effect is measured by comparing sizes: 3 blocks before and 2 after give
        // back one block's bytes. When no block is removed at that time, the charge stays as it
        // was.
        const int32_t before = resource->mBlocks.mSize;
        resource->RemoveBlock(time);
        if (resource->mBlocks.mSize < before)
            chore.Get()->mHeldForScripts.Drop(static_cast<size_t>(before - resource->mBlocks.mSize) *
                                              sizeof(ChoreResource::Block));
    }
    // True means that the chore resolved. It does not tell whether the resource existed or a block
    // was removed.
    lua_pushboolean(L, chore.Get() != nullptr);
    return frame.Return(1);
}

static int luaChoreSetLength(lua_State *L) {
    LuaCallFrame frame(L, sChoreSetLengthReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const float length = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    // The length is passed on as read, so the special value -1 from the help text is left to
    // Chore::SetLength.
    if (chore.Get())
        chore.Get()->SetLength(length);
    lua_pushboolean(L, chore.Get() != nullptr);
    return frame.Return(1);
}

static int luaChoreInsertTime(lua_State *L) {
    LuaCallFrame frame(L, sChoreInsertTimeReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const float seconds = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    // The number of seconds goes to the chore unchecked, so its meaning for zero or negative
    // values is set by Chore::InsertTime.
    if (chore.Get())
        chore.Get()->InsertTime(seconds);
    return frame.Return(0);
}

// ChoreAddChore, its result count in `results`; false when the scripts' memory limit refuses what
// it would add (nothing added), for the caller to raise once the call's frame is gone.
static bool AddChoreHeld(lua_State *L, int &results) {
    LuaCallFrame frame(L, sChoreAddChoreReg);
    // Set before the first exit, because the caller reads results whenever this function returns
    // true.
    results = 0;
    if (!frame.Expect(3))
        return true;
    const ChoreArgument target = ReadChore(L, 1);
    const ChoreArgument added = ReadChore(L, 2);
    const float start = LuaArguments::ReadFloat(L, 3);
    lua_settop(L, 0);
    Chore *chore = target.Get();
    Chore *addedChore = added.Get();
    // The result count is settled here once, so the later exits only have to choose between true
    // and false.
    results = frame.Return(0);
    if (!chore || !addedChore)
        return true;
    Set<Chore *> visited;
    // The chore to be added is searched for the receiving one, not the other way round. Adding a
    // chore to itself is caught as well, because the search begins by comparing the two.
    if (Contains(addedChore, chore, visited)) {
        if (ConsoleBase *console = frame.Error())
            *console << "A chore cannot play inside itself!\n";
        return true;
    }
    // The resource is named after the added chore's object. If the chore already has a resource of
    // that name, the call ends without a change, so adding the same chore again has no effect.
    const String &name = added.mHandle.GetObjectName();
    if (chore->FindResource(name) >= 0)
        return true;
    DCArray<String> agentNames;
    addedChore->GetAgentNames(agentNames);
    // The resource, its block and the agents the chore does not have yet.
    size_t bytes = ChoreResourceBytes(name) + sizeof(ChoreResource::Block);
    // Only agents the chore lacks cost memory. If the added chore has agents A, B and C and the
    // chore already has B, the charge covers the resource, its block, A and C.
    for (int32_t i = 0; i < agentNames.mSize; ++i)
        if (chore->FindAgent(agentNames.mpStorage[i]) < 0)
            bytes += ChoreAgentBytes(agentNames.mpStorage[i]);
    // Asked once for the whole sum and before the first change, so a refusal cannot leave the
    // chore half extended.
    if (!ScriptMemory::MayHold(L, bytes))
        return false;
    const int32_t id = chore->AddResource(name);
    // One block placed at the start time makes the nested chore play there, with the default fade.
    chore->GetResource(id)->AddBlock(start, ChoreResource::kDefaultFade);
    for (int32_t i = 0; i < agentNames.mSize; ++i) {
        int32_t index = chore->FindAgent(agentNames.mpStorage[i]);
        // The lookup is repeated here because the list grows during the loop. A name listed twice
        // finds the agent added on its first turn and is not added again.
        if (index < 0)
            index = chore->AddAgent(agentNames.mpStorage[i], Set<String>());
        // Every agent of the added chore is tied to the one new resource, including those the
        // receiving chore had already.
        chore->GetAgent(index)->AddResource(id);
    }
    chore->mHeldForScripts.Add(bytes);
    return true;
}

// The work sits in a separate function so that its frame, handles and name lists are destroyed on
// return. Only then may RaiseRefused leave this function with a Lua error.
static int luaChoreAddChore(lua_State *L) {
    int results;
    if (AddChoreHeld(L, results))
        return results;
    ScriptMemory::RaiseRefused(L);
}

// ---- Attachments ----

static int luaChoreSetAttachmentAgent(lua_State *L) {
    // The number is the expected argument count: chore, agent, target agent and node make 4.
    return AttachmentSetter<4, &AttachTo>(L, sChoreSetAttachmentAgentReg);
}

static int luaChoreSetAttachmentPosition(lua_State *L) {
    // Chore, agent and three coordinates make 5. The count has to match the highest stack index
    // that AttachPosition reads.
    return AttachmentSetter<5, &AttachPosition>(L, sChoreSetAttachmentPositionReg);
}

static int luaChoreSetAttachmentRotation(lua_State *L) {
    return AttachmentSetter<5, &AttachRotation>(L, sChoreSetAttachmentRotationReg);
}

static int luaChoreSetAttachmentQuaternion(lua_State *L) {
    // Chore, agent and four components make 6, and AttachQuaternion reads up to index 6.
    return AttachmentSetter<6, &AttachQuaternion>(L, sChoreSetAttachmentQuaternionReg);
}

static int luaChoreSetAttachmentPreserveWorldPos(lua_State *L) {
    return AttachmentSetter<3, &PreserveWorldPos>(L, sChoreSetAttachmentPreserveWorldPosReg);
}

static int luaChoreSetAttachmentLeaveAttached(lua_State *L) {
    return AttachmentSetter<3, &LeaveAttached>(L, sChoreSetAttachmentLeaveAttachedReg);
}

// ---- Blocking animations and automatic acting ----

static int luaChoreAddBlockingAnim(lua_State *L) {
    LuaCallFrame frame(L, sChoreAddBlockingAnimReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    bool added = false;
    if (ChoreAgent *agent = AgentOf(chore.Get(), name)) {
        ChoreResource *resource = agent->GetAgentResource(true);
        // One value with the blocking name is enough to count as blocked, so a second call adds
        // nothing and answers false. An agent that is not found, or has no resource, also gives
        // false.
        if (resource && !resource->mControlAnimation.FindValue(kBlockingValueName)) {
            // Blocking needs both parts, a Vector3 for position and a Quaternion for rotation,
            // added under the same name.
            AddBlockingValue<Vector3>(resource->mControlAnimation);
            AddBlockingValue<Quaternion>(resource->mControlAnimation);
            added = true;
        }
    }
    lua_pushboolean(L, added);
    return frame.Return(1);
}

static int luaChoreRemoveBlockingAnim(lua_State *L) {
    LuaCallFrame frame(L, sChoreRemoveBlockingAnimReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    ChoreAgent *agent = AgentOf(chore.Get(), name);
    // A missing agent becomes a null resource here, so one test covers both cases and the call
    // then does nothing.
    if (ChoreResource *resource = agent ? agent->GetAgentResource(true) : nullptr) {
        Animation &animation = resource->mControlAnimation;
        // Each part is looked up by its class and removed on its own, so an animation holding only
        // one of them still loses that one. The Ptr keeps the value alive during its removal.
        Ptr<AnimationValueInterfaceBase> position =
            FindBlockingValue(animation, MetaClassDescription_Typed<Vector3>::GetMetaClassDescription());
        if (position)
            animation.RemoveValue(position);
        // Searched only after the position value is gone. FindBlockingValue starts again from the
        // front, so the shift in the list caused by the first removal does not matter.
        Ptr<AnimationValueInterfaceBase> rotation =
            FindBlockingValue(animation, MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription());
        if (rotation)
            animation.RemoveValue(rotation);
    }
    return frame.Return(0);
}

static int luaChoreAutoAct(lua_State *L) {
    LuaCallFrame frame(L, sChoreAutoActReg);
    if (!frame.Expect(1))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    lua_settop(L, 0);
    // No agent name is given here, whereas ChoreAutoActAgent passes one to the same method.
    if (chore.Get())
        chore.Get()->AutoAct(String());
    return frame.Return(0);
}

static int luaChoreAutoActAgent(lua_State *L) {
    LuaCallFrame frame(L, sChoreAutoActAgentReg);
    if (!frame.Expect(2))
        return 0;
    const ChoreArgument chore = ReadChore(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // The agent is looked up first, so AutoAct is not called with a name the chore does not have.
    // The lookup also covers a null chore, which makes the call on the next line valid.
    if (AgentOf(chore.Get(), name))
        chore.Get()->AutoAct(name);
    return frame.Return(0);
}
