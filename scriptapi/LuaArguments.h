#pragma once
// Argument readers the native script functions share beyond the script manager's own: numbers read
// as single-precision floats and truncated to integers, and script objects looked up quietly.
#include <cstdint>

struct lua_State;
class ScriptObject;

class LuaArguments {
public:
    // Lua's number conversion as a float (a numeric string counts, anything else is 0).
    static float ReadFloat(lua_State *L, int index);
    // The float truncated toward zero; -1 for NaN and values no 32-bit integer holds, which no
    // position matches.
    static int32_t ReadIndex(lua_State *L, int index);
    // The script object a table at that position holds, without a message when it holds none.
    static ScriptObject *FindScriptObject(lua_State *L, int index);
};
