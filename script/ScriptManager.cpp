#include "script/ScriptManager.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "meta/Blowfish.h"
#include "meta/FileInterface.h"
#include "resource/FileSysBase.h"
#include "script/LuaCompat.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"

lua_State *ScriptManager::spLuaState = nullptr;
uint32_t ScriptManager::sStateGeneration = 0;
std::list<LinkedList<LuaFunctionRegObject> *> ScriptManager::sCategoryLists;
String ScriptManager::sPendingScript;
String ScriptManager::sCurrentScriptName;
uint32_t ScriptManager::sFailedLoads = 0;

namespace {

constexpr const char *kPropertyMetaTable = "PropertySetMetaTable";

// The two coroutine functions through which script threads are made and resumed.
constexpr char kCoroutineFunctions[] = "function qvCreateCoroutine(func)\n"
                                       "  return coroutine.create(func)\n"
                                       "end\n"
                                       "function qvResumeCoroutine(func)\n"
                                       "  return coroutine.resume(func)\n"
                                       "end\n";

// Every string argument on its own line; other values are skipped.
int WriteStrings(lua_State *L, const char *channel) {
    ConsoleBase *console = ScriptManager::Console(channel);
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        if (lua_type(L, i) != LUA_TSTRING || !console)
            continue;
        size_t length = 0;
        const char *text = lua_tolstring(L, i, &length);
        console->write(text, static_cast<std::streamsize>(length));
        *console << "\n";
    }
    return 0;
}

// The whole file, deciphered when it is the enciphered twin; loaded names the file read. False,
// with errno set, when neither file opens (ENOENT) or the file passes what a script may be (EFBIG:
// 2 GB and more, which 32-bit positions cannot reach).
bool ReadScript(const char *name, std::vector<char> &bytes, String &loaded) {
    String twin(name);
    String::SetExtension(twin, "lenc");
    FileInterface *file = gpFileSys ? gpFileSys->OpenFile(twin, FileInterface::kModeRead) : nullptr;
    const bool enciphered = file != nullptr;
    loaded = enciphered ? twin : String(name);
    if (!file && gpFileSys)
        file = gpFileSys->OpenFile(String(name), FileInterface::kModeRead);
    if (!file) {
        errno = ENOENT;
        return false;
    }
    const int64_t size = file->GetSize();
    if (size > INT32_MAX) {
        file->Close();
        errno = EFBIG;
        return false;
    }
    file->Seek(0, FileInterface::kSeekBegin);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const int32_t got = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<int32_t>(size));
    file->Close();
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (enciphered) {
        Blowfish cipher;
        cipher.Initialize();
        const auto whole = static_cast<int32_t>(bytes.size() - bytes.size() % 8);
        cipher.Decrypt(bytes.data(), whole);
    }
    return true;
}

} // namespace

ConsoleBase *ScriptManager::Console(const char *channel) {
    return ConsoleFor(channel);
}

void ScriptManager::Initialize() {
    if (spLuaState)
        Shutdown();
    lua_State *L = LuaCompat::NewState();
    if (!L) {
        if (ConsoleBase *console = Console("ScriptError"))
            *console << "Unable to create the Lua state.\n";
        return;
    }
    spLuaState = L;
    ++sStateGeneration;
    LuaCompat::OpenLibraries(L);
    LuaCompat::RegisterGlobal(L, "_ALERT", &ScriptManager::LuaAlert);
    LuaCompat::RegisterGlobal(L, "print", &ScriptManager::LuaPrint);

    sCategoryLists.clear();
    for (LuaFunctionCategory::Walker walker : LuaFunctionCategory::Walkers())
        sCategoryLists.push_back(walker());

    if (LuaCompat::LoadBuffer(L, kCoroutineFunctions, sizeof(kCoroutineFunctions) - 1, "=ScriptManager") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0)
        LuaCompat::Alert(L, lua_tostring(L, -1));

    luaL_newmetatable(L, kPropertyMetaTable);
    lua_pushstring(L, "__index");
    lua_pushcclosure(L, &ScriptManager::PropertyIndex, 0);
    lua_rawset(L, -3);
    lua_pushstring(L, "__newindex");
    lua_pushcclosure(L, &ScriptManager::PropertyNewIndex, 0);
    lua_rawset(L, -3);
    lua_settop(L, 0);
}

void ScriptManager::Shutdown() {
    DestroyAllObjects();
    if (spLuaState) {
        lua_close(spLuaState);
        spLuaState = nullptr;
        ++sStateGeneration;
    }
    spCurrentThread = nullptr;
}

bool ScriptManager::DoLoad(const String &name) {
    Shutdown();
    Initialize();
    if (gpFileSys)
        if (FileSys_Directory *directory = gpFileSys->FindFileDirectory(name))
            gpFileSys->SetWorkingDirectory(directory);
    const bool loaded = spLuaState && LuaCompat::DoFile(spLuaState, name.c_str());
    spCurrentThread = nullptr;
    if (!loaded) {
        ++sFailedLoads;
        if (ConsoleBase *console = Console("ScriptOutput"))
            *console << "DoLoad" << ":\"" << name << "\" failed to load.\n";
        return false;
    }
    sCurrentScriptName = name;
    return true;
}

int ScriptManager::LoadScriptFile(lua_State *L, const char *name) {
    std::vector<char> bytes;
    String loaded;
    errno = 0;
    if (!ReadScript(name, bytes, loaded)) {
        // The search may leave an unrelated errno behind: a name it does not find is missing.
        int error = errno ? errno : EIO;
        if (!gpFileSys || !gpFileSys->FileExists(String(name)))
            error = ENOENT;
        lua_pushfstring(L, "cannot read %s: %s", loaded.c_str(), std::strerror(error));
        return LuaCompat::kStatusFileError;
    }
    // The chunk is named after the file read: the enciphered twin when it was that.
    const String chunkName = String("@") + loaded;
    return LuaCompat::LoadBuffer(L, bytes.data(), bytes.size(), chunkName.c_str());
}

void ScriptManager::WriteEncryptedScript(const String &name) {
    if (!gpFileSys)
        return;
    String twin(name);
    String::SetExtension(twin, "lenc");
    FileInterface *plain = gpFileSys->OpenFile(name, FileInterface::kModeRead);
    if (!plain)
        return;
    std::vector<char> bytes;
    if (plain->Seek(0, FileInterface::kSeekEnd)) {
        const int32_t size = plain->Tell();
        plain->Seek(0, FileInterface::kSeekBegin);
        bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
        const int32_t got = bytes.empty() ? 0 : plain->Read(bytes.data(), size);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    plain->Close();
    gpFileSys->CopyFile(name, twin);
    gpFileSys->SetFileAccess(twin, 1);
    Blowfish cipher;
    cipher.Initialize();
    cipher.Encrypt(bytes.data(), static_cast<int32_t>(bytes.size() - bytes.size() % 8));
    FileInterface *file = gpFileSys->OpenFile(twin, FileInterface::kModeWrite);
    if (!file) {
        ReportWindowsError();
        return;
    }
    file->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    file->Close();
    if (ConsoleBase *console = Console(nullptr))
        *console << "Create \"" << twin << "\"\n";
}

DCArray<String> ScriptManager::ExecuteCommand(const String &text) {
    DCArray<String> results;
    lua_State *L = spLuaState;
    if (!L)
        return results;
    const int base = lua_gettop(L);
    const String expression = String("return ") + text;
    if (LuaCompat::LoadBuffer(L, expression.data(), expression.size(), expression.c_str()) != 0) {
        lua_settop(L, base);
        LuaCompat::LoadBuffer(L, text.data(), text.size(), text.c_str());
    }
    if (lua_isfunction(L, -1)) {
        StartThread(L, base + 1);
        // Each value the chunk returned or yielded first, as tostring makes it.
        const int top = lua_gettop(L);
        for (int i = base + 1; i <= top; ++i) {
            LuaCompat::GetGlobal(L, "tostring");
            lua_pushvalue(L, i);
            if (lua_pcall(L, 1, 1, 0) != 0) {
                LuaCompat::Alert(L, lua_tostring(L, -1));
            } else if (const char *value = lua_tostring(L, -1)) {
                results.Push_Back(String(value));
            }
            lua_settop(L, top);
        }
    } else if (ConsoleBase *console = Console("ScriptError")) {
        *console << "Command \"" << text << "\" failed to compile.\n";
    }
    lua_settop(L, base);
    CollectGarbage();
    return results;
}

bool ScriptManager::FunctionExists(const String &name) {
    lua_State *L = spLuaState;
    if (!L)
        return false;
    LuaCompat::GetGlobal(L, name.c_str());
    const bool exists = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return exists;
}

bool ScriptManager::PushFunction(lua_State *L, const String &name, int &index) {
    LuaCompat::GetGlobal(L, name.c_str());
    index = lua_gettop(L);
    if (lua_isfunction(L, -1))
        return true;
    if (ConsoleBase *console = Console("ScriptError"))
        *console << "Function \"" << name << "\" does not exist.\n";
    return false;
}

void ScriptManager::CollectGarbage() { LuaCompat::CollectGarbage(spLuaState); }

int ScriptManager::LuaPrint(lua_State *L) { return WriteStrings(L, "ScriptOutput"); }

int ScriptManager::LuaAlert(lua_State *L) { return WriteStrings(L, "ScriptError"); }

void ScriptManager::SetFunctionTrace(const char *name, bool on) {
    if (!name)
        return;
    for (LinkedList<LuaFunctionRegObject> *category : sCategoryLists)
        for (LuaFunctionRegObject *function = category->mpHead; function; function = function->mpNext)
            if (function->mpName && std::strcmp(function->mpName, name) == 0)
                function->mbTrace = on;
}

String ScriptManager::GetCallerLocation(lua_State *L) {
    lua_Debug caller;
    if (!L || !lua_getstack(L, 1, &caller) || !lua_getinfo(L, "Snl", &caller))
        return String("Console");
    char line[16];
    std::snprintf(line, sizeof line, ":%d", caller.currentline);
    return String(caller.source ? caller.source : "?") + line;
}
