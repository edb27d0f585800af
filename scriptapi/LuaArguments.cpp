#include "scriptapi/LuaArguments.h"

#include <lua.hpp>

#include <cmath>

#include "script/ScriptObject.h"

float LuaArguments::ReadFloat(lua_State *L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

int32_t LuaArguments::ReadIndex(lua_State *L, int index) {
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
    lua_rawget(L, index > 0 ? index : index - 1);
    ScriptObject *object = ScriptObject::FromStack(L, -1);
    lua_pop(L, 1);
    return object;
}
