// The category "LuaRollover": the script functions called when the cursor rolls onto and off
// agents, the switch of an agent between its normal look and its rollover look (mesh, text colour,
// text background colour), and the text of an agent's rollover.
#include <lua.hpp>

#include "core/Color.h"
#include "render/D3DMesh.h"
#include "render/RenderDevice.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaRollover, RolloverSetRolledOnCallback, "nil RolloverSetRolledOnCallback(funcName)",
                    "Set the callback for when an agent is rolled on.  FuncName is the name of the function to call "
                    "which should have the prototype 'funcName(agent)'");
LUA_SCRIPT_FUNCTION(LuaRollover, RolloverSetRolledOffCallback, "nil RolloverSetRolledOffCallback(funcName)",
                    "Set the callback for when an agent is rolled off.  FuncName is the name of the function to call "
                    "which should have the prototype 'funcName(agent)'");
LUA_SCRIPT_FUNCTION(LuaRollover, RolloverEnableRolloverMesh, "nil RolloverEnableRolloverMesh(rollover,bEnable)",
                    "Use the rollover mesh if bEnable is true, else use the default mesh.");
LUA_SCRIPT_FUNCTION(LuaRollover, RolloverEnableTextBackgroundColor,
                    "nil RolloverEnableTextBackgroundColor(rollover,bEnable)",
                    "Use the background color of the rollover if bEnable is true, else use the default color.");
LUA_SCRIPT_FUNCTION(LuaRollover, RolloverEnableTextColor, "nil RolloverEnableTextColor(rollover,bEnable)",
                    "Use the text color of the rollover if bEnable is true, else use the default color.");
LUA_SCRIPT_FUNCTION(LuaRollover, RolloverGetText, "string RolloverGetText(rollover)",
                    "Get text string that should be displayed on rollover of rollover.");

namespace {

// The look switch the three Enable functions share: with enable, the rollover key of the agent's
// runtime set; without, the normal key of its scene set (parents searched both ways). A value
// found is written under the normal key of the runtime set; none found changes nothing.
template <class T>
int SwitchLook(lua_State *L, const LuaFunctionRegObject &function, const char *rolloverKey, const char *normalKey) {
    LuaCallFrame frame(L, function);
    if (!frame.Expect(2))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    PropertySet *runtime = agent ? agent->GetProps().GetObject() : nullptr;
    if (!runtime)
        return frame.Return(0);
    Handle<PropertySet> sceneProps;
    PropertySet *source = runtime;
    if (!enable) {
        sceneProps = agent->GetSceneProperties();
        source = sceneProps.GetObject();
    }
    T value{};
    if (source && source->GetKeyValue(enable ? rolloverKey : normalKey, value, true))
        runtime->SetKeyValue(normalKey, value);
    return frame.Return(0);
}

int SetCallback(lua_State *L, const LuaFunctionRegObject &function, void (*set)(const String &)) {
    LuaCallFrame frame(L, function);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    set(name);
    return frame.Return(0);
}

} // namespace

static int luaRolloverSetRolledOnCallback(lua_State *L) {
    return SetCallback(L, sRolloverSetRolledOnCallbackReg, &RenderDevice::SetRolledOnCallback);
}

static int luaRolloverSetRolledOffCallback(lua_State *L) {
    return SetCallback(L, sRolloverSetRolledOffCallbackReg, &RenderDevice::SetRolledOffCallback);
}

static int luaRolloverEnableRolloverMesh(lua_State *L) {
    return SwitchLook<Handle<D3DMesh>>(L, sRolloverEnableRolloverMeshReg, "Rollover Mesh", "D3D Mesh");
}

static int luaRolloverEnableTextBackgroundColor(lua_State *L) {
    return SwitchLook<Color>(L, sRolloverEnableTextBackgroundColorReg, "Rollover Text Background Color",
                             "Text Background Color");
}

static int luaRolloverEnableTextColor(lua_State *L) {
    return SwitchLook<Color>(L, sRolloverEnableTextColorReg, "Rollover Text Color", "Text Color");
}

static int luaRolloverGetText(lua_State *L) {
    LuaCallFrame frame(L, sRolloverGetTextReg);
    if (!frame.Expect(1))
        return 0;
    Agent *agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    String text;
    if (props && props->GetKeyValue("Rollover Text", text, true))
        lua_pushlstring(L, text.c_str(), text.size());
    else
        lua_pushnil(L);
    return frame.Return(1);
}
