// The category "LuaFile": script functions over the engine's file system: completing names, testing,
// copying and deleting files inside the search directories, the home and working directories, and a
// file search by mask.
#include <lua.hpp>

#include "resource/FileSysBase.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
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

static int luaFileCopy(lua_State *L) {
    LuaCallFrame frame(L, sFileCopyReg);
    if (!frame.Expect(2))
        return 0;
    const String source = LuaArguments::ReadString(L, 1);
    const String target = LuaArguments::ReadString(L, 2);
    lua_settop(L, 0);
    // Both names are resource names inside the directory that holds the source.
    if (gpFileSys && LuaArguments::StaysInside(frame, source) && LuaArguments::StaysInside(frame, target))
        gpFileSys->CopyFile(source, target);
    return frame.Return(0);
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
