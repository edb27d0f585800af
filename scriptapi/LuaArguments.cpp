/*
 * Helpers that turn raw Lua stack slots into values for the native script functions, and that
 * check what a script wants to name or store. The readers answer bad input with a neutral result
 * (-1, null or empty text) and leave the stack height as they found it. The two key functions form
 * a pair around a store: MayHoldInKey is asked before it and HoldInKey records the bytes after it.
 */
#include "scriptapi/LuaArguments.h"

#include <lua.hpp>

#include <cmath>

#include "Shared/Elements/ConfinedOpen.h"
#include "core/ConsoleBase.h"
#include "resource/PropertySet.h"
#include "resource/SaveGame.h"
#include "script/LuaCallFrame.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObject.h"

int32_t LuaArguments::ReadIndex(lua_State *L, int index) {
    // Truncation comes before the range test, so 2.9 gives 2 and -0.5 gives 0. NaN fails both
    // comparisons and so takes the -1 path.
    const float value = std::trunc(ReadFloat(L, index));
    // Converting a float outside the integer range is undefined: such values are no position.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return -1;
    return static_cast<int32_t>(value);
}

ScriptObject *LuaArguments::FindScriptObject(lua_State *L, int index) {
    if (lua_type(L, index) != LUA_TTABLE)
        return nullptr;
    lua_pushstring(L, "__ScriptObject");
    // The pushed key moves relative slots down by one: a table at -1 is now at -2, while a
    // positive index still fits. The raw get runs no metamethods.
    lua_rawget(L, index > 0 ? index : index - 1);
    ScriptObject *object = ScriptObject::FromStack(L, -1);
    lua_pop(L, 1);
    return object;
}

String LuaArguments::ReadString(lua_State *L, int index) {
    size_t length = 0;
    const char *text = lua_isstring(L, index) ? lua_tolstring(L, index, &length) : nullptr;
    return text ? String(text, length) : String();
}

bool LuaArguments::StaysInside(LuaCallFrame &frame, const String &name) {
    if (SaveGame::IsSafeName(name) || ConfinedOpen::UnconfinedForTests())
        return true;
    if (ConsoleBase *console = frame.Error())
        *console << "File name \"" << name << "\" is outside the game's folders!\n";
    return false;
}

bool LuaArguments::MayHoldInKey(lua_State *L, PropertySet *set, const char *key, size_t bytes) {
    const PropertySet::KeyInfo *own = set->GetKeyInfo(key, false, false);
    const size_t held = own ? own->HeldForScriptsBytes() : 0;
    // Testing bytes <= held first keeps the unsigned subtraction from wrapping. With 40 held and
    // 100 wanted, the limit is asked for 60.
    return bytes <= held || ScriptMemory::MayHold(L, bytes - held);
}

void LuaArguments::HoldInKey(PropertySet *set, const char *key, size_t bytes) {
    if (PropertySet::KeyInfo *own = set->GetKeyInfo(key, false, false))
        own->HoldForScripts(bytes);
}
