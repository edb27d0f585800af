// The category "LuaPath": script functions that walk agents over their scene's walk boxes, wait for
// the walk, stop it, scale and bound it, find where one agent uses another, and turn an agent
// toward another agent or the camera.
#include <lua.hpp>

#include "chore/PlaybackController.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/PathMover.h"
#include "scene/PathTo.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"

// Binds script calls to the PathMover and PathTo data kept on an agent's node. Each function opens
// a LuaCallFrame, checks the argument count, reads its arguments, clears the Lua stack and only
// then acts, so stack indexes must not be used after the clear. Starting a walk goes through
// StartPath, and the two waiting functions end in WaitFor, which sleeps the script thread on the
// mover's controller. An agent that can't be found, or one without a node, turns a call into a
// no-op or a neutral result such as nil, false or the zero vector.
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentTo, "controller PathAgentTo(agent,pos)",
                    "Have an agent path (through the walk boxes) to the given position.");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentSetMaxPathLength, "nil PathAgentSetMaxPathLength(agent,_length)",
                    "Set the maxium distance an agent will path");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentGetUsePosition, "Position PathAgentGetUsePosition(user_agent,usee_agent)",
                    "Get the use position.");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentSetSpeedScale, "nil PathAgentSetSpeedScale(agent,scale)",
                    "Set the agent's path mover scale.");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentStop, "nil PathAgentStop(agent)", "Stop agent pathing.");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentIsPathing, "d_bool PathAgentIsPathing(agent)", "Is the agent pathing?");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentFaceAgent, "nil PathAgentFaceAgent(agent,agent_to_face)", "");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentFaceCamera, "nil PathAgentFaceCamera(agent)", "");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentWait, "nil PathAgentWait(agent)", "");
LUA_SCRIPT_FUNCTION(LuaPath, PathAgentToAndWait, "nil PathAgentToAndWait(agent,pos)",
                    "Have an agent path (through the walk boxes) to the given position; wait until the agent has "
                    "arrived.");

namespace {

// Stands in as the use direction, in the used agent's own frame, when that agent has no usable
// one. It is rotated into the world together with any other direction.
const Vector3 kPathForward(0.0f, 0.0f, 1.0f);

// The agent's path mover, made on first use.
PathMover *MoverOf(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<PathMover>(String(), true) : nullptr;
}

// Unlike MoverOf, this asks for existing data only and gives null when the node has none, so a
// caller has to supply its own defaults.
PathTo *PathToOf(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<PathTo>(String(), false) : nullptr;
}

// Reads the agent and the position (always), clears the stack and starts the agent's path toward
// the position; the new path controller, or null for none.
Ptr<PlaybackController> StartPath(lua_State *L) {
    // A missing agent is not rejected here: MoverOf passes the null on and the function ends with
    // no controller, after the stack has been cleared.
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Vector3 target(0.0f, 0.0f, 0.0f);
    ScriptManager::GetVector3(L, 2, target);
    lua_settop(L, 0);
    PathMover *mover = MoverOf(agent);
    if (!mover)
        return nullptr;
    // The mover may have been made just now by MoverOf, so it is told which agent it moves before
    // a path is asked of it.
    mover->SetAgent(Ptr<Agent>(agent));
    return mover->PathTo(target);
}

// Puts the calling script thread to sleep until the controller ends, then yields it. Outside a
// script thread (a file run directly) it returns at once: a yield there would fail.
int WaitFor(LuaCallFrame &frame, PlaybackController *controller) {
    // GetCurrentThread gives null when no script thread is running, and that case is tested
    // together with a missing controller, so a walk that could not start never blocks the script.
    ScriptObject *thread = ScriptManager::GetCurrentThread();
    if (!controller || !thread)
        return frame.Return(0);
    // The thread must be put to sleep on the controller before the yield. The yield's result then
    // has to travel unchanged through the script function's own return, which is how a C function
    // yields in Lua.
    ScriptManager::SleepThread(thread, controller);
    return frame.Yield();
}

// Turns the agent toward the target, levelled in the agent's own frame so that it only turns about
// its up axis.
void FaceLevel(Agent *agent, const Vector3 &target) {
    // The node is used unchecked, so callers make sure beforehand that the agent exists and has
    // one.
    Node *node = agent->GetNode();
    const Transform &world = node->GetWorldTransform();
    // The conjugate of a unit rotation is its inverse, so this expresses the offset in the agent's
    // own axes. For an unrotated agent at the origin and a target at (3,5,4), the offset is
    // (3,5,4), then (3,0,4) once levelled, and the agent faces (3,0,4).
    Vector3 offset = (target - world.mTrans) * world.mRot.Conjugate();
    offset.y = 0.0f;
    // Back to world axes, since FacePosition is given a point built on the world position. For a
    // tilted agent the levelling therefore follows its own floor plane, not the world's.
    offset = offset * world.mRot;
    node->FacePosition(world.mTrans + offset);
}

} // namespace

static int luaPathAgentTo(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentToReg);
    if (!frame.Expect(2))
        return 0;
    Ptr<PlaybackController> controller = StartPath(L);
    if (controller) {
        // The controller's script object is reused if it has one already. Its table is pushed
        // before TransferToLua, so the Lua stack already refers to it at the handover.
        ScriptObject *record = ScriptManager::GetOrCreateScriptObject(
            controller.get(), MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription());
        record->PushTable(L);
        ScriptManager::TransferToLua(record);
    } else {
        // Nil tells the script that no walk was started; the call still gives one result.
        lua_pushnil(L);
    }
    return frame.Return(1);
}

static int luaPathAgentToAndWait(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentToAndWaitReg);
    if (!frame.Expect(2))
        return 0;
    // The smart pointer stays in scope until WaitFor has set up the sleep, so the raw pointer
    // passed on is backed by a reference during that call.
    Ptr<PlaybackController> controller = StartPath(L);
    return WaitFor(frame, controller.get());
}

static int luaPathAgentWait(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentWaitReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    PathMover *mover = MoverOf(agent);
    if (!mover)
        return frame.Return(0);
    mover->SetAgent(Ptr<Agent>(agent));
    // Waits on whatever walk is under way, started by any earlier call. With no controller on the
    // mover, WaitFor returns at once and the script goes on.
    return WaitFor(frame, mover->mpController.get());
}

static int luaPathAgentStop(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentStopReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    // Stopping means taking the path away from the mover; the agent is left where it stands by
    // this function.
    if (PathMover *mover = MoverOf(agent))
        mover->SetPath(nullptr);
    return frame.Return(0);
}

static int luaPathAgentIsPathing(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentIsPathingReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    // Stays false when the agent, its mover or the mover's controller is missing, so the script
    // gets a boolean in each case.
    bool pathing = false;
    if (PathMover *mover = MoverOf(agent))
        if (PlaybackController *controller = mover->mpController.get())
            pathing = controller->GetActive() || (controller->mFlags.mFlags & PlaybackController::kStarted);
    lua_pushboolean(L, pathing);
    return frame.Return(1);
}

static int luaPathAgentSetSpeedScale(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentSetSpeedScaleReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const float scale = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    // The scale is stored as given, without a clamp. Since MoverOf makes a missing mover, a script
    // can set the scale before the agent's first walk.
    if (PathMover *mover = MoverOf(agent))
        mover->mScale = scale;
    return frame.Return(0);
}

static int luaPathAgentSetMaxPathLength(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentSetMaxPathLengthReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const float length = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    // The limit lives in the agent's property set, not on the mover, so it needs neither a node
    // nor a mover.
    if (PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr)
        props->SetKeyValue("Max Path Length", length);
    return frame.Return(0);
}

static int luaPathAgentGetUsePosition(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentGetUsePositionReg);
    if (!frame.Expect(2))
        return 0;
    Agent *user = ScriptManager::GetAgentObject(L, 1);
    Agent *usee = ScriptManager::GetAgentObject(L, 2);
    lua_settop(L, 0);
    // The user needs no node, because PathToOf copes with that and only its radius is wanted. The
    // zero vector given here looks the same to a script as a real position at the origin.
    if (!user || !usee || !usee->GetNode()) {
        ScriptManager::PushVector3(L, Vector3(0.0f, 0.0f, 0.0f));
        return frame.Return(1);
    }
    const PathTo *userSettings = PathToOf(user);
    const PathTo *useeSettings = PathToOf(usee);
    // The two radii add up to the distance between the agents. Missing settings count as radius 0,
    // so if both are missing the result is the used agent's own position.
    float radius = userSettings ? userSettings->mRadius : 0.0f;
    Vector3 direction = kPathForward;
    if (useeSettings) {
        radius += useeSettings->mRadius;
        // A zero use direction has no length to divide by: the forward axis stands in.
        if (Length(useeSettings->mUseDir) > 0.0f)
            direction = useeSettings->mUseDir;
    }
    const Transform &world = usee->GetNode()->GetWorldTransform();
    direction = direction * world.mRot;
    // Dividing by the length makes the direction's size irrelevant. With radii 0.5 and 1.0, a use
    // direction of (0,0,2) and an unrotated agent at (10,0,4), the factor is 1.5 / 2 = 0.75 and
    // the result is (10,0,5.5).
    ScriptManager::PushVector3(L, world.mTrans + direction * (radius / Length(direction)));
    return frame.Return(1);
}

static int luaPathAgentFaceAgent(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentFaceAgentReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Agent *other = ScriptManager::GetAgentObject(L, 2);
    lua_settop(L, 0);
    // Both nodes are tested because FaceLevel uses the first without a check and the target
    // position is read from the second.
    if (agent && other && agent->GetNode() && other->GetNode())
        FaceLevel(agent, other->GetNode()->GetWorldTransform().mTrans);
    return frame.Return(0);
}

static int luaPathAgentFaceCamera(lua_State *L) {
    LuaCallFrame frame(L, sPathAgentFaceCameraReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    // The chain runs from the agent to its view camera, then to the camera's agent and that
    // agent's node. A gap at any step leaves cameraNode null and the agent unturned.
    Camera *camera = agent && agent->GetNode() ? agent->GetViewCamera() : nullptr;
    Node *cameraNode = camera && camera->mpAgent ? camera->mpAgent->GetNode() : nullptr;
    if (cameraNode)
        FaceLevel(agent, cameraNode->GetWorldTransform().mTrans);
    return frame.Return(0);
}
