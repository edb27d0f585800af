#include "script/LuaCompat.h"

#include <atomic>
#include <cmath>

#include "Shared/WindowsCompat/WinMessages.h"
#include "core/ConsoleBase.h"
#include "script/LuaPatternMatch.h"
#include "script/LuaTableFunctions.h"
#include "script/ScriptErrorReport.h"
#include "script/ScriptFileAccess.h"
#include "script/ScriptGuard.h"
#include "script/ScriptLoader.h"
#include "script/ScriptMemory.h"
#include "script/ScriptSandbox.h"

namespace {

int Panic(lua_State *L) {
    if (ConsoleBase *console = ConsoleFor("ScriptError")) {
        const char *message = lua_tostring(L, -1);
        *console << "Unprotected Lua error: " << (message ? message : "(no message)") << "\n";
    }
    return 0;
}

// The functions below follow Lua's own library functions: they raise Lua errors where those do,
// and hold no C++ objects while they can.

// loadfile(name): the chunk, or nil and the error text.
int LoadFile(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    if (ScriptLoader::LoadFile(L, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// dofile(name): runs the file and returns what its main chunk returns; errors propagate.
int DoFileFunction(lua_State *L) {
    const char *name = luaL_checkstring(L, 1);
    const int base = lua_gettop(L);
    if (ScriptLoader::LoadFile(L, name) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// The loader require uses after the preloaded modules: the module name as a file name, then with
// ".lua" appended, read through the engine's loader.
int LoadModule(lua_State *L) {
    const char *module = luaL_checkstring(L, 1);
    static const char *const kPatterns[] = {"%s", "%s.lua"};
    lua_pushliteral(L, "");
    for (const char *pattern : kPatterns) {
        const char *file = lua_pushfstring(L, pattern, module);
        const int status = ScriptLoader::LoadFile(L, file);
        if (status == 0)
            return 1;
        if (status != LuaCompat::kStatusFileError)
            return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", module, file, lua_tostring(L, -1));
        lua_pop(L, 1);
        lua_pushfstring(L, "\n\tno file '%s'", file);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    return 1;
}

// The text a refused precompiled chunk is reported with.
void PushPrecompiledRefusal(lua_State *L, const char *chunkName) {
    const bool fileName = chunkName && (chunkName[0] == '@' || chunkName[0] == '=');
    lua_pushfstring(L, "%s: precompiled chunks are not loaded", fileName ? chunkName + 1 : chunkName);
}

// loadstring(text [, chunkname]): the chunk, or nil and the error text. A precompiled chunk is
// refused as files are: Lua 5.1 byte code is not checked when it is loaded.
int LoadStringFunction(lua_State *L) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    const char *chunkName = luaL_optstring(L, 2, text);
    const bool precompiled = length > 0 && text[0] == LUA_SIGNATURE[0];
    const int status = precompiled ? LUA_ERRSYNTAX : luaL_loadbuffer(L, text, length, chunkName);
    if (status == 0)
        return 1;
    lua_pushnil(L);
    if (precompiled)
        PushPrecompiledRefusal(L, lua_isnoneornil(L, 2) ? "=loadstring" : chunkName);
    else
        lua_insert(L, -2);
    return 2;
}

// The pieces of load's reader function (at stack index 1, the current piece kept at index 3); a
// first piece that starts a precompiled chunk ends the reading.
struct PieceReader {
    bool first = true;
    bool precompiled = false;
};

const char *ReadPiece(lua_State *L, void *data, size_t *size) {
    auto *reader = static_cast<PieceReader *>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    const char *piece = lua_tolstring(L, 3, size);
    if (reader->first && *size > 0) {
        reader->first = false;
        if (piece[0] == LUA_SIGNATURE[0]) {
            reader->precompiled = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

// load(reader [, chunkname]): as Lua's own, but a precompiled chunk is refused.
int LoadFunction(lua_State *L) {
    const char *chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    PieceReader reader;
    const int status = lua_load(L, &ReadPiece, &reader, chunkName);
    if (status == 0 && !reader.precompiled)
        return 1;
    lua_pushnil(L);
    if (reader.precompiled)
        PushPrecompiledRefusal(L, chunkName);
    else
        lua_insert(L, -2);
    return 2;
}

// The status a script's os.exit asked for; -1: none.
std::atomic<int> gExitStatus{-1};

// The run's status for os.exit's number: its whole part's low eight bits, as the process's status
// keeps them, except that a code other than 0 never reads as 0 (-1: 255; 256, 2^32, 0.5: 1).
int ExitStatusOf(lua_Number code) {
    if (code == 0)
        return 0;
    if (!std::isfinite(code))
        return 1;
    lua_Number low = std::fmod(std::trunc(code), 256);
    if (low < 0)
        low += 256;
    const int status = static_cast<int>(low);
    return status != 0 ? status : 1;
}

// os.exit([code]): the engine quits with the code as the run's status, and the script ends here.
// The code is a number (as Lua's own takes it: a numeric text too), true or none (0) or false (1);
// anything else is Lua's argument error.
int ExitFunction(lua_State *L) {
    int status = 0;
    if (lua_type(L, 1) == LUA_TBOOLEAN)
        status = lua_toboolean(L, 1) ? 0 : 1;
    else
        status = ExitStatusOf(luaL_optnumber(L, 1, 0));
    gExitStatus.store(status);
    Windows::PostQuitMessage(status);
    ScriptGuard::EndScript(L);
}

void RemoveField(lua_State *L, const char *table, const char *field) {
    LuaCompat::GetGlobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

// package.loaders keeps the preload searcher and gets the engine's loader; package.cpath is cleared.
void RouteRequire(lua_State *L) {
    LuaCompat::GetGlobal(L, LUA_LOADLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "loaders");
    lua_newtable(L);
    if (lua_istable(L, -2)) {
        lua_rawgeti(L, -2, 1);
        lua_rawseti(L, -2, 1);
    }
    lua_pushcfunction(L, &LoadModule);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 1);
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushstring(L, "?;?.lua");
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
}

} // namespace

lua_State *LuaCompat::NewState() {
    lua_State *L = lua_newstate(&ScriptMemory::Allocate, nullptr);
    if (L)
        lua_atpanic(L, &Panic);
    return L;
}

void LuaCompat::OpenLibraries(lua_State *L) {
    static const luaL_Reg kLibraries[] = {
        {"", luaopen_base},           {LUA_TABLIBNAME, luaopen_table}, {LUA_IOLIBNAME, luaopen_io},
        {LUA_OSLIBNAME, luaopen_os},  {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_DBLIBNAME, luaopen_debug}, {LUA_LOADLIBNAME, luaopen_package},
    };
    for (const luaL_Reg &library : kLibraries) {
        lua_pushcfunction(L, library.func);
        lua_pushstring(L, library.name);
        if (lua_pcall(L, 1, 0, 0) != 0) {
            Alert(L, lua_tostring(L, -1));
            lua_pop(L, 1);
        }
    }
    // Nothing a script is given reaches the process's memory or makes a finalizer.
    ScriptSandbox::Apply(L);
    // Scripts start no processes and end the game only through the engine.
    RemoveField(L, LUA_IOLIBNAME, "popen");
    RemoveField(L, LUA_OSLIBNAME, "execute");
    RemoveField(L, LUA_OSLIBNAME, "tmpname");
    RemoveField(L, LUA_LOADLIBNAME, "loadlib");
    LuaCompat::GetGlobal(L, LUA_OSLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &ExitFunction);
        lua_setfield(L, -2, "exit");
    }
    lua_pop(L, 1);
    // The pattern functions, table.sort and string.rep answer the script guard and the memory limit.
    LuaPatternMatch::OpenLibrary(L);
    LuaTableFunctions::OpenLibrary(L);
    ScriptMemory::OpenLibrary(L);
    // A game folder's scripts open, remove and rename only the game's files.
    ScriptFileAccess::Guard(L);
    RouteRequire(L);
    RegisterGlobal(L, "loadfile", &LoadFile);
    RegisterGlobal(L, "dofile", &DoFileFunction);
    RegisterGlobal(L, "loadstring", &LoadStringFunction);
    RegisterGlobal(L, "load", &LoadFunction);
    lua_settop(L, 0);
}

int LuaCompat::ExitStatus() {
    return gExitStatus.load();
}

void LuaCompat::ForgetExitStatus() {
    gExitStatus.store(-1);
}

void LuaCompat::GetGlobal(lua_State *L, const char *name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

void LuaCompat::RegisterGlobal(lua_State *L, const char *name, lua_CFunction function) {
    lua_pushstring(L, name);
    lua_pushcclosure(L, function, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
}

bool LuaCompat::DoFile(lua_State *L, const char *name) {
    const int base = lua_gettop(L);
    // The handler notes where an error whose value is no text was raised, for the line beside it.
    lua_pushcfunction(L, &ScriptErrorReport::NoteRaise);
    int status = ScriptLoader::LoadFile(L, name);
    if (status == 0) {
        ScriptMemory::Run run(L);
        status = lua_pcall(L, 0, LUA_MULTRET, base + 1);
    }
    // A memory error names no place: the limit's warning, written at the refusal, names it.
    if (status != 0) {
        Alert(L, lua_tostring(L, -1));
        if (status == LUA_ERRRUN && !ScriptGuard::IsQuitError(lua_tostring(L, -1)))
            ScriptErrorReport::WarnNoted(L, -1);
    }
    lua_settop(L, base);
    return status == 0;
}

void LuaCompat::Alert(lua_State *L, const char *message) {
    if (ScriptGuard::IsQuitError(message))
        return;
    if (!message)
        message = "(error object is not a string)";
    GetGlobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
        lua_pushstring(L, message);
        ScriptMemory::Run run(L);
        if (lua_pcall(L, 1, 0, 0) == 0)
            return;
        message = lua_tostring(L, -1);
    }
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << (message ? message : "(error object is not a string)") << "\n";
    lua_pop(L, 1);
}

void LuaCompat::CollectGarbage(lua_State *L) {
    if (L)
        lua_gc(L, LUA_GCCOLLECT, 0);
}
