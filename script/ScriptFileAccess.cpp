#include "script/ScriptFileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "script/LuaCallFrame.h"

namespace {

// The script author's diagnostics, beside the console.
constinit LogChannel gFileAccessLog("code", "Script", LogChannel::kWarning);

// The guarded functions: where each lives, which of its arguments are paths, and how Lua's own
// answers a file it cannot open (nil and a message, or an argument error).
enum GuardedSlot { kIoOpen, kIoLines, kIoInput, kIoOutput, kOsRemove, kOsRename, kGuardedCount };

struct GuardedFunction {
    const char *table;
    const char *field;
    int paths;          // the leading arguments that are paths
    bool raisesOnFail;  // Lua's own raises an argument error for a file it cannot open
    bool optionalPath;  // no argument, or nil, is no path (the default file)
};

constexpr GuardedFunction kGuarded[kGuardedCount] = {
    {LUA_IOLIBNAME, "open", 1, false, false},  {LUA_IOLIBNAME, "lines", 1, true, true},
    {LUA_IOLIBNAME, "input", 1, true, true},   {LUA_IOLIBNAME, "output", 1, true, true},
    {LUA_OSLIBNAME, "remove", 1, false, false}, {LUA_OSLIBNAME, "rename", 2, false, false},
};

// Lua's own functions, kept only here: the same C functions in every state.
lua_CFunction gOriginal[kGuardedCount] = {};

namespace fs = std::filesystem;

fs::path ResolvedScriptPath(const char *path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        return {};
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? fs::path() : resolved;
}

// Whether the resolved path is the folder or lies inside it, component by component.
bool LiesWithin(const fs::path &path, const char *folder) {
    if (!folder || !*folder)
        return false;
    const fs::path root = ResolvedScriptPath(folder);
    if (root.empty())
        return false;
    auto at = path.begin();
    for (const fs::path &part : root) {
        if (part.empty())
            break; // a trailing separator
        if (at == path.end() || *at != part)
            return false;
        ++at;
    }
    return true;
}

// One line a place (the function and the script line) a run, whatever the path.
void WarnRefused(lua_State *L, const GuardedFunction &function, const char *path) {
    // The first path is named; the run's end counts the repeats and the other paths. A repeat
    // builds its place on the stack.
    char where[LuaCallFrame::kCallerSize];
    const bool placed = LuaCallFrame::WriteCaller(L, where, sizeof where);
    char place[sizeof where + 64];
    std::snprintf(place, sizeof place, "file access\n%s.%s\n%s", function.table, function.field, where);
    if (!gFileAccessLog.CountWarning(place, path))
        return;
    gFileAccessLog.FirstWarning(place,
                                "%s.%s%s%s%s: \"%s\" is outside the game's data folder, the user directory and the "
                                "user's data and cache folders; refused",
                                function.table, function.field, placed ? " (" : "", where, placed ? ")" : "", path);
}

// Answers as Lua's own function does for a file it cannot open, for the refused path.
int RefuseScriptPath(lua_State *L, const GuardedFunction &function, int argument, const char *path) {
    WarnRefused(L, function, path);
    // Lua's own names the first path in its message (a rename, the file it would have moved).
    const char *named = function.raisesOnFail ? path : lua_tostring(L, 1);
    const char *message = lua_pushfstring(L, "%s: %s", named, std::strerror(EACCES));
    if (function.raisesOnFail)
        return luaL_argerror(L, argument, message);
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushinteger(L, EACCES);
    return 3;
}

template <GuardedSlot kSlot> int Guarded(lua_State *L) {
    const GuardedFunction &function = kGuarded[kSlot];
    for (int argument = 1; argument <= function.paths; ++argument) {
        const int type = lua_type(L, argument);
        if (type != LUA_TSTRING && type != LUA_TNUMBER)
            continue; // no path (the default file), or what Lua's own refuses by itself
        const char *path = lua_tostring(L, argument);
        if (!ScriptFileAccess::Allows(path))
            return RefuseScriptPath(L, function, argument, path);
    }
    // Lua's own runs in this function's frame, whose environment is the library's (the io
    // functions find their files' closing function there).
    return gOriginal[kSlot](L);
}

constexpr lua_CFunction kGuardedFunctions[kGuardedCount] = {
    &Guarded<kIoOpen>, &Guarded<kIoLines>, &Guarded<kIoInput>, &Guarded<kIoOutput>,
    &Guarded<kOsRemove>, &Guarded<kOsRename>,
};

} // namespace

void ScriptFileAccess::Guard(lua_State *L) {
    for (int slot = 0; slot < kGuardedCount; ++slot) {
        const GuardedFunction &function = kGuarded[slot];
        lua_getfield(L, LUA_GLOBALSINDEX, function.table);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_getfield(L, -1, function.field);
        const lua_CFunction own = lua_tocfunction(L, -1);
        if (!own || own == kGuardedFunctions[slot]) {
            lua_pop(L, 2);
            continue;
        }
        gOriginal[slot] = own;
        lua_pushcfunction(L, kGuardedFunctions[slot]);
        lua_getfenv(L, -2);
        lua_setfenv(L, -2);
        lua_setfield(L, -3, function.field);
        lua_pop(L, 2);
    }
}

bool ScriptFileAccess::Allows(const char *path) {
    if (!path)
        return false;
    const fs::path resolved = ResolvedScriptPath(path);
    if (resolved.empty())
        return false;
    return LiesWithin(resolved, GetResourcePath()) || LiesWithin(resolved, std::getenv("QUORVANE_USER_DIRECTORY")) ||
           LiesWithin(resolved, GetUserDataPath()) || LiesWithin(resolved, GetUserCachePath());
}
