// The category "LuaKyvHacks": scripted camera shots and one story flag. A register camera eases
// toward an offset of adjustable distance and turn and looks just above the agent "kyv_register";
// a path camera searches the line between two stored poses for the pose that centres a target.
// The poses, the T value and the register's turn and distance live for the whole run.
#include <lua.hpp>

#include <cmath>

#include "core/ConsoleBase.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/FrameTime.h"
#include "script/GameLogic.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"

// Drives two camera shots from state kept in file-level variables. For the path shot, scripts
// first fill sPose1 and sPose2, by numbers or by capturing a camera, and then call
// KyvUpdateEnvCamera repeatedly; it picks the best of 101 poses between them and records its T
// value. For the register shot, the distance and turn calls adjust two clamped values that
// KyvUpdateRegCamera turns into a goal. Both updates finish in EaseToward, which moves the camera
// only part of the way, so a shot settles over many calls. The desk flag is separate and writes to
// the game-logic set.
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvSetCamera1Pos, "nil KyvSetCamera1Pos(x,y,z)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvSetCamera1Rot, "nil KyvSetCamera1Rot(x,y,z,w)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvSetCamera2Pos, "nil KyvSetCamera2Pos(x,y,z)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvSetCamera2Rot, "nil KyvSetCamera2Rot(x,y,z,w)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvCaptureCamera1, "nil KyvCaptureCamera1(cameraAgent)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvCaptureCamera2, "nil KyvCaptureCamera2(cameraAgent)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvUpdateEnvCamera, "nil KyvUpdateEnvCamera(cameraAgent,targetAgent)",
                    "Do the Kyv camera update thing");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvGetCameraTValue, "float KyvGetCameraTValue()", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvUpdateRegCamera, "nil KyvUpdateRegCamera(cameraAgent,targetAgent)",
                    "Do the Kyv camera update thing");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvUpdateRegCameraDist, "nil KyvUpdateRegCameraDist(amount)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvUpdateRegCameraRot, "nil KyvUpdateRegCameraRot(amount)", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvResetReg, "nil KyvResetReg()", "");
LUA_SCRIPT_FUNCTION(LuaKyvHacks, KyvHackDeskUnlocked, "nil KyvHackDeskUnlocked()", "");

namespace {

const Vector3 kForward(0.0f, 0.0f, 1.0f);
// A vector of length 1, since 0.2 + 0.8 = 1 for the squares, rising 1 for every 2 along z. Scaling
// it by sRegisterDistance therefore makes that value the true length of the offset.
const Vector3 kRegisterOffset(0.0f, 0.4472136f, 0.8944272f);
// The game-logic key of the story flag and the value it is given.
constexpr const char *kDeskWarrantKey = "Orla Venn Desk Warrant";

struct Pose {
    Vector3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation;
};

Pose sPose1;
Pose sPose2;
// Holds the T of the last path search, from 0 at sPose1 to about 1 at sPose2; it is 0 until a
// search has run.
float sTValue = 0.0f;
// In degrees, kept between -85 and 70 by luaKyvUpdateRegCameraRot.
float sRegisterTurn = 0.0f;
// Kept between 0.6 and 1.8 by luaKyvUpdateRegCameraDist.
float sRegisterDistance = 1.0f;

// Passes a missing agent on as a null node, so callers need only one test.
Node *AgentNode(Agent *agent) {
    return agent ? agent->GetNode() : nullptr;
}

// Shared by both poses: the wrapper supplies its own registration object for the frame and the
// pose to fill. The rotation of that pose is left alone.
int SetPosition(lua_State *L, const LuaFunctionRegObject &reg, Pose &pose) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(3))
        return 0;
    pose.position = Vector3(LuaArguments::ReadFloat(L, 1), LuaArguments::ReadFloat(L, 2), LuaArguments::ReadFloat(L, 3));
    lua_settop(L, 0);
    return frame.Return(0);
}

// Stored as given: nothing normalises it.
int SetRotation(lua_State *L, const LuaFunctionRegObject &reg, Pose &pose) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(4))
        return 0;
    pose.rotation = Quaternion(LuaArguments::ReadFloat(L, 1), LuaArguments::ReadFloat(L, 2),
                               LuaArguments::ReadFloat(L, 3), LuaArguments::ReadFloat(L, 4));
    lua_settop(L, 0);
    return frame.Return(0);
}

// Takes the agent node's local pose and writes it to the console.
int Capture(lua_State *L, const LuaFunctionRegObject &reg, Pose &pose, const char *title) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    Node *node = AgentNode(ScriptManager::GetAgentObject(L, 1));
    lua_settop(L, 0);
    // Without a node the stored pose keeps its former value and nothing is printed.
    if (node) {
        pose.position = node->mLocalTransform.mTrans;
        pose.rotation = node->mLocalTransform.mRot;
        if (ConsoleBase *console = ScriptManager::Console(nullptr)) {
            const Vector3 &p = pose.position;
            const Quaternion &q = pose.rotation;
            *console << title << "-----------------------------------------\n";
            *console << double(p.x) << "," << double(p.y) << "," << double(p.z) << "\n";
            *console << double(q.x) << "," << double(q.y) << "," << double(q.z) << "," << double(q.w) << "\n";
        }
    }
    return frame.Return(0);
}

// Moves the node a share of the way to a local pose.
void EaseToward(Node *node, const Vector3 &position, float positionShare, const Quaternion &rotation,
                float rotationShare) {
    const Vector3 old = node->mLocalTransform.mTrans;
    // The share applies per call, not per unit of time. With a share of 0.1, a node at 0 heading
    // for 10 goes to 1, then to 1.9, closing in by ever smaller steps.
    node->mLocalTransform.mTrans = old + (position - old) * positionShare;
    node->Invalidate();
    Quaternion eased;
    // The result goes into a separate variable because mRot is the starting rotation that Slerp is
    // reading.
    node->mLocalTransform.mRot.Slerp(rotation, rotationShare, eased);
    node->mLocalTransform.mRot = eased;
    node->Invalidate();
}

} // namespace

static int luaKyvSetCamera1Pos(lua_State *L) { return SetPosition(L, sKyvSetCamera1PosReg, sPose1); }
static int luaKyvSetCamera2Pos(lua_State *L) { return SetPosition(L, sKyvSetCamera2PosReg, sPose2); }
static int luaKyvSetCamera1Rot(lua_State *L) { return SetRotation(L, sKyvSetCamera1RotReg, sPose1); }
static int luaKyvSetCamera2Rot(lua_State *L) { return SetRotation(L, sKyvSetCamera2RotReg, sPose2); }
static int luaKyvCaptureCamera1(lua_State *L) { return Capture(L, sKyvCaptureCamera1Reg, sPose1, "Pos1"); }
static int luaKyvCaptureCamera2(lua_State *L) { return Capture(L, sKyvCaptureCamera2Reg, sPose2, "Pos2"); }

static int luaKyvUpdateEnvCamera(lua_State *L) {
    LuaCallFrame frame(L, sKyvUpdateEnvCameraReg);
    if (!frame.Expect(2))
        return 0;
    Node *camera = AgentNode(ScriptManager::GetAgentObject(L, 1));
    Node *target = AgentNode(ScriptManager::GetAgentObject(L, 2));
    lua_settop(L, 0);
    // Leaving here also leaves sTValue as the last completed search set it.
    if (!camera || !target)
        return frame.Return(0);
    // The target's local position is compared with the stored poses, and the camera is later moved
    // in its own local space, so the search takes all of them to share one parent space.
    const Vector3 goal = target->mLocalTransform.mTrans;
    const Vector3 path = sPose2.position - sPose1.position;
    // A starting bound of about 17319, meant to be beaten by the first sample.
    float bestDistance = Length(Vector3(9999.0f, 9999.0f, 9999.0f));
    float bestT = 0.0f;
    Vector3 bestPosition(0.0f, 0.0f, 0.0f);
    Quaternion bestRotation;
    float t = 0.0f;
    // The samples run from t = 0 in steps of 0.01 up to about 1, so both end poses are candidates.
    // The integer counter fixes their number at 101 whatever rounding gathers in t.
    for (int32_t sample = 0; sample < 101; ++sample, t += 0.01f) {
        const Vector3 position = sPose1.position + path * t;
        Quaternion rotation;
        sPose1.rotation.Slerp(sPose2.rotation, t, rotation);
        // Only the forward direction of the interpolated rotation is handed on, and the sample's
        // rotation is set anew from it.
        rotation.SetDirection(kForward * rotation);
        // The target in the frame of the sampled pose: its distance from the view axis.
        const Vector3 seen = (goal - position) * rotation.Conjugate();
        // Depth along z is left out, so this measures how far off centre the target is, not how
        // far away. A target seen at (3, 4, 50) scores 5.
        const float distance = std::sqrt(seen.x * seen.x + seen.y * seen.y);
        // The strict comparison keeps the earlier sample on a tie, the one nearer to sPose1.
        if (bestDistance > distance) {
            bestDistance = distance;
            bestT = t;
            bestPosition = position;
            bestRotation = rotation;
        }
    }
    // This is the T of the pose being aimed for; the eased camera may still be well short of it.
    sTValue = bestT;
    EaseToward(camera, bestPosition, 0.1f, bestRotation, 0.1f);
    return frame.Return(0);
}

static int luaKyvGetCameraTValue(lua_State *L) {
    LuaCallFrame frame(L, sKyvGetCameraTValueReg);
    if (!frame.Expect(0))
        return 0;
    lua_pushnumber(L, sTValue);
    return frame.Return(1);
}

// The second argument is not read: the register is always the agent "kyv_register".
static int luaKyvUpdateRegCamera(lua_State *L) {
    LuaCallFrame frame(L, sKyvUpdateRegCameraReg);
    if (!frame.Expect(2))
        return 0;
    Node *camera = AgentNode(ScriptManager::GetAgentObject(L, 1));
    lua_settop(L, 0);
    // GetAgentObject reads its agent from a stack position, so the name is pushed onto the emptied
    // stack, where it becomes position 1.
    lua_pushstring(L, "kyv_register");
    Node *registerNode = AgentNode(ScriptManager::GetAgentObject(L, 1));
    lua_settop(L, 0);
    if (!camera || !registerNode)
        return frame.Return(0);
    // A quaternion takes half the angle: a turn of 60 degrees gives a half of 30, so y is 0.5 and
    // w about 0.866, a rotation about the y axis.
    const float half = sRegisterTurn * kDegreesToRadians * 0.5f;
    Quaternion turn(0.0f, std::sin(half), 0.0f, std::cos(half));
    turn.Normalize();
    // The goal is used as a local position of the camera; the register's position is not added to
    // it. With no turn and a distance of 1.8 it is about (0, 0.805, 1.610).
    const Vector3 goal = (kRegisterOffset * sRegisterDistance) * turn;
    const Vector3 look = registerNode->GetWorldTransform().mTrans + Vector3(0.0f, 0.1f, 0.0f);
    // FacePosition turns the camera at once. Its result is kept as the goal and the old rotation
    // put back, so that EaseToward starts from where the camera was really looking. Without that
    // restore the camera would snap round.
    const Quaternion before = camera->mLocalTransform.mRot;
    camera->FacePosition(look);
    const Quaternion facing = camera->mLocalTransform.mRot;
    camera->mLocalTransform.mRot = before;
    // The view turns by a quarter of the remainder per call while the position moves by a tenth,
    // so the aim settles sooner than the place.
    EaseToward(camera, goal, 0.1f, facing, 0.25f);
    return frame.Return(0);
}

static int luaKyvUpdateRegCameraDist(lua_State *L) {
    LuaCallFrame frame(L, sKyvUpdateRegCameraDistReg);
    if (!frame.Expect(1))
        return 0;
    const float amount = LuaArguments::ReadFloat(L, 1);
    lua_settop(L, 0);
    // A step beyond 0.5 either way is ignored altogether rather than cut down; a NaN fails both
    // comparisons and is ignored too.
    if (amount >= -0.5f && amount <= 0.5f) {
        sRegisterDistance += amount;
        // Clamps the sum: 1.7 + 0.3 becomes 1.8, and 0.7 - 0.5 becomes 0.6.
        sRegisterDistance = sRegisterDistance > 0.6f ? std::fmin(sRegisterDistance, 1.8f) : 0.6f;
    }
    return frame.Return(0);
}

static int luaKyvUpdateRegCameraRot(lua_State *L) {
    LuaCallFrame frame(L, sKyvUpdateRegCameraRotReg);
    if (!frame.Expect(1))
        return 0;
    const float amount = LuaArguments::ReadFloat(L, 1);
    lua_settop(L, 0);
    // Here the amount is a rate, scaled by the frame time, unlike the distance call, which adds
    // its amount directly. An amount of 30 with a gFrameTime of 0.5 turns by 15 degrees.
    sRegisterTurn += amount * gFrameTime;
    // Because the test is written as greater than -85, a NaN sum fails it and becomes -85 instead
    // of staying in the variable.
    sRegisterTurn = sRegisterTurn > -85.0f ? std::fmin(sRegisterTurn, 70.0f) : -85.0f;
    return frame.Return(0);
}

static int luaKyvResetReg(lua_State *L) {
    LuaCallFrame frame(L, sKyvResetRegReg);
    if (!frame.Expect(0))
        return 0;
    // Only the two values go back to their starting settings. The camera is not moved here; later
    // KyvUpdateRegCamera calls ease it there.
    sRegisterTurn = 0.0f;
    sRegisterDistance = 1.0f;
    return frame.Return(0);
}

// The flag needs the key to hold a String somewhere in the set's chain; otherwise nothing changes.
static int luaKyvHackDeskUnlocked(lua_State *L) {
    LuaCallFrame frame(L, sKyvHackDeskUnlockedReg);
    if (!frame.Expect(0))
        return 0;
    PropertySet *props = GetGameLogicProps().GetObject();
    if (props && props->GetKeyValue<String>(kDeskWarrantKey, true)) {
        // The key is made local before the write so that the new text lands in this set and not in
        // a parent that supplied the value. The lookup is then repeated, because the pointer
        // written through must belong to a String.
        props->MakeKeyLocal(kDeskWarrantKey);
        // In place: no key callbacks are queued.
        if (props->GetKeyValue<String>(kDeskWarrantKey, true))
            *static_cast<String *>(props->GetKeyValuePtr(kDeskWarrantKey, true)) = "Served";
    }
    return frame.Return(0);
}
