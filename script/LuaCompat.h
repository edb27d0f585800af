#pragma once
// The one place where Lua 5.1 stands in for the 5.0 the engine was written against: the state over
// the tracking allocator, the library set without its process and native-code entries, file loading
// routed to the engine's script loader, running a file with its error handed to "_ALERT", globals
// set on the table of globals, and the full collection.
#include <lua.hpp>

class LuaCompat {
public:
    // A new state whose memory goes through the tracking allocator under the scripts' memory limit
    // (ScriptMemory); null when it cannot be made.
    static lua_State *NewState();
    // Base (with coroutines), table, io and os, string, math, debug and package, in that order, with
    // io.popen, os.execute, os.tmpname, package.loadlib and the native-module loaders removed, the
    // sandbox of ScriptSandbox applied (of debug only traceback and getinfo by default), and
    // os.exit the engine's quit with the run's status, ending the calling script at once; dofile,
    // loadfile and require read scripts through the engine's script loader. The string library's
    // pattern functions are the engine's (LuaPatternMatch), and string.rep is bounded by the limit.
    static void OpenLibraries(lua_State *L);
    // The status a script's os.exit gave the run (none or true: 0, false: 1, a number its whole
    // part's low eight bits, 1 where those are 0 for a code that is not), or -1 when no script
    // asked; ForgetExitStatus starts a run with none.
    static int ExitStatus();
    static void ForgetExitStatus();
    // The global of that name becomes the C function.
    static void RegisterGlobal(lua_State *L, const char *name, lua_CFunction function);
    // Pushes the global of that name, read raw: no script code runs for a missing one.
    static void GetGlobal(lua_State *L, const char *name);
    // Loads the file through the engine's loader and runs its main chunk under lua_pcall; a load or
    // run error is handed to "_ALERT", and one raised with a value that is no text is also named on
    // the script log with where it was raised. True when it ran without error.
    static bool DoFile(lua_State *L, const char *name);
    // Hands an error text to the global "_ALERT" (on "ScriptError" when it is no function).
    static void Alert(lua_State *L, const char *message);
    static void CollectGarbage(lua_State *L);
    // The size in bytes of the full userdata at the index.
    static size_t UserDataSize(lua_State *L, int index) { return lua_objlen(L, index); }
    // The status of a file that could not be read.
    static constexpr int kStatusFileError = LUA_ERRFILE;
};
