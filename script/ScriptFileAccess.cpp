#include "script/ScriptFileAccess.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PathCaseResolver.h"
#include "Shared/WindowsCompat/FileHandles.h"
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

// Why a path was refused; each kind has its own words.
enum class ScriptPathRefusal { kOutside, kNotAFile, kNul };

// The folders a script's file may lie in, as their texts give them and as the system has them
// (the working folder is given by the system, links in the folders' own paths resolved).
void AllowedFolders(std::vector<std::string> &folders) {
    const char *given[] = {GetResourcePath(), std::getenv("QUORVANE_USER_DIRECTORY"), GetUserDataPath(),
                           GetUserCachePath()};
    for (const char *folder : given) {
        // A relative folder ("." when there is no home) is no folder of the game's, and neither is
        // the root (the resource folder before one is set), which would allow everything.
        if (!folder || folder[0] != '/' || folder[1] == 0)
            continue;
        folders.emplace_back(folder);
        if (char *real = realpath(folder, nullptr)) {
            if (folders.back() != real)
                folders.emplace_back(real);
            std::free(real);
        }
    }
}

// The allowed folder the path names a file in, and the rest of the path beneath it; false when it
// names none. The rest may still lead out ("..", a link): the confined open decides that.
bool LocateScriptPath(const char *path, std::string &folder, std::string &relative) {
    std::string absolute;
    if (path[0] == '/') {
        absolute = path;
    } else {
        char *working = getcwd(nullptr, 0);
        if (!working)
            return false;
        absolute = std::string(working) + "/" + path;
        std::free(working);
    }
    std::vector<std::string> folders;
    AllowedFolders(folders);
    size_t best = 0;
    for (const std::string &candidate : folders) {
        std::string rest;
        if (candidate.size() > best && ConfinedOpen::Beneath(absolute, candidate, rest)) {
            best = candidate.size();
            folder = candidate;
            relative = rest.empty() ? std::string(".") : rest;
        }
    }
    return best > 0;
}

// One line a place (the function, the kind of refusal and the script line) a run, whatever the
// path: the first path is named; the run's end counts the repeats and the other paths. A repeat
// builds its place on the stack.
void WarnRefused(lua_State *L, const GuardedFunction &function, const char *path, ScriptPathRefusal why) {
    char where[LuaCallFrame::kCallerSize];
    const bool placed = LuaCallFrame::WriteCaller(L, where, sizeof where);
    char place[sizeof where + 64];
    std::snprintf(place, sizeof place, "file access\n%s.%s\n%d\n%s", function.table, function.field,
                  static_cast<int>(why), where);
    if (!gFileAccessLog.CountWarning(place, path))
        return;
    const char *reason =
        why == ScriptPathRefusal::kNotAFile ? "is not a regular file (a FIFO, a device or a socket)"
        : why == ScriptPathRefusal::kNul
            ? "holds a NUL byte"
            : "is outside the game's data folder, the user directory and the user's data and cache "
              "folders, or leads out of them by a link";
    gFileAccessLog.FirstWarning(place, "%s.%s%s%s%s: \"%s\" %s; refused", function.table, function.field,
                                placed ? " (" : "", where, placed ? ")" : "", path, reason);
}

// Answers as Lua's own function does for a file it cannot open: nil, "name: message" and the error
// number, or an argument error where Lua's own raises one. A refusal is "Permission denied".
int AnswerFailure(lua_State *L, const GuardedFunction &function, int argument, const char *named, int error) {
    const char *message = lua_pushfstring(L, "%s: %s", named, std::strerror(error));
    if (function.raisesOnFail)
        return luaL_argerror(L, argument, message);
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushinteger(L, error);
    return 3;
}

int RefuseScriptPath(lua_State *L, const GuardedFunction &function, int argument, const char *path,
                     ScriptPathRefusal why) {
    WarnRefused(L, function, path, why);
    // Lua's own names the first path in its message (a rename, the file it would have moved).
    return AnswerFailure(L, function, argument, function.raisesOnFail ? path : lua_tostring(L, 1), EACCES);
}

// What became of a file call, in plain values: Lua errors unwind by longjmp, which skips C++
// destructors, so every answer is raised from a frame that holds no object with one.
struct FileCallOutcome {
    int error = 0; // errno; 0 when done
    bool refused = false;
    ScriptPathRefusal why = ScriptPathRefusal::kOutside;
    int argument = 1; // the path the answer names
};

FileCallOutcome FromConfined(const ConfinedOpen::Result &result, int argument) {
    FileCallOutcome outcome;
    outcome.error = result.Opened() ? 0 : result.error;
    outcome.refused = result.Refused();
    outcome.why = result.outcome == ConfinedOpen::Outcome::kNotAFile ? ScriptPathRefusal::kNotAFile
                                                                     : ScriptPathRefusal::kOutside;
    outcome.argument = argument;
    return outcome;
}

FileCallOutcome RefusedAs(ScriptPathRefusal why, int argument) {
    FileCallOutcome outcome;
    outcome.error = EACCES;
    outcome.refused = true;
    outcome.why = why;
    outcome.argument = argument;
    return outcome;
}

// The answer for a call that did not succeed, as Lua's own gives it.
int AnswerFileCall(lua_State *L, const GuardedFunction &function, const FileCallOutcome &outcome) {
    const char *path = lua_tostring(L, outcome.argument);
    if (outcome.refused)
        return RefuseScriptPath(L, function, outcome.argument, path, outcome.why);
    return AnswerFailure(L, function, outcome.argument, function.raisesOnFail ? path : lua_tostring(L, 1),
                         outcome.error);
}

// The path argument as text; null when it holds a NUL byte, which would end it early for the system.
const char *PathArgument(lua_State *L, int argument) {
    size_t length = 0;
    const char *path = luaL_checklstring(L, argument, &length);
    return std::strlen(path) == length ? path : nullptr;
}

// open(2) flags for a stdio mode ("r", "w", "a", each with "+" and "b" after it); false for any
// other, which fopen refuses with EINVAL.
bool ModeFlags(const char *mode, int &flags, const char *&stdioMode) {
    static const char *const kModes[] = {"r", "r+", "w", "w+", "a", "a+"};
    static constexpr int kFlags[] = {O_RDONLY,
                                     O_RDWR,
                                     O_WRONLY | O_CREAT | O_TRUNC,
                                     O_RDWR | O_CREAT | O_TRUNC,
                                     O_WRONLY | O_CREAT | O_APPEND,
                                     O_RDWR | O_CREAT | O_APPEND};
    int kind;
    switch (mode[0]) {
    case 'r':
        kind = 0;
        break;
    case 'w':
        kind = 2;
        break;
    case 'a':
        kind = 4;
        break;
    default:
        return false;
    }
    bool plus = false;
    for (const char *c = mode + 1; *c; ++c) {
        if (*c == '+' && !plus)
            plus = true;
        else if (*c != 'b')
            return false;
    }
    flags = kFlags[kind + plus];
    stdioMode = kModes[kind + plus];
    return true;
}

// Opens the path confined beneath the allowed folder it lies in, into the FILE* slot.
FileCallOutcome OpenInto(FILE **handle, const char *path, int argument, int flags, const char *stdioMode) {
    std::string folder, relative;
    if (!LocateScriptPath(path, folder, relative))
        return RefusedAs(ScriptPathRefusal::kOutside, argument);
    const ConfinedOpen::Result result = ConfinedOpen::OpenResolvingCase(folder, relative, flags, 0666);
    FileCallOutcome outcome = FromConfined(result, argument);
    if (!result.Opened())
        return outcome;
    *handle = ConfinedOpen::Stream(result, stdioMode);
    if (!*handle)
        outcome.error = errno;
    return outcome;
}

// Pushes a Lua file handle for the path made as the io library makes its own (a FILE* userdata with
// the library's metatable; its environment, which holds the handle's closing function, is the
// running function's, the library's) and answers 0; otherwise pushes the failure's answer and
// answers its count.
int PushHandle(lua_State *L, const GuardedFunction &function, int argument, const char *mode) {
    const char *path = PathArgument(L, argument);
    if (!path)
        return AnswerFileCall(L, function, RefusedAs(ScriptPathRefusal::kNul, argument));
    int flags = 0;
    const char *stdioMode = nullptr;
    if (!ModeFlags(mode, flags, stdioMode)) {
        FileCallOutcome invalid;
        invalid.error = EINVAL;
        invalid.argument = argument;
        return AnswerFileCall(L, function, invalid);
    }
    FILE **handle = static_cast<FILE **>(lua_newuserdata(L, sizeof(FILE *)));
    *handle = nullptr; // closed until the file is there, as Lua's own
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    const FileCallOutcome outcome = OpenInto(handle, path, argument, flags, stdioMode);
    if (outcome.error == 0)
        return 0;
    lua_pop(L, 1);
    return AnswerFileCall(L, function, outcome);
}

int GuardedOpen(lua_State *L) {
    const char *mode = luaL_optstring(L, 2, "r");
    const int answers = PushHandle(L, kGuarded[kIoOpen], 1, mode);
    return answers ? answers : 1;
}

// The iterator of io.lines(name): the file's own lines, and the file closed at their end, as Lua's.
int LinesThenClose(lua_State *L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_call(L, 0, 1);
    if (!lua_isnil(L, -1))
        return 1;
    lua_getfield(L, lua_upvalueindex(2), "close");
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_call(L, 1, 0);
    return 0;
}

int GuardedLines(lua_State *L) {
    if (lua_isnoneornil(L, 1))
        return gOriginal[kIoLines](L); // the default input's lines
    const int answers = PushHandle(L, kGuarded[kIoLines], 1, "r");
    if (answers)
        return answers;
    const int file = lua_gettop(L);
    lua_getfield(L, file, "lines");
    lua_pushvalue(L, file);
    lua_call(L, 1, 1);
    lua_pushvalue(L, file);
    lua_pushcclosure(L, &LinesThenClose, 2);
    return 1;
}

// io.input and io.output: a name is opened here, and Lua's own makes the handle the default file.
template <GuardedSlot kSlot> int GuardedDefaultFile(lua_State *L) {
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        const int answers = PushHandle(L, kGuarded[kSlot], 1, kSlot == kIoInput ? "r" : "w");
        if (answers)
            return answers;
        lua_replace(L, 1);
        lua_settop(L, 1);
    }
    // Lua's own runs in this function's frame, whose environment is the library's (it keeps the
    // default files there).
    return gOriginal[kSlot](L);
}

// The folder that holds the path's last component, confined, for a removal or a rename (its
// descriptor in folder, the component in leaf, of at most NAME_MAX bytes).
FileCallOutcome OpenParentOf(const char *path, int argument, int &folderDescriptor, char *leaf,
                             size_t leafSize) {
    folderDescriptor = -1;
    if (!path)
        return RefusedAs(ScriptPathRefusal::kNul, argument);
    std::string folder, relative;
    if (!LocateScriptPath(path, folder, relative))
        return RefusedAs(ScriptPathRefusal::kOutside, argument);
    std::string resolved;
    if (!ConfinedOpen::Beneath(PathCaseResolver::Instance().Resolve(folder + "/" + relative), folder,
                               resolved))
        resolved = relative;
    FileCallOutcome outcome;
    outcome.argument = argument;
    const int root = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        outcome.error = errno;
        return outcome;
    }
    std::string name;
    const ConfinedOpen::Result parent = ConfinedOpen::OpenParent(root, resolved.c_str(), name);
    close(root);
    outcome = FromConfined(parent, argument);
    if (parent.Opened() && name.size() >= leafSize) {
        close(parent.descriptor);
        outcome.error = ENAMETOOLONG;
        return outcome;
    }
    if (parent.Opened()) {
        std::memcpy(leaf, name.c_str(), name.size() + 1);
        folderDescriptor = parent.descriptor;
    }
    return outcome;
}

int AnswerDone(lua_State *L) {
    lua_pushboolean(L, 1);
    return 1;
}

int GuardedRemove(lua_State *L) {
    const GuardedFunction &function = kGuarded[kOsRemove];
    const char *path = PathArgument(L, 1);
    char leaf[NAME_MAX + 1];
    int folder;
    FileCallOutcome outcome = OpenParentOf(path, 1, folder, leaf, sizeof(leaf));
    if (folder < 0)
        return AnswerFileCall(L, function, outcome);
    // As remove(3): a file, else an empty folder. A link is removed itself, never what it names.
    bool removed = unlinkat(folder, leaf, 0) == 0;
    if (!removed && errno == EISDIR)
        removed = unlinkat(folder, leaf, AT_REMOVEDIR) == 0;
    outcome.error = removed ? 0 : errno;
    close(folder);
    if (!removed)
        return AnswerFileCall(L, function, outcome);
    Windows::NoteFilesChanged();
    return AnswerDone(L);
}

int GuardedRename(lua_State *L) {
    const GuardedFunction &function = kGuarded[kOsRename];
    const char *fromPath = PathArgument(L, 1);
    const char *toPath = PathArgument(L, 2);
    char fromLeaf[NAME_MAX + 1], toLeaf[NAME_MAX + 1];
    int from, to = -1;
    FileCallOutcome outcome = OpenParentOf(fromPath, 1, from, fromLeaf, sizeof(fromLeaf));
    if (from >= 0)
        outcome = OpenParentOf(toPath, 2, to, toLeaf, sizeof(toLeaf));
    if (from >= 0 && to >= 0) {
        outcome.error = renameat(from, fromLeaf, to, toLeaf) == 0 ? 0 : errno;
        outcome.argument = 1;
    }
    if (from >= 0)
        close(from);
    if (to >= 0)
        close(to);
    if (outcome.error)
        return AnswerFileCall(L, function, outcome);
    Windows::NoteFilesChanged();
    return AnswerDone(L);
}

constexpr lua_CFunction kGuardedFunctions[kGuardedCount] = {
    &GuardedOpen,   &GuardedLines,  &GuardedDefaultFile<kIoInput>, &GuardedDefaultFile<kIoOutput>,
    &GuardedRemove, &GuardedRename,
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
