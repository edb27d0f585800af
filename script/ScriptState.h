#pragma once
// The engine's one Lua state as every part of the script binding reaches it: the state itself (null
// while closed), the generation it was made in, its global functions by name, its full collection,
// and where in the scripts the running native function was called from. Game thread only.
#include <cstdint>

#include "core/String.h"

struct lua_State;

class ScriptState {
public:
    static lua_State *Get() { return spState; }
    // Makes the state the engine's (null: none). Every change is a new generation: a registry
    // reference of another generation names nothing.
    static void Set(lua_State *L);
    static uint32_t Generation() { return sGeneration; }

    // True when the state exists and the global of that name is a Lua function; the stack is left as it was.
    static bool FunctionExists(const String &name);
    // Pushes the global of that name and stores its stack index; false, after an error line on
    // "ScriptError", when it is no function.
    static bool PushFunction(lua_State *L, const String &name, int &index);
    static void CollectGarbage();
    // "%s:%d" of the Lua function calling the running native function, else "Console".
    static String CallerLocation(lua_State *L);

private:
    static lua_State *spState;
    static uint32_t sGeneration;
};
