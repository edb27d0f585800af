// The category "LuaFile": script functions over the engine's file system: completing names, testing,
// copying and deleting files inside the search directories, the home and working directories, and a
// file search by mask.
#include <lua.hpp>

#include "resource/FileSysBase.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptGuard.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(
    LuaFile, FileCopy, "nil FileCopy(srcName,dstName)",
    "Copies file source to file destination.  Files should just be resource names without paths");
LUA_SCRIPT_FUNCTION(LuaFile, FileStripExtention, "string FileStripExtention(filename)", "");
LUA_SCRIPT_FUNCTION(LuaFile, FileGetFileName, "string FileGetFileName(pathAndFilename)", "");
LUA_SCRIPT_FUNCTION(LuaFile, FileGetWorkingDirectory, "string FileGetWorkingDirectory()",
                    "Get the current working directory.");
LUA_SCRIPT_FUNCTION(LuaFile, FileGetHomeDirectory, "string FileGetHomeDirectory()",
                    "Get the home directory.");
LUA_SCRIPT_FUNCTION(LuaFile, FileDelete, "nil FileDelete(file)", "");
LUA_SCRIPT_FUNCTION(LuaFile, FileExists, "boolean FileExists(file)", "Does this file exist?");
LUA_SCRIPT_FUNCTION(LuaFile, FileFindNext, "string FileFindNext(strMask)",
                    "Find next file.  Returns nil when done.");
LUA_SCRIPT_FUNCTION(LuaFile, FileFindFirst, "string FileFindFirst(strMask,strPath)",
                    "Find first file.  Returns nil when done.");
LUA_SCRIPT_FUNCTION(LuaFile, FileCompleteName, "string FileCompleteName(strfileName)",
                    "Add the complete path to a file name.");

namespace {

void PushFileText(lua_State *L, const String &text) {
    lua_pushlstring(L, text.data(), text.size());
}

// A search result: nil for the empty name that ends a search.
void PushFound(lua_State *L, const String &name) {
    if (name.empty())
        lua_pushnil(L);
    else
        PushFileText(L, name);
}

} // namespace

namespace {

// The script guard's look between two chunks of a copy: its park, its warning, and its unwinding
// of a quitting game, caught here so that the copy stops and cleans up before the script unwinds.
struct CopyGuard {
    lua_State *L;
    bool stopped = false;
};

int CheckGuard(lua_State *L) {
    ScriptGuard::Check(L);
    return 0;
}

bool CopyGoesOn(void *context) {
    auto *guard = static_cast<CopyGuard *>(context);
    lua_pushcfunction(guard->L, &CheckGuard);
    if (lua_pcall(guard->L, 0, 0, 0) == 0)
        return true;
    lua_pop(guard->L, 1);
    guard->stopped = true;
    return false;
}

// FileCopy's work, with its frame; true when the guard stopped the copy.
bool CopyForScript(lua_State *L, int &results) {
    LuaCallFrame frame(L, sFileCopyReg);
    CopyGuard guard{L};
    results = 0;
    if (!frame.Expect(2))
        return false;
    const String source = LuaArguments::ReadString(L, 1);
    const String target = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // Both names are resource names inside the directory that holds the source.
    if (gpFileSys && LuaArguments::StaysInside(frame, source) && LuaArguments::StaysInside(frame, target))
        gpFileSys->CopyFile(source, target, &CopyGoesOn, &guard);
    results = frame.Return(0);
    return guard.stopped;
}

} // namespace

static int luaFileCopy(lua_State *L) {
    int results = 0;
    // The guard's unwinding is raised again here, where no C++ object is alive to skip.
    if (CopyForScript(L, results))
        ScriptGuard::Check(L);
    return results;
}

static int luaFileStripExtention(lua_State *L) {
    LuaCallFrame frame(L, sFileStripExtentionReg);
    if (!frame.Expect(1))
        return 0;
    String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    String::RemoveExtension(name);
    PushFileText(L, name);
    return frame.Return(1);
}

static int luaFileGetFileName(lua_State *L) {
    LuaCallFrame frame(L, sFileGetFileNameReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    PushFileText(L, String::GetFileName(name));
    return frame.Return(1);
}

static int luaFileGetWorkingDirectory(lua_State *L) {
    LuaCallFrame frame(L, sFileGetWorkingDirectoryReg);
    if (!frame.Expect(0))
        return 0;
    PushFileText(L, gpFileSys ? gpFileSys->GetWorkingDirectory() : String());
    return frame.Return(1);
}

static int luaFileGetHomeDirectory(lua_State *L) {
    LuaCallFrame frame(L, sFileGetHomeDirectoryReg);
    if (!frame.Expect(0))
        return 0;
    PushFileText(L, gpFileSys ? gpFileSys->GetHomeDirectory() : String());
    return frame.Return(1);
}

static int luaFileDelete(lua_State *L) {
    LuaCallFrame frame(L, sFileDeleteReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    if (gpFileSys && LuaArguments::StaysInside(frame, name))
        gpFileSys->DeleteFile(name);
    return frame.Return(0);
}

static int luaFileExists(lua_State *L) {
    LuaCallFrame frame(L, sFileExistsReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, gpFileSys && gpFileSys->FileExists(name));
    return frame.Return(1);
}

static int luaFileFindNext(lua_State *L) {
    LuaCallFrame frame(L, sFileFindNextReg);
    if (!frame.Expect(1))
        return 0;
    const String mask = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    PushFound(L, gpFileSys ? gpFileSys->FindNextFile(mask) : String());
    return frame.Return(1);
}

static int luaFileFindFirst(lua_State *L) {
    LuaCallFrame frame(L, sFileFindFirstReg);
    if (!frame.Expect(2))
        return 0;
    const String mask = LuaArguments::ReadString(L, 1);
    String path = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    if (!gpFileSys) {
        lua_pushnil(L);
        return frame.Return(1);
    }
    gpFileSys->ResetWorkingDirectory();
    // Paths beginning with "." are relative to the home directory.
    if (!path.empty() && path.front() == '.') {
        const String home = gpFileSys->GetHomeDirectory();
        path = path.compare(0, 2, ".\\") == 0 ? home + path.substr(2) : home + path;
    }
    // A path that names no search directory leaves the search in the home directory.
    if (!path.empty() && !gpFileSys->ChangeDirectory(path))
        gpFileSys->ResetWorkingDirectory();
    PushFound(L, gpFileSys->FindFirstFile(mask));
    return frame.Return(1);
}

static int luaFileCompleteName(lua_State *L) {
    LuaCallFrame frame(L, sFileCompleteNameReg);
    if (!frame.Expect(1))
        return 0;
    String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    if (gpFileSys)
        gpFileSys->CompleteName(name);
    PushFileText(L, name);
    return frame.Return(1);
}
