// The category "LuaWalkBoxes": the point of the bottom scene's walk boxes nearest to a position,
// and the walk-to point under the cursor.
#include <lua.hpp>

#include "core/Vector3.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/GameWindowHooks.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaWalkBoxes, WalkBoxesGetClickPos, "pos WalkBoxesGetClickPos()",
                    "Get a walk to position from the cursor.\nReturns nil if the click position does not intersect "
                    "a walkbox.");
LUA_SCRIPT_FUNCTION(LuaWalkBoxes, WalkBoxesPosOnWalkBoxes, "Vector3 WalkBoxesPosOnWalkBoxes(position,radius)", "");

namespace {

// The walk boxes of the bottom scene (the first of the active scenes), loaded on demand.
WalkBoxes *BottomWalkBoxes(Scene *&scene) {
    scene = Scene::GetFirstActiveScene();
    return scene ? scene->GetWalkBoxes().GetObject() : nullptr;
}

} // namespace

static int luaWalkBoxesPosOnWalkBoxes(lua_State *L) {
    LuaCallFrame frame(L, sWalkBoxesPosOnWalkBoxesReg);
    if (!frame.Expect(2))
        return 0;
    Vector3 position(0.0f, 0.0f, 0.0f);
    ScriptManager::GetVector3(L, 1, position);
    const float radius = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    Vector3 result(0.0f, 0.0f, 0.0f);
    Scene *scene = nullptr;
    if (WalkBoxes *boxes = BottomWalkBoxes(scene))
        boxes->GetPosOnWalkBoxes(position, radius, &result);
    ScriptManager::PushVector3(L, result);
    return frame.Return(1);
}

static int luaWalkBoxesGetClickPos(lua_State *L) {
    LuaCallFrame frame(L, sWalkBoxesGetClickPosReg);
    if (!frame.Expect(0))
        return 0;
    Scene *scene = nullptr;
    WalkBoxes *boxes = BottomWalkBoxes(scene);
    Camera *camera = boxes ? scene->GetActiveCamera() : nullptr;
    Node *cameraNode = camera && camera->mpAgent ? camera->mpAgent->GetNode() : nullptr;
    int32_t x = 0, y = 0;
    if (!cameraNode || !GameWindowHooks::CursorClientPos(x, y)) {
        lua_pushnil(L);
        return frame.Return(1);
    }
    // The ray from the camera through the cursor meets the walk boxes, or their nearest point.
    const Vector3 origin = cameraNode->GetWorldTransform().mTrans;
    Vector3 result(0.0f, 0.0f, 0.0f);
    boxes->IntersectRay(origin, camera->ScreenToWorldDirection(x, y), 0.0f, &result);
    ScriptManager::PushVector3(L, result);
    return frame.Return(1);
}
