#include "script/ScriptSandbox.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "script/LuaCompat.h"

namespace {

constinit bool gWholeDebugLibrary = false;

// What error reports need of the debug library.
bool KeptDebugFunction(const char *name) {
    return std::strcmp(name, "traceback") == 0 || std::strcmp(name, "getinfo") == 0;
}

void NarrowDebugLibrary(lua_State *L) {
    LuaCompat::GetGlobal(L, LUA_DBLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // The same table stays (package.loaded names it too); every other entry goes.
    const int library = lua_gettop(L);
    for (bool removed = true; removed;) {
        removed = false;
        lua_pushnil(L);
        while (lua_next(L, library) != 0) {
            lua_pop(L, 1);
            if (lua_type(L, -1) != LUA_TSTRING || !KeptDebugFunction(lua_tostring(L, -1))) {
                lua_pushnil(L);
                lua_rawset(L, library);
                removed = true;
                break;
            }
        }
    }
    lua_pop(L, 1);
}

// The io library's metatable of every file handle is its own __index in Lua 5.1, so that any
// file reached it (f.__index), and getmetatable(f) returned it: a script could give it a __gc
// or take the handles' closing away. The methods move to a table of their own, which no script
// reaches, and the metatable answers getmetatable with its name.
void CloseFileMetatable(lua_State *L) {
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_FILEHANDLE);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    const int metatable = lua_gettop(L);
    lua_newtable(L);
    const int methods = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, metatable) != 0) {
        size_t length = 0;
        const char *name = lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &length) : nullptr;
        if (name && !(length >= 2 && name[0] == '_' && name[1] == '_')) {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, methods);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pushliteral(L, "__index");
    lua_pushvalue(L, methods);
    lua_rawset(L, metatable);
    lua_pushliteral(L, "__metatable");
    lua_pushliteral(L, LUA_FILEHANDLE);
    lua_rawset(L, metatable);
    lua_settop(L, metatable - 1);
}

// os.getenv for what a game may know of its player's environment (see ReadableVariable); nil for
// anything else, as for a variable not set. A name is a string, as Lua's own asks.
int GetEnvironmentVariable(lua_State *L) {
    size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    const bool readable = std::strlen(name) == length && ScriptSandbox::ReadableVariable(std::string_view(name, length));
    const char *value = readable ? std::getenv(name) : nullptr;
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}

void NarrowGetEnv(lua_State *L) {
    LuaCompat::GetGlobal(L, LUA_OSLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &GetEnvironmentVariable);
        lua_setfield(L, -2, "getenv");
    }
    lua_pop(L, 1);
}

} // namespace

bool ScriptSandbox::ReadableVariable(std::string_view name) {
    for (const std::string_view prefix : {"QUORVANE_", "LC_"})
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            return true;
    for (const std::string_view exact :
         {"LANG", "LANGUAGE", "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY"})
        if (name == exact)
            return true;
    return false;
}

void ScriptSandbox::Apply(lua_State *L) {
    // newproxy makes userdata with a metatable of the script's: a finalizer, which Lua runs with
    // hooks off, out of the guard's reach.
    lua_pushliteral(L, "newproxy");
    lua_pushnil(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
    if (!gWholeDebugLibrary)
        NarrowDebugLibrary(L);
    CloseFileMetatable(L);
    NarrowGetEnv(L);
}

void ScriptSandbox::SetWholeDebugLibrary(bool whole) {
    gWholeDebugLibrary = whole;
}

bool ScriptSandbox::WholeDebugLibrary() {
    return gWholeDebugLibrary;
}

void ScriptSandbox::SetDebugLibraryFromEnvironment() {
    const char *text = std::getenv("QUORVANE_SCRIPT_DEBUG_LIBRARY");
    SetWholeDebugLibrary(text && std::strcmp(text, "1") == 0);
}
