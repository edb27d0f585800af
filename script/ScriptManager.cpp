/*
 * Owns the life of the one Lua state: builds it, runs a script file or command texts in it, and
 * tears it down. A change of script is only a name left pending; the next Update takes it, closes
 * the old state, runs the file in a fresh one and then moves the script threads on by the frame's
 * time. Nothing held in Lua outlives such a load. Command texts run in the current state and leave
 * its stack as they found it.
 */
#include "script/ScriptManager.h"

#include <cstring>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "resource/FileSysBase.h"
#include "script/LuaCompat.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptGuard.h"
#include "script/ScriptHooks.h"
#include "script/ScriptMemory.h"
#include "script/ScriptThreads.h"

std::list<LinkedList<LuaFunctionRegObject> *> ScriptManager::sCategoryLists;
// A single slot, empty for no request: a second name set before the next Update replaces the
// first.
String ScriptManager::sPendingScript;
// Changes only after a successful load, so after a failed one it still names the earlier script
// although that script's state is gone.
String ScriptManager::sCurrentScriptName;
uint32_t ScriptManager::sFailedLoads = 0;

namespace {

// The two coroutine helpers scripts know by name (the engine itself makes and resumes threads with
// the coroutine functions it kept, which no script can replace).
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
        // The exact type is tested because lua_isstring also accepts numbers: print("a", 5) writes
        // only "a".
        if (lua_type(L, i) != LUA_TSTRING || !console)
            continue;
        size_t length = 0;
        const char *text = lua_tolstring(L, i, &length);
        console->write(text, static_cast<std::streamsize>(length));
        *console << "\n";
    }
    return 0;
}

} // namespace

ConsoleBase *ScriptManager::Console(const char *channel) {
    return ConsoleFor(channel);
}

void ScriptManager::Initialize() {
    if (ScriptState::Get())
        Shutdown();
    lua_State *L = LuaCompat::NewState();
    if (!L) {
        if (ConsoleBase *console = Console("ScriptError"))
            *console << "Unable to create the Lua state.\n";
        return;
    }
    ScriptState::Set(L);
    LuaCompat::OpenLibraries(L);
    // Must come before any script runs, while the library's own coroutine functions are still in
    // place.
    ScriptThreads::KeepCoroutineFunctions(L);
    // Every script thread is made from this state and inherits the guard's hook.
    ScriptGuard::Install(L);
    LuaCompat::RegisterGlobal(L, "_ALERT", &ScriptManager::LuaAlert);
    LuaCompat::RegisterGlobal(L, "print", &ScriptManager::LuaPrint);

    // The lists outlive Shutdown, so without this a second Initialize would enter each category
    // twice.
    sCategoryLists.clear();
    for (LuaFunctionCategory::Walker walker : LuaFunctionCategory::Walkers())
        sCategoryLists.push_back(walker());

    // The size leaves out the literal's closing zero. A failed load skips the call, and either
    // failure leaves its error text on top for the alert.
    if (ScriptLoader::LoadBuffer(L, kCoroutineFunctions, sizeof(kCoroutineFunctions) - 1, "=ScriptManager") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0)
        LuaCompat::Alert(L, lua_tostring(L, -1));

    luaL_newmetatable(L, ScriptManager::kPropertySetMetaTable);
    lua_pushstring(L, "__index");
    lua_pushcclosure(L, &ScriptManager::PropertyIndex, 0);
    lua_rawset(L, -3);
    lua_pushstring(L, "__newindex");
    lua_pushcclosure(L, &ScriptManager::PropertyNewIndex, 0);
    lua_rawset(L, -3);
    // Drops the metatable, which the registry keeps, and any error text left from above.
    lua_settop(L, 0);
}

void ScriptManager::Shutdown() {
    // Comes before the close, as it still collects garbage in the open state.
    DestroyAllObjects();
    if (lua_State *L = ScriptState::Get()) {
        lua_close(L);
        ScriptState::Set(nullptr);
    }
    ScriptThreads::ClearCurrent();
}

bool ScriptManager::DoLoad(const String &name) {
    Shutdown();
    Initialize();
    if (gpFileSys)
        if (FileSys_Directory *directory = gpFileSys->FindFileDirectory(name))
            gpFileSys->SetWorkingDirectory(directory);
    lua_State *L = ScriptState::Get();
    // The main chunk's run is timed from here, not from the frame's start (a boot's loads come first).
    ScriptGuard::NewFrame();
    // L is null when Initialize could not make a state; that counts as a failed load too.
    const bool loaded = L && LuaCompat::DoFile(L, name.c_str());
    ScriptThreads::ClearCurrent();
    // A file whose main chunk was unwound by the game's quit did load.
    if (!loaded && ScriptGuard::Quitting())
        return false;
    if (!loaded) {
        ++sFailedLoads;
        if (ConsoleBase *console = ConsoleFor("ScriptOutput", ConsoleBase::kError))
            *console << "DoLoad" << ":\"" << name << "\" failed to load.\n";
        return false;
    }
    sCurrentScriptName = name;
    return true;
}

DCArray<String> ScriptManager::ExecuteCommand(const String &text) {
    DCArray<String> results;
    lua_State *L = ScriptState::Get();
    if (!L)
        return results;
    const int base = lua_gettop(L);
    const String expression = String("return ") + text;
    // Tried as an expression first, so "1+2" compiles as "return 1+2" and answers "3". "x = 5"
    // does not compile that way; its error text is dropped and the text is compiled as it stands.
    if (ScriptLoader::LoadBuffer(L, expression.data(), expression.size(), expression.c_str()) != 0) {
        lua_settop(L, base);
        ScriptLoader::LoadBuffer(L, text.data(), text.size(), text.c_str());
    }
    // When both compiles fail, an error text lies here instead of a function.
    if (lua_isfunction(L, -1)) {
        ScriptThreads::Start(L, base + 1);
        // Each value the chunk returned or yielded first, as tostring makes it.
        const int top = lua_gettop(L);
        for (int i = base + 1; i <= top; ++i) {
            LuaCompat::GetGlobal(L, "tostring");
            lua_pushvalue(L, i);
            ScriptMemory::Run run(L);
            if (lua_pcall(L, 1, 1, 0) != 0) {
                LuaCompat::Alert(L, lua_tostring(L, -1));
            } else if (const char *value = lua_tostring(L, -1)) {
                results.Push_Back(String(value));
            }
            // Removes the converted text or error, so that top stays the last result for the next
            // turn.
            lua_settop(L, top);
        }
    } else if (ConsoleBase *console = Console("ScriptError")) {
        *console << "Command \"" << text << "\" failed to compile.\n";
    }
    lua_settop(L, base);
    ScriptState::CollectGarbage();
    return results;
}

int ScriptManager::LuaPrint(lua_State *L) { return WriteStrings(L, "ScriptOutput"); }

int ScriptManager::LuaAlert(lua_State *L) { return WriteStrings(L, "ScriptError"); }

void ScriptManager::SetFunctionTrace(const char *name, bool on) {
    if (!name)
        return;
    // Does not stop at the first match: a name registered in several categories is switched in
    // each.
    for (LinkedList<LuaFunctionRegObject> *category : sCategoryLists)
        for (LuaFunctionRegObject *function = category->mpHead; function; function = function->mpNext)
            if (function->mpName && std::strcmp(function->mpName, name) == 0)
                function->mbTrace = on;
}

void ScriptManager::StartThreadAndCollect(lua_State *L, int index) {
    ScriptThreads::Start(L, index);
    ScriptState::CollectGarbage();
}

void ScriptManager::DestroyAllObjects() {
    ScriptObjects::DeleteAll();
    ScriptThreads::DestroyAll();
    ScriptState::CollectGarbage();
    // Runs last, so controllers whose last reference went in the steps above are released as well.
    if (ScriptHooks::Get().flushControllers)
        ScriptHooks::Get().flushControllers();
}

void ScriptManager::Update(float frameTime) {
    if (!sPendingScript.empty()) {
        const String name = sPendingScript;
        // Cleared before the load: the script's main chunk may itself request another script, and
        // clearing afterwards would lose that request.
        sPendingScript.clear();
        DoLoad(name);
    }
    ScriptThreads::Update(frameTime);
}
