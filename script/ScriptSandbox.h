#pragma once
// What a game folder's scripts keep of Lua's libraries, beyond the process and native-code entries
// LuaCompat removes: nothing that reaches the process's memory or makes a finalizer. Of debug only
// traceback and getinfo (what error reports need), unless the author's setting gives the whole
// library; no newproxy; the file handles' shared metatable closed (__metatable), its methods in a
// table of their own. os.getenv answers only what a game needs of its player's environment.
#include <lua.hpp>

#include <string_view>

class ScriptSandbox {
public:
    // On a state whose libraries were just opened.
    static void Apply(lua_State *L);
    // Whether states made from now on get the whole debug library (default: no). It reaches every
    // value of the process's Lua state, the registry and metatables included: unsafe for games
    // from others, a setting for an author debugging their own.
    static void SetWholeDebugLibrary(bool whole);
    static bool WholeDebugLibrary();
    // QUORVANE_SCRIPT_DEBUG_LIBRARY=1 turns it on; anything else, or none, leaves it off.
    static void SetDebugLibraryFromEnvironment();
    // The environment variables os.getenv answers: the engine's own settings (QUORVANE_...), the
    // locale (LANG, LANGUAGE, LC_...), what a game needs to find its folders (HOME, XDG_DATA_HOME,
    // XDG_CACHE_HOME) and whether it is shown (DISPLAY, WAYLAND_DISPLAY: a game plays itself
    // headless). Any other name is nil to a script: the player's tokens and keys never reach a game.
    static bool ReadableVariable(std::string_view name);
};
