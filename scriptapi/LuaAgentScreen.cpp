// The category "LuaAgent", screen space: where an agent shows on screen through its view camera,
// which world position or agent lies under a screen position or the cursor, an agent's
// perspective scale and whether two selection boxes overlap.
#include <lua.hpp>

#include "core/Overlap.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "scene/ObjOwner.h"
#include "scene/Selectable.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"

// The string after the name gives the script-side signature. The implementation further down opens
// its LuaCallFrame with the matching object, here sAgentGetScreenPosReg.
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetScreenPos, "Vector3 AgentGetScreenPos(agent)", "Get the screen position of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetSelectionScreenPos, "Vector3 AgentGetSelectionScreenPos(agent)",
                    "Get the screen position of the agent.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetWorldPosFromScreenPos, "Vector3 AgentGetWorldPosFromScreenPos(agent,pos,z_depth)",
                    "Get a world position using the agent's view camera and the indicated screen position.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentSetWorldPosFromCursorPos, "nil AgentSetWorldPosFromCursorPos(agent)",
                    "Set the world position of the agent based on the cursor's screen pos.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentGetPixelScale, "float AgentGetPixelScale(agent)", "Get the agent perspective pixel scale");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentCollide, "d_bool AgentCollide(agent1,agent2)", "See if one agent is colliding with another.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentAtScreenPos, "agent AgentAtScreenPos(pos)",
                    "Find the agent, if any, at the given screen position.");
LUA_SCRIPT_FUNCTION(LuaAgent, AgentAtCursorPos, "agent AgentAtCursorPos()",
                    "Find the agent, if any, at the cursor's position.\nDEPRICIATED: Use CursorGetAgent instead");

namespace {

// Accepts a null agent and an agent without a node, so callers test only the result. A non-null
// result also proves that the agent and its node exist.
Selectable *SelectableOf(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<Selectable>(String(), false) : nullptr;
}

// The view camera of a found agent while there is a game window; else the push the functions make
// without one: nil for no agent, (0, 0, 0) for no window or no camera.
Camera *ViewCameraOrPush(lua_State *L, Agent *agent) {
    // The contract is one-sided: a null return means one value is already on the stack, a camera
    // means nothing was pushed. Callers push only when they get a camera, so both paths end with
    // exactly one result for Return(1).
    if (!agent || !agent->GetNode()) {
        lua_pushnil(L);
        return nullptr;
    }
    // The window is tested first, so the agent is not asked for its camera without one. No window
    // and no camera then share the zero vector.
    Camera *camera = GameWindowHooks::HasWindow() ? agent->GetViewCamera() : nullptr;
    if (!camera)
        ScriptManager::PushVector3(L, Vector3(0.0f, 0.0f, 0.0f));
    return camera;
}

// The agent under a client pixel, game-selectable ones only.
void PushPicked(lua_State *L, int32_t x, int32_t y) {
    // The picked object goes straight to PushObject without a null test here.
    LuaArguments::PushObject(L, GameWindowHooks::PickAgentAt(x, y, 1));
}

} // namespace

static int luaAgentGetScreenPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetScreenPosReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    // Arguments are read before the stack is emptied. After this the only value on it is the
    // result pushed by ViewCameraOrPush or by the line after it.
    lua_settop(L, 0);
    if (Camera *camera = ViewCameraOrPush(L, agent))
        ScriptManager::PushVector3(L, camera->WorldToScreen(agent->GetNode()->GetWorldTransform().mTrans));
    return frame.Return(1);
}

static int luaAgentGetSelectionScreenPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetSelectionScreenPosReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    if (Camera *camera = ViewCameraOrPush(L, agent)) {
        const Transform &world = agent->GetNode()->GetWorldTransform();
        // The node's origin is the fallback for an agent that has no Selectable, which makes the
        // result equal to that of AgentGetScreenPos.
        Vector3 point = world.mTrans;
        if (Selectable *selectable = SelectableOf(agent)) {
            const BoundingBox &box = selectable->mBoundingBox;
            // The box is in the node's local space, so its centre is rotated first and moved
            // second. With corners (-1, 0, -1) and (1, 2, 1) the centre is (0, 1, 0); an unrotated
            // node at (5, 0, 3) then gives (5, 1, 3).
            point = (box.mMin + box.mMax) * 0.5f * world.mRot + world.mTrans;
        }
        ScriptManager::PushVector3(L, camera->WorldToScreen(point));
    }
    return frame.Return(1);
}

// Reads what it is given: no count check.
static int luaAgentGetWorldPosFromScreenPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetWorldPosFromScreenPosReg);
    frame.Trace();
    // The count has to be taken before lua_settop clears the stack, because it decides whether a
    // depth was given.
    const int count = lua_gettop(L);
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    Vector2 position(0.0f, 0.0f);
    ScriptManager::GetVector2(L, 2, position);
    // A call with two arguments gets depth 0, which selects the near plane below.
    const float depth = count > 2 ? LuaArguments::ReadFloat(L, 3) : 0.0f;
    lua_settop(L, 0);
    if (Camera *camera = ViewCameraOrPush(L, agent)) {
        int32_t x = 0, y = 0;
        // Script positions are normalized while the camera works in client pixels, hence the
        // conversion. ViewCameraOrPush has already seen a window at this point, and x and y start
        // at 0.
        GameWindowHooks::NormalizedToClient(position.x, position.y, x, y);
        // Not-a-number, 0 and negative depths all mean the near plane.
        ScriptManager::PushVector3(L, depth > 0.0f ? camera->ScreenToWorldPos(x, y, depth)
                                                   : camera->ScreenToWorldOnNearPlane(x, y));
    }
    return frame.Return(1);
}

static int luaAgentSetWorldPosFromCursorPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentSetWorldPosFromCursorPosReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    int32_t width = 0, height = 0, x = 0, y = 0;
    Node *node = agent ? agent->GetNode() : nullptr;
    // A non-null camera implies a non-null agent and node, so the condition below need not test
    // them again.
    Camera *camera = node ? agent->GetViewCamera() : nullptr;
    GameWindowHooks &window = GameWindowHooks::Get();
    // The order matters: clientSize is a callable that may be unset, so it is tested before it is
    // called, and it must fill width and height before the clamp uses them. If any part fails, the
    // agent stays where it is.
    if (camera && window.clientSize && window.clientSize(width, height) && GameWindowHooks::CursorClientPos(x, y)) {
        // The cursor is held to the client rectangle.
        x = x < 0 ? 0 : (x > width ? width : x);
        // Both ends are included: with a height of 720, a y of -5 becomes 0 and a y of 800 becomes
        // 720.
        y = y < 0 ? 0 : (y > height ? height : y);
        const float worldZ = node->GetWorldTransform().mTrans.z;
        node->SetWorldPosition(camera->ScreenToWorldPos(x, y, worldZ));
    }
    return frame.Return(0);
}

static int luaAgentGetPixelScale(lua_State *L) {
    LuaCallFrame frame(L, sAgentGetPixelScaleReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    // The fallbacks differ from those of the position functions: no agent or node gives the
    // neutral scale 1, while an agent without a view camera gives nil. No game window is asked for
    // here.
    if (!agent || !agent->GetNode())
        lua_pushnumber(L, 1.0);
    else if (Camera *camera = agent->GetViewCamera())
        lua_pushnumber(L, camera->GetPixelScale(agent->GetNode()->GetWorldTransform().mTrans));
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentCollide(lua_State *L) {
    LuaCallFrame frame(L, sAgentCollideReg);
    if (!frame.Expect(2))
        return 0;
    Agent *first = ScriptManager::GetAgentObject(L, 1);
    Agent *second = ScriptManager::GetAgentObject(L, 2);
    lua_settop(L, 0);
    Selectable *a = SelectableOf(first);
    Selectable *b = SelectableOf(second);
    bool overlap = false;
    // Two agents overlap only if both have a Selectable; otherwise the answer is false, not nil.
    // The test also guards the GetNode calls, since SelectableOf returns null without a node.
    if (a && b) {
        const Transform &aWorld = first->GetNode()->GetWorldTransform();
        const Transform &bWorld = second->GetNode()->GetWorldTransform();
        // Boxes are stored in local space, so both go in with their node's world transform.
        overlap = TestBoxOverlap(a->mBoundingBox, aWorld, b->mBoundingBox, bWorld);
    }
    lua_pushboolean(L, overlap);
    return frame.Return(1);
}

static int luaAgentAtScreenPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentAtScreenPosReg);
    if (!frame.Expect(1))
        return 0;
    Vector2 position(0.0f, 0.0f);
    ScriptManager::GetVector2(L, 1, position);
    lua_settop(L, 0);
    int32_t x = 0, y = 0;
    // When the position cannot be turned into a client pixel, nothing is picked and the script
    // gets nil.
    if (GameWindowHooks::NormalizedToClient(position.x, position.y, x, y))
        PushPicked(L, x, y);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaAgentAtCursorPos(lua_State *L) {
    LuaCallFrame frame(L, sAgentAtCursorPosReg);
    if (!frame.Expect(0))
        return 0;
    int32_t x = 0, y = 0;
    // Works like AgentAtScreenPos, but the cursor position is already in client pixels and needs
    // no conversion.
    if (GameWindowHooks::CursorClientPos(x, y))
        PushPicked(L, x, y);
    else
        lua_pushnil(L);
    return frame.Return(1);
}
