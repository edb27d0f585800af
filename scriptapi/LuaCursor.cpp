// The category "LuaCursor": how the game cursor is drawn (texture, size, colour, offset, visibility,
// or all at once from a cursor property set), where it is in normalised window coordinates, and
// what it points at. The drawing state is the render device's; positions, confinement and picking
// go through the game window.
#include <lua.hpp>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "scene/ObjOwner.h"
#include "scene/Scene.h"
#include "scene/Selectable.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"

// Lets scripts style, move, confine and query the game cursor. Handlers open a LuaCallFrame on
// their own registration record and copy their arguments out before emptying the Lua stack, so a
// result pushed later stands alone. Appearance goes to RenderDevice, while position, confinement
// and picking go through GameWindowHooks; scripts deal in normalised positions, the hooks in
// client pixels. The 3D queries turn the cursor pixel into a world direction through a camera, and
// the point on an agent comes from cutting that ray with the agent's selection box in the box's
// own space.
LUA_SCRIPT_FUNCTION(LuaCursor, CursorSet, "nil CursorSet(cursorProps)", "Set the cursor using a cursor property set.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorReset, "nil CursorReset()", "");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorConfine, "nil CursorConfine()",
                    "Confine / release the cursor to / from the game window.\n"
                    "  No parameters: Confine the cursor to the game window.\n"
                    "  One d_bool parameter: confine or release the cursor.\n"
                    "  Two Vector2 parameters: confine the cursor to the upper left and lower right screen positions.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorGetPos, "Vector2 CursorGetPos()",
                    "Returns a table holding the x and y position of the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorSetPos, "nil CursorSetPos(pos)", "Set the position of the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorHide, "nil CursorHide(bHide)", "Hide or show the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorSetTexture, "nil CursorSetTexture(texture)", "Set the texture used to draw the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorSetOffset, "nil CursorSetOffset(x,y)", "Set the offset for the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorGetTexture, "string CursorGetTexture()", "Get the texture used to draw the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorSetSize, "nil CursorSetSize(size)", "Set the size used to draw the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorSetColor, "nil CursorSetColor(r,g,b,a)", "Set the color used to draw the cursor.");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorGet3DOrigin, "pos CursorGet3DOrigin()",
                    "Get the origin of the 'cursor' in 3d space.\nUses the camera from the bottom most scene");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorGet3DDirection, "dir CursorGet3DDirection()",
                    "Get the direction of the 'cursor' in 3d space.\nUses the camera from the bottom most scene");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorGetAgent, "Agent CursorGetAgent()", "Get the agent under the cursor");
LUA_SCRIPT_FUNCTION(LuaCursor, CursorGetPointOnAgent, "pos CursorGetPointOnAgent(agent)",
                    "Get the point on the agent the cursor intersects\n"
                    "Assumes the cursor is over the agent, is with 'CursorGetAgent'");

namespace {

// Multiplies the view direction to give the ray an end point. EnterBox tests a segment, not an
// endless ray, so a box lying wholly beyond that end counts as missed.
constexpr float kRayLength = 10000.0f;

// The camera of the bottom-most active scene, or null.
Camera *BottomSceneCamera() {
    Scene *scene = Scene::GetFirstActiveScene();
    return scene ? scene->GetActiveCamera() : nullptr;
}

// Accepts a null camera, so callers can pass the result of BottomSceneCamera straight in. Null
// also comes back for a camera that has no agent, and callers take null to mean that there is no
// usable view.
Node *CameraNode(Camera *camera) {
    return camera && camera->mpAgent ? camera->mpAgent->GetNode() : nullptr;
}

// The cursor in client pixels: (0, 0) without a window.
void CursorPixel(int32_t &x, int32_t &y) { GameWindowHooks::CursorClientPos(x, y); }

// Outcode of a point against a box: x below 4, above 8; y below 2, above 1; z below 0x10, above 0x20.
int32_t Outcode(const Vector3 &p, const BoundingBox &box) {
    // Each axis adds at most one bit, and 0 means inside or exactly on a face. For a box from (0,
    // 0, 0) to (1, 1, 1), the point (-1, 2, 0.5) gives 4 | 1 = 5.
    int32_t code = 0;
    code |= p.x < box.mMin.x ? 4 : p.x > box.mMax.x ? 8 : 0;
    code |= p.y < box.mMin.y ? 2 : p.y > box.mMax.y ? 1 : 0;
    code |= p.z < box.mMin.z ? 0x10 : p.z > box.mMax.z ? 0x20 : 0;
    return code;
}

// Where the segment from start to end, in the box's space, enters the box; false when it misses.
bool EnterBox(const Vector3 &start, const Vector3 &end, const BoundingBox &box, Vector3 &hit) {
    const int32_t startCode = Outcode(start, box), endCode = Outcode(end, box);
    // A segment that begins inside the box has no face to enter through, so its start is the
    // answer.
    if (startCode == 0) {
        hit = start;
        return true;
    }
    // A shared bit puts both ends beyond the same face, so the segment cannot touch the box. With
    // the box's z starting at -1, ends at z = -5 and z = -3 both carry 0x10.
    if (startCode & endCode)
        return false;
    const Vector3 d = end - start;
    // Bits that differ mark the planes with one end on each side; only these can hold the entry
    // point. As the start is outside and shares no bit with the end, at least one bit is set here.
    const int32_t crossed = startCode ^ endCode;
    // The planes in the order of the bits 4, 8, 2, 1, 0x10, 0x20: the axis and the plane value.
    struct Plane {
        int32_t bit, axis;
        float value;
    };
    const Plane planes[6] = {{4, 0, box.mMin.x}, {8, 0, box.mMax.x},   {2, 1, box.mMin.y},
                             {1, 1, box.mMax.y}, {0x10, 2, box.mMin.z}, {0x20, 2, box.mMax.z}};
    const float startAt[3] = {start.x, start.y, start.z};
    const float dAt[3] = {d.x, d.y, d.z};
    const float minAt[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float maxAt[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    // Fractions along the segment run from 0 to 1 for a crossed plane, so 2 stands for "no face
    // hit yet" and loses to the first real hit.
    float best = 2.0f;
    for (const Plane &plane : planes) {
        if (!(crossed & plane.bit) || dAt[plane.axis] == 0.0f)
            continue;
        // For a box from -1 to 1 on each axis and a segment from (0, 0, -5) to (0, 0, 5), the near
        // z plane gives s = (-1 + 5) / 10 = 0.4 and the far one 0.6. The smaller wins, so the hit
        // is (0, 0, -1).
        const float s = (plane.value - startAt[plane.axis]) / dAt[plane.axis];
        const Vector3 p = start + s * d;
        const float pAt[3] = {p.x, p.y, p.z};
        bool inside = true;
        // A crossing counts only if it lies within the face on the other two axes. The plane's own
        // axis is left out because rounding could put that coordinate just past the plane and
        // reject a true hit.
        for (int32_t axis = 0; axis < 3; ++axis)
            if (axis != plane.axis && (pAt[axis] < minAt[axis] || pAt[axis] > maxAt[axis]))
                inside = false;
        if (inside && s < best) {
            best = s;
            hit = p;
        }
    }
    return best != 2.0f;
}

// The world point where the cursor ray enters the agent's selection box; false when it does not.
bool PointOnAgent(Agent *agent, Vector3 &point) {
    Node *node = agent ? agent->GetNode() : nullptr;
    Selectable *selectable = node ? node->GetObjData<Selectable>(String(), false) : nullptr;
    // Agents without a Selectable, or with one switched off for the game, have no point to offer.
    // The caller's point stays untouched on each failing path.
    if (!selectable || !selectable->mbGameSelectable)
        return false;
    // The ray uses the camera that views this agent, not the bottom scene's camera that
    // CursorGet3DOrigin and CursorGet3DDirection use.
    Camera *camera = agent->GetViewCamera();
    Node *cameraNode = CameraNode(camera);
    if (!cameraNode)
        return false;
    int32_t x = 0, y = 0;
    CursorPixel(x, y);
    const Vector3 start = cameraNode->GetWorldTransform().mTrans;
    const Vector3 end = start + kRayLength * camera->ScreenToWorldDirection(x, y);
    const Transform &world = node->GetWorldTransform();
    // The conjugate undoes the rotation only for a unit quaternion, so mRot has to be normalised.
    const Quaternion inverse = world.mRot.Conjugate();
    Vector3 hit;
    // Both ends go into the node's space by taking off the translation first and then the
    // rotation, which lets EnterBox work with an axis-aligned box. An unrotated node at (10, 0, 0)
    // turns a camera at (10, 0, -5) into a start of (0, 0, -5).
    if (!EnterBox((start - world.mTrans) * inverse, (end - world.mTrans) * inverse, selectable->mBoundingBox, hit))
        return false;
    // Back to world space in the reverse order: rotate, then translate.
    point = hit * world.mRot + world.mTrans;
    return true;
}

} // namespace

static int luaCursorSet(lua_State *L) {
    LuaCallFrame frame(L, sCursorSetReg);
    if (!frame.Expect(1))
        return 0;
    Handle<PropertySet> props = ScriptManager::GetResourceHandle<PropertySet>(L, 1);
    lua_settop(L, 0);
    // A property set that does not resolve leaves the cursor as it was; the script gets no result
    // either way.
    if (props.GetObject())
        RenderDevice::SetCursorProps(props);
    return frame.Return(0);
}

static int luaCursorReset(lua_State *L) {
    LuaCallFrame frame(L, sCursorResetReg);
    if (!frame.Expect(0))
        return 0;
    RenderDevice::ApplyCursorProps();
    return frame.Return(0);
}

// Takes no argument, a boolean or two positions; anything else does nothing, without a message.
static int luaCursorConfine(lua_State *L) {
    LuaCallFrame frame(L, sCursorConfineReg);
    // Traces instead of calling Expect, because zero, one and two arguments are all valid here.
    frame.Trace();
    const int count = lua_gettop(L);
    if (GameWindowHooks::HasWindow()) {
        if (count == 0) {
            GameWindowHooks::ConfineCursor(true);
        } else if (count == 1 && lua_type(L, 1) == LUA_TBOOLEAN) {
            GameWindowHooks::ConfineCursor(lua_toboolean(L, 1) != 0);
        } else if (count == 2 && lua_istable(L, 1) && lua_istable(L, 2)) {
            // The corners arrive normalised and are converted separately to client pixels, the
            // units ClipCursorToRect is given.
            Vector2 upperLeft(0.0f, 0.0f), lowerRight(0.0f, 0.0f);
            ScriptManager::GetVector2(L, 1, upperLeft);
            ScriptManager::GetVector2(L, 2, lowerRight);
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            GameWindowHooks::NormalizedToClient(upperLeft.x, upperLeft.y, left, top);
            GameWindowHooks::NormalizedToClient(lowerRight.x, lowerRight.y, right, bottom);
            GameWindowHooks::ClipCursorToRect(left, top, right, bottom);
        }
    }
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaCursorGetPos(lua_State *L) {
    LuaCallFrame frame(L, sCursorGetPosReg);
    if (!frame.Expect(0))
        return 0;
    Vector2 position(0.0f, 0.0f);
    int32_t x = 0, y = 0, width = 0, height = 0;
    GameWindowHooks &window = GameWindowHooks::Get();
    // The clientSize hook may be unset, so it is tested before the call. If a step fails, the
    // script still receives a position, (0, 0).
    if (GameWindowHooks::CursorClientPos(x, y) && window.clientSize && window.clientSize(width, height)) {
        // Guards the division when the client area has no width or height; that component stays 0.
        // With a width of 1280, pixel 320 reads as 0.25.
        if (width > 0)
            position.x = static_cast<float>(x) / static_cast<float>(width);
        if (height > 0)
            position.y = static_cast<float>(y) / static_cast<float>(height);
    }
    ScriptManager::PushVector2(L, position);
    return frame.Return(1);
}

static int luaCursorSetPos(lua_State *L) {
    LuaCallFrame frame(L, sCursorSetPosReg);
    if (!frame.Expect(1))
        return 0;
    Vector2 position(0.0f, 0.0f);
    ScriptManager::GetVector2(L, 1, position);
    lua_settop(L, 0);
    int32_t x = 0, y = 0;
    GameWindowHooks::NormalizedToClient(position.x, position.y, x, y);
    GameWindowHooks::SetCursorClientPos(x, y);
    return frame.Return(0);
}

static int luaCursorHide(lua_State *L) {
    LuaCallFrame frame(L, sCursorHideReg);
    if (!frame.Expect(1))
        return 0;
    // Follows Lua truth: only false and nil show the cursor, so the number 0 hides it.
    const bool hide = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    RenderDevice::mbCursorVisible = !hide;
    return frame.Return(0);
}

static int luaCursorSetTexture(lua_State *L) {
    LuaCallFrame frame(L, sCursorSetTextureReg);
    if (!frame.Expect(1))
        return 0;
    Handle<D3DTexture> texture = ScriptManager::GetResourceHandle<D3DTexture>(L, 1);
    lua_settop(L, 0);
    // A texture that does not resolve keeps the present one, so nil is no way to clear it.
    if (texture.GetObject())
        RenderDevice::SetCursorTexture(texture);
    return frame.Return(0);
}

static int luaCursorSetOffset(lua_State *L) {
    LuaCallFrame frame(L, sCursorSetOffsetReg);
    if (!frame.Expect(2))
        return 0;
    const float x = LuaArguments::ReadFloat(L, 1), y = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    RenderDevice::SetCursorOffset(x, y);
    return frame.Return(0);
}

static int luaCursorGetTexture(lua_State *L) {
    LuaCallFrame frame(L, sCursorGetTextureReg);
    if (!frame.Expect(0))
        return 0;
    Handle<D3DTexture> texture = RenderDevice::GetCursorTexture();
    // Tests the handle's info rather than its object, unlike CursorSetTexture; without info the
    // script gets nil.
    if (texture.GetHandleObjectInfo())
        ScriptManager::PushValue(L, &texture, MetaClassDescription_Typed<Handle<D3DTexture>>::GetMetaClassDescription());
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaCursorSetSize(lua_State *L) {
    LuaCallFrame frame(L, sCursorSetSizeReg);
    if (!frame.Expect(1))
        return 0;
    const float size = LuaArguments::ReadFloat(L, 1);
    lua_settop(L, 0);
    RenderDevice::SetCursorSize(size);
    return frame.Return(0);
}

static int luaCursorSetColor(lua_State *L) {
    LuaCallFrame frame(L, sCursorSetColorReg);
    if (!frame.Expect(4))
        return 0;
    // The components are passed on in the order r, g, b, a, with no clamping here.
    const Color color(LuaArguments::ReadFloat(L, 1), LuaArguments::ReadFloat(L, 2), LuaArguments::ReadFloat(L, 3),
                      LuaArguments::ReadFloat(L, 4));
    lua_settop(L, 0);
    RenderDevice::SetCursorColor(color);
    return frame.Return(0);
}

// Without an active scene or camera: the origin.
static int luaCursorGet3DOrigin(lua_State *L) {
    LuaCallFrame frame(L, sCursorGet3DOriginReg);
    if (!frame.Expect(0))
        return 0;
    // The origin is the camera's own position; where the cursor stands plays no part in it.
    Node *node = CameraNode(BottomSceneCamera());
    ScriptManager::PushVector3(L, node ? node->GetWorldTransform().mTrans : Vector3(0.0f, 0.0f, 0.0f));
    return frame.Return(1);
}

// Without an active scene or camera: straight ahead, (0, 0, 1).
static int luaCursorGet3DDirection(lua_State *L) {
    LuaCallFrame frame(L, sCursorGet3DDirectionReg);
    if (!frame.Expect(0))
        return 0;
    Vector3 direction(0.0f, 0.0f, 1.0f);
    Camera *camera = BottomSceneCamera();
    // The default direction holds unless the camera also has a node, which keeps this in step with
    // CursorGet3DOrigin: both use the camera or both fall back.
    if (CameraNode(camera)) {
        int32_t x = 0, y = 0;
        CursorPixel(x, y);
        direction = camera->ScreenToWorldDirection(x, y);
    }
    ScriptManager::PushVector3(L, direction);
    return frame.Return(1);
}

static int luaCursorGetAgent(lua_State *L) {
    LuaCallFrame frame(L, sCursorGetAgentReg);
    if (!frame.Expect(0))
        return 0;
    int32_t x = 0, y = 0;
    // Picks only when a cursor position is available, so pixel (0, 0) is never picked by default.
    // Otherwise a null agent is pushed.
    Agent *agent = GameWindowHooks::CursorClientPos(x, y) ? GameWindowHooks::PickAgentAt(x, y, 1) : nullptr;
    LuaArguments::PushObject(L, agent);
    return frame.Return(1);
}

static int luaCursorGetPointOnAgent(lua_State *L) {
    LuaCallFrame frame(L, sCursorGetPointOnAgentReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    Vector3 point(0.0f, 0.0f, 0.0f);
    // The result is not needed: PointOnAgent writes the point only on a hit, so a miss or a null
    // agent pushes (0, 0, 0).
    PointOnAgent(agent, point);
    ScriptManager::PushValue(L, &point, MetaClassDescription_Typed<Vector3>::GetMetaClassDescription());
    return frame.Return(1);
}
