#pragma once
// The engine's one Lua state and everything that makes Lua the language of the game logic: the
// libraries, the native functions of every category, script loading, command texts, script threads,
// the script objects that stand for engine objects in Lua, and the conversions between Lua values and
// engine values. A process-wide service of static functions, used on the game thread only. No
// operation raises a Lua error; what goes wrong is written to the console.
//
// It owns the state's life cycle, the pending and current script and command texts; the rest is done
// by its helpers, which the calls below hand on to: ScriptState (the state, functions by name),
// ScriptLoader (files and their enciphered twins), ScriptThreads, ScriptObjects, ScriptValues,
// ScriptProperties (property-set keys) and ScriptArguments (engine objects named by arguments).
#include <cstdint>
#include <list>

#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/String.h"
#include "script/ScriptArguments.h"
#include "script/ScriptLoader.h"
#include "script/ScriptObjects.h"
#include "script/ScriptProperties.h"
#include "script/ScriptState.h"
#include "script/ScriptThreads.h"
#include "script/ScriptValues.h"

struct lua_State;
class ConsoleBase;
class LuaFunctionRegObject;

class ScriptManager {
public:
    // The registry name of the metatable that property set tables share, made with each state.
    static constexpr const char *kPropertySetMetaTable = "PropertySetMetaTable";

    // Life cycle. Initialize makes a fresh state with every registration (closing one that exists);
    // DoLoad rebuilds the state and runs a script file, and runs only from Update.
    static void Initialize();
    static void Shutdown();
    static lua_State *GetLuaState() { return ScriptState::Get(); }
    static bool DoLoad(const String &name);
    static void SetPendingScript(const String &name) { sPendingScript = name; }
    static bool HasPendingScript() { return !sPendingScript.empty(); }
    static const String &GetCurrentScriptName() { return sCurrentScriptName; }
    // Back to no pending and no current script, as at start: the engine's shutdown ends the game's scripts.
    static void ForgetScriptNames() {
        sPendingScript.clear();
        sCurrentScriptName.clear();
    }
    // How many script loads (the boot script's among them) have failed in this process.
    static uint32_t GetFailedLoadCount() { return sFailedLoads; }
    // The engine's loader behind every file load of Lua: pushes the chunk (status 0) or an error
    // text. The ".lenc" twin of the name wins over the file itself and is deciphered in place.
    static int LoadScriptFile(lua_State *L, const char *name) { return ScriptLoader::LoadFile(L, name); }
    static void WriteEncryptedScript(const String &name) { ScriptLoader::WriteEncryptedScript(name); }

    // Calls into Lua.
    static DCArray<String> ExecuteCommand(const String &text);
    static bool FunctionExists(const String &name) { return ScriptState::FunctionExists(name); }
    static bool PushFunction(lua_State *L, const String &name, int &index) {
        return ScriptState::PushFunction(L, name, index);
    }
    static void CollectGarbage() { ScriptState::CollectGarbage(); }

    // The Lua side of the console and of the property metatable.
    static int LuaPrint(lua_State *L);
    static int LuaAlert(lua_State *L);
    static int PropertyIndex(lua_State *L) { return ScriptProperties::PropertyIndex(L); }
    static int PropertyNewIndex(lua_State *L) { return ScriptProperties::PropertyNewIndex(L); }

    static void SetFunctionTrace(const char *name, bool on);
    // "%s:%d" of the Lua function calling the running native function, else "Console".
    static String GetCallerLocation(lua_State *L) { return ScriptState::CallerLocation(L); }
    // The global console at level 0 on the channel (null: none); null when there is no console.
    static ConsoleBase *Console(const char *channel);

    // Script threads.
    static ScriptObject *StartThread(lua_State *L, int index) { return ScriptThreads::Start(L, index); }
    static void StartThreadAndCollect(lua_State *L, int index);
    static void CallFunction(const String &name, ScriptObject *first, ScriptObject *second) {
        ScriptThreads::CallFunction(name, first, second);
    }
    // Starts the function with one table {code, type, x, y, agent, agentName}; answers the stack
    // index where the table is left for the caller (0, with the stack unchanged, when the function
    // does not exist).
    static int CallInputFunction(lua_State *L, const String &name, int32_t code, int32_t type, float x, float y,
                                 Agent *agent) {
        return ScriptThreads::CallInputFunction(L, name, code, type, x, y, agent);
    }
    static void ResumeThread(ScriptObject *thread) { ScriptThreads::Resume(thread); }
    static void SleepThread(ScriptObject *thread, PlaybackController *controller) {
        ScriptThreads::Sleep(thread, controller);
    }
    static void SleepThreadOnDialog(ScriptObject *thread, int32_t dialogInstance) {
        ScriptThreads::SleepOnDialog(thread, dialogInstance);
    }
    static void SleepAllThreads() { ScriptThreads::SleepAll(); }
    static void WakeThread(ScriptObject *thread) { ScriptThreads::Wake(thread); }
    static void WakeAllThreads() { ScriptThreads::WakeAll(); }
    static void DestroyThread(ScriptObject *thread) { ScriptThreads::Destroy(thread); }
    static ScriptObject *GetCurrentThread() { return ScriptThreads::Current(); }
    static const LinkedList<ScriptObject> &GetThreads() { return ScriptThreads::List(); }
    // The frame's script update: a pending script load, then the threads, by the frame's time.
    static void Update(float frameTime);

    // Script objects.
    static ScriptObject *GetOrCreateScriptObject(void *object, MetaClassDescription *objectClass) {
        return ScriptObjects::GetOrCreate(object, objectClass);
    }
    static ScriptObject *FindScriptObject(void *object) { return ScriptObjects::Find(object); }
    static ScriptObject *CreateScriptObject(void *object, MetaClassDescription *objectClass) {
        return ScriptObjects::Create(object, objectClass);
    }
    static void DeleteScriptObject(ScriptObject *record) { ScriptObjects::Delete(record); }
    static void TransferToLua(ScriptObject *record) { ScriptObjects::TransferToLua(record); }
    // Every script object and thread goes, a full collection runs, and the playback controllers
    // drop the ones nothing references.
    static void DestroyAllObjects();

    // Values. The readers leave the value untouched, after an error line, when the Lua value does not fit.
    static int PushVector2(lua_State *L, const Vector2 &value) { return ScriptValues::PushVector2(L, value); }
    static int PushVector3(lua_State *L, const Vector3 &value) { return ScriptValues::PushVector3(L, value); }
    static int PushColor(lua_State *L, const Color &value) { return ScriptValues::PushColor(L, value); }
    static int PushPolar(lua_State *L, const Polar &value) { return ScriptValues::PushPolar(L, value); }
    // As arguments of a native function: a value that does not fit is also named in its warning.
    static void GetVector2(lua_State *L, int index, Vector2 &value) { ScriptValues::GetVector2(L, index, value, true); }
    static void GetVector3(lua_State *L, int index, Vector3 &value) { ScriptValues::GetVector3(L, index, value, true); }
    static void GetColor(lua_State *L, int index, Color &value) { ScriptValues::GetColor(L, index, value, true); }
    static void GetPolar(lua_State *L, int index, Polar &value) { ScriptValues::GetPolar(L, index, value, true); }
    static void PushValue(lua_State *L, void *value, MetaClassDescription *valueClass) {
        ScriptValues::PushValue(L, value, valueClass);
    }
    static void PushKeyValue(lua_State *L, PropertySet *set, const String &key) {
        ScriptProperties::PushKeyValue(L, set, key);
    }
    static void PushPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key) {
        ScriptProperties::PushPropertyValue(L, set, key);
    }
    [[nodiscard]] static bool SetKeyValue(lua_State *L, PropertySet *set, const String &key, int index) {
        return ScriptProperties::SetKeyValue(L, set, key, index);
    }
    [[nodiscard]] static bool SetPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key, int index) {
        return ScriptProperties::SetPropertyValue(L, set, key, index);
    }

    // Arguments: the script object of a table, and engine objects given by name or script object.
    // What names nothing the function can use is also named in the running function's warning.
    static ScriptObject *GetScriptObject(lua_State *L, int index) {
        ScriptObject *object = ScriptArguments::GetScriptObject(L, index);
        if (!object) [[unlikely]]
            ScriptArguments::WarnNoScriptObject(L, index);
        return object;
    }
    template <class T>
    static T *GetScriptObject(lua_State *L, int index) {
        return ScriptArguments::GetScriptObject<T>(L, index);
    }
    static Agent *GetAgentObject(lua_State *L, int index) { return ScriptArguments::GetAgentObject(L, index); }
    static Scene *GetSceneObject(lua_State *L, int index) { return ScriptArguments::GetSceneObject(L, index); }
    template <class T>
    static Handle<T> GetResourceHandle(lua_State *L, int index) {
        return ScriptArguments::GetResourceHandle<T>(L, index);
    }
    static void *GetScriptObjectOfClass(lua_State *L, int index, MetaClassDescription *objectClass) {
        return ScriptArguments::GetScriptObjectOfClass(L, index, objectClass);
    }
    static CachedObjInterface *GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass) {
        return ScriptArguments::GetResourceRecord(L, index, resourceClass);
    }

    // Bumped whenever a state is made or closed: a registry reference of another generation names nothing.
    static uint32_t GetStateGeneration() { return ScriptState::Generation(); }

private:
    static std::list<LinkedList<LuaFunctionRegObject> *> sCategoryLists;
    static String sPendingScript;
    static String sCurrentScriptName;
    static uint32_t sFailedLoads;
};
