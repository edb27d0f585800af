// The category "LuaGameLogic": script functions over the engine's runtime game-logic set: fetch
// it, exchange its parent (the current game-logic set), clear it, and a change callback that the
// engine never calls (scripts put key callbacks on the runtime set instead).
#include <lua.hpp>

#include "meta/MetaClassDescription_Typed.h"
#include "resource/PropertySet.h"
#include "script/GameLogic.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"

// Gives scripts four calls on the one property set behind GetGameLogicProps(). Each wrapper opens
// a LuaCallFrame, returns no results if Expect() fails, and otherwise does its work and leaves
// through frame.Return() with its result count. No state is kept here: the wrappers only pass
// handles between the Lua stack and the game-logic functions.
LUA_SCRIPT_FUNCTION(LuaGameLogic, GameLogicGet, "glPropSet GameLogicGet()",
                    "Gets the game logic property set");
LUA_SCRIPT_FUNCTION(LuaGameLogic, GameLogicSet, "nil GameLogicSet(glPropertySet)",
                    "Sets the game logic property set");
LUA_SCRIPT_FUNCTION(LuaGameLogic, GameLogicClear, "nil GameLogicClear()",
                    "Clears the game logic property set");
LUA_SCRIPT_FUNCTION(
    LuaGameLogic, GameLogicSetChangedCallback, "nil GameLogicSetChangedCallback(func)",
    "Sets the LUA function to be called back when the game logic changes.\nCallback must have the "
    "prototype function( param1 ), where param1\nwill take the name of the changed logic value");

static int luaGameLogicGet(lua_State *L) {
    LuaCallFrame frame(L, sGameLogicGetReg);
    if (!frame.Expect(0))
        return 0;
    // The handle itself is pushed, described by the meta class of Handle<PropertySet>; whether a
    // set stands behind it is not tested here.
    ScriptManager::PushValue(L, &GetGameLogicProps(),
                             MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription());
    return frame.Return(1);
}

static int luaGameLogicSet(lua_State *L) {
    LuaCallFrame frame(L, sGameLogicSetReg);
    if (!frame.Expect(1))
        return 0;
    // Must be read before lua_settop(L, 0), which drops the argument it comes from.
    const Handle<PropertySet> set = ScriptManager::GetResourceHandle<PropertySet>(L, 1);
    lua_settop(L, 0);
    SetGameLogicProps(set);
    return frame.Return(0);
}

static int luaGameLogicClear(lua_State *L) {
    LuaCallFrame frame(L, sGameLogicClearReg);
    if (!frame.Expect(0))
        return 0;
    ClearGameLogicProps();
    return frame.Return(0);
}

static int luaGameLogicSetChangedCallback(lua_State *L) {
    LuaCallFrame frame(L, sGameLogicSetChangedCallbackReg);
    if (!frame.Expect(1))
        return 0;
    // The argument is required by Expect(1) but dropped here unread: SetGameLogicChangedCallback()
    // takes no parameter, so the script's function goes no further.
    lua_settop(L, 0);
    SetGameLogicChangedCallback();
    return frame.Return(0);
}
