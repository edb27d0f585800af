// The category "LuaCamera": script functions that choose the camera a scene is viewed through,
// read and set a camera's field of view, and drive an agent's navigation camera through its keys.
#include <lua.hpp>

#include <cmath>

#include "animation/AnimOrChore.h"
#include "chore/Chore.h"
#include "core/ConsoleBase.h"
#include "core/Vector3.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/NavCam.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaCamera, CameraActivate, "nil CameraActivate(cam_agent)", "Make a camera the current view camera.");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraPush, "nil CameraPush(cam_agent)", "Push the camera");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraPop, "nil CameraPop(cam_agent)", "Pop the camera");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetFOV, "nil CameraSetFOV(cam_agent,newFov)", "Set the FOV.");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraGetFOV, "degrees CameraGetFOV(cam_agent)", "Get the FOV.");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSettle, "nil CameraSettle(cam_agent)", "Settle the camera.");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraGetSettled, "d_bool CameraGetSettled(cam_agent)", "");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetNavMode, "nil CameraSetNavMode(cam_agent,_mode)", "");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetNavTarget, "nil CameraSetNavTarget(cam_agent,newTarget)", "");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetNavTargetOffset, "nil CameraSetNavTargetOffset(cam_agent,_x,_y,_z)", "");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetNavHome, "nil CameraSetNavHome(cam_agent,_x,_y,_z)", "");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetNavChore, "nil CameraSetNavChore(cam_agent,chore)", "");
LUA_SCRIPT_FUNCTION(LuaCamera, CameraSetNavResetOnActivate, "nil CameraSetNavResetOnActivate(cam_agent,onOff)", "");

namespace {

// The field of view stays inside (0, 180) degrees: at 0 or 180 the projection has no size.
constexpr float kMinFOV = 0.01f;
constexpr float kMaxFOV = 179.99f;

// A null agent or one without a node gives null, so callers can pass on the result of a failed
// agent lookup unchecked. It also means that a non-null component proves the agent is non-null.
template <class T> T *ComponentOf(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<T>(String(), false) : nullptr;
}

// The agent's camera, or the error line when a found agent has none.
Camera *CameraOf(LuaCallFrame &frame, Agent *agent) {
    // A null agent passes through without a message here, so the error line is kept for an agent
    // that exists but carries no Camera. Callers need to test just the returned camera.
    Camera *camera = ComponentOf<Camera>(agent);
    if (agent && !camera)
        if (ConsoleBase *console = frame.Error())
            *console << "Agent \"" << agent->GetName() << "\" is not a camera.\n";
    return camera;
}

// Null covers both a missing agent and a properties handle that yields no object; the setters
// below then skip their store and still return normally.
PropertySet *PropsOf(Agent *agent) { return agent ? agent->GetProps().GetObject() : nullptr; }

// The one-agent camera-stack functions: the agent's scene does the work with its camera.
template <void (Scene::*Operation)(Camera *)> int CameraStackCall(lua_State *L, const LuaFunctionRegObject &reg) {
    // The operation is a template argument, so one body serves every Scene member that takes a
    // Camera pointer and whose call needs no memory charge. CameraPush has its own body because it
    // must ask the limit first.
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // Arguments must be read before this line, which empties the stack. The functions that return
    // a value push it afterwards, so it is then the sole entry.
    lua_settop(L, 0);
    Camera *camera = CameraOf(frame, agent);
    // The agent is dereferenced without its own test because CameraOf returns a camera for
    // non-null agents only. An agent outside a scene makes the call do nothing.
    if (camera && agent->GetScene())
        (agent->GetScene()->*Operation)(camera);
    return frame.Return(0);
}

// The navigation-camera vector setters: three numbers into a key, read whether or not the agent is found.
int SetNavVector(lua_State *L, const LuaFunctionRegObject &reg, const char *key) {
    // Expects four arguments: the agent and then x, y and z. The key name comes from the caller,
    // which is all that tells the target offset and the home position apart.
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(4))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // C++ does not fix the order in which these three reads run. Each has its own stack index, so
    // the vector is the same either way, but warnings for several bad numbers may come in any
    // order.
    const Vector3 value(LuaArguments::ReadFloat(L, 2), LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4));
    lua_settop(L, 0);
    if (PropertySet *props = PropsOf(agent))
        props->SetKeyValue(key, value);
    return frame.Return(0);
}

} // namespace

static int luaCameraActivate(lua_State *L) { return CameraStackCall<&Scene::ActivateCamera>(L, sCameraActivateReg); }
// Each push may add an entry to the scene's camera stack: charged to the scripts' memory limit
// until the entry goes.
static int luaCameraPush(lua_State *L) {
    {
        // The inner block ends the frame's life before the refusal is raised at the bottom. Keep
        // locals with destructors inside it, since a Lua error may leave the function without
        // unwinding them.
        LuaCallFrame frame(L, sCameraPushReg);
        if (!frame.Expect(1))
            return 0;
        Agent *agent = ScriptManager::GetAgentObject(L, 1);
        lua_settop(L, 0);
        Camera *camera = CameraOf(frame, agent);
        Scene *scene = camera ? agent->GetScene() : nullptr;
        // With no scene there is nothing to push, so the limit is not asked and the call returns
        // normally. The limit is checked before PushCamera, so a refusal leaves the camera stack
        // untouched.
        if (!scene || ScriptMemory::MayHold(L, CameraLayer::kEntryBytes)) {
            if (scene)
                if (CameraLayer *layer = scene->PushCamera(camera))
                    layer->mHeldForScripts.Add(CameraLayer::kEntryBytes);
            return frame.Return(0);
        }
    }
    // No return follows, so this call must not come back to the function.
    ScriptMemory::RaiseRefused(L);
}
// The script names the camera to pop; an agent without one gets the error line and the stack is
// left alone.
static int luaCameraPop(lua_State *L) { return CameraStackCall<&Scene::PopCamera>(L, sCameraPopReg); }

static int luaCameraSetFOV(lua_State *L) {
    LuaCallFrame frame(L, sCameraSetFOVReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const float degrees = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    // The clamp turns 200 into 179.99 and 0 into 0.01. Text that is no number reads as 0 and also
    // ends at 0.01, as does NaN, because fmax returns its other operand for NaN.
    if (Camera *camera = CameraOf(frame, agent))
        camera->SetFOV(std::fmin(std::fmax(degrees, kMinFOV), kMaxFOV));
    return frame.Return(0);
}

static int luaCameraGetFOV(lua_State *L) {
    LuaCallFrame frame(L, sCameraGetFOVReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    Camera *camera = CameraOf(frame, agent);
    // Without a camera the script gets 0, a value below the smallest angle CameraSetFOV passes on,
    // so it can be told apart from an angle set there.
    lua_pushnumber(L, camera ? camera->mHFOV : 0.0f);
    return frame.Return(1);
}

// Checks no count: only the two-argument form reads a flag.
static int luaCameraSettle(lua_State *L) {
    LuaCallFrame frame(L, sCameraSettleReg);
    frame.Trace();
    // The count has to be taken before the stack is cleared.
    const int count = lua_gettop(L);
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // One argument, or three and more, means snap; with exactly two, the second decides, and nil
    // or false turns snapping off.
    const bool snap = count == 2 ? lua_toboolean(L, 2) != 0 : true;
    lua_settop(L, 0);
    NavCam *navCam = ComponentOf<NavCam>(agent);
    // The else belongs to this test, so the message appears for an agent that was found but has no
    // NavCam. A missing agent adds no message here.
    if (navCam)
        navCam->Settle(snap);
    else if (agent)
        if (ConsoleBase *console = frame.Error())
            *console << "Agent \"" << agent->GetName() << "\" is not a navigation camera.\n";
    return frame.Return(0);
}

static int luaCameraGetSettled(lua_State *L) {
    LuaCallFrame frame(L, sCameraGetSettledReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    const NavCam *navCam = ComponentOf<NavCam>(agent);
    // A missing agent or navigation camera counts as settled, so a script that loops until this is
    // true does not wait on something that can never settle.
    lua_pushboolean(L, !navCam || navCam->IsSettled());
    return frame.Return(1);
}

static int luaCameraSetNavMode(lua_State *L) {
    // The position in this table is the offset from NavCam::eNone, so the names must keep the
    // order of the enum. For example "eOrbit" at 2 stores eNone + 2.
    static constexpr const char *kNames[] = {"eNone", "eLookAt", "eOrbit", "eAnimation_Track", "eAnimation_Time",
                                             "eAnimation_Pos_ProcedualLookAt"};
    LuaCallFrame frame(L, sCameraSetNavModeReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const String name = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    PropertySet *props = PropsOf(agent);
    // The bound repeats the table's length and must change with it. The match is exact and
    // case-sensitive; an unknown name, or an agent without properties, leaves the mode as it was,
    // without a message.
    for (int32_t i = 0; props && i < 6; ++i)
        if (name == kNames[i]) {
            props->SetKeyValue("NavCam - Mode", NavCam::EnumMode(static_cast<NavCam::Mode>(NavCam::eNone + i)));
            break;
        }
    return frame.Return(0);
}

static int luaCameraSetNavTarget(lua_State *L) {
    LuaCallFrame frame(L, sCameraSetNavTargetReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Agent *target = ScriptManager::GetAgentObject(L, 2);
    lua_settop(L, 0);
    PropertySet *props = PropsOf(agent);
    // The key receives the target's name, not a pointer to the agent. When the target is not found
    // the key keeps its earlier value, so this function cannot clear a target.
    if (props && target)
        props->SetKeyValue("NavCam - Target Agent", target->GetName());
    return frame.Return(0);
}

static int luaCameraSetNavTargetOffset(lua_State *L) {
    return SetNavVector(L, sCameraSetNavTargetOffsetReg, "NavCam - Target Offset");
}

static int luaCameraSetNavHome(lua_State *L) { return SetNavVector(L, sCameraSetNavHomeReg, "NavCam - Home Position"); }

static int luaCameraSetNavChore(lua_State *L) {
    LuaCallFrame frame(L, sCameraSetNavChoreReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Handle<Chore> chore = ScriptManager::GetResourceHandle<Chore>(L, 2);
    lua_settop(L, 0);
    // The chore handle is not tested: whatever the lookup gave is wrapped in an AnimOrChore and
    // stored, replacing the key's previous value.
    if (PropertySet *props = PropsOf(agent)) {
        AnimOrChore value;
        value.SetChore(chore.GetHandleObjectInfo());
        props->SetKeyValue("NavCam - Animation", value);
    }
    return frame.Return(0);
}

static int luaCameraSetNavResetOnActivate(lua_State *L) {
    LuaCallFrame frame(L, sCameraSetNavResetOnActivateReg);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // Lua truth applies: nil and false give false, while everything else, the number 0 included,
    // gives true. The d_bool type matters because SetKeyValue is handed the value as that type.
    const d_bool reset = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (PropertySet *props = PropsOf(agent))
        props->SetKeyValue("NavCam - Reset on Activate", reset);
    return frame.Return(0);
}
