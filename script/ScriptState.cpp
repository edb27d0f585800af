/*
 * Holds the engine's one Lua state and a counter that moves at each change of it, looks up global
 * functions by name, and formats the place a native function was called from.
 */
#include "script/ScriptState.h"

#include <cstdio>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "script/LuaCompat.h"

lua_State *ScriptState::spState = nullptr;
uint32_t ScriptState::sGeneration = 0;

void ScriptState::Set(lua_State *L) {
    spState = L;
    ++sGeneration;
}

bool ScriptState::FunctionExists(const String &name) {
    lua_State *L = spState;
    if (!L)
        return false;
    LuaCompat::GetGlobal(L, name.c_str());
    const bool exists = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return exists;
}

bool ScriptState::PushFunction(lua_State *L, const String &name, int &index) {
    LuaCompat::GetGlobal(L, name.c_str());
    // On false the value that is no function still lies at this index, so the caller must restore
    // the stack top.
    index = lua_gettop(L);
    if (lua_isfunction(L, -1))
        return true;
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << "Function \"" << name << "\" does not exist.\n";
    return false;
}

void ScriptState::CollectGarbage() { LuaCompat::CollectGarbage(spState); }

String ScriptState::CallerLocation(lua_State *L) {
    lua_Debug caller;
    if (!L || !lua_getstack(L, 1, &caller) || !lua_getinfo(L, "Snl", &caller))
        return String("Console");
    // Room for the longest text: a colon, eleven characters of an int and the terminator make 13.
    char line[16];
    std::snprintf(line, sizeof line, ":%d", caller.currentline);
    return String(caller.source ? caller.source : "?") + line;
}
