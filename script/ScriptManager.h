#pragma once
// The engine's one Lua state and everything that makes Lua the language of the game logic: the
// libraries, the native functions of every category, script loading (plain ".lua" files and their
// enciphered ".lenc" twins), command texts, script threads (coroutines resumed every frame), the
// script objects that stand for engine objects in Lua, and the conversions between Lua values and
// engine values. A process-wide service of static functions, used on the game thread only. No
// operation raises a Lua error; what goes wrong is written to the console.
#include <cstdint>
#include <list>

#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"

struct lua_State;
struct Color;
struct Polar;
struct Vector2;
struct Vector3;
class Agent;
class CachedObjInterface;
class ConsoleBase;
class LuaFunctionRegObject;
class MetaClassDescription;
class PlaybackController;
class PropertySet;
class Scene;
class ScriptObject;

class ScriptManager {
public:
    // Life cycle. Initialize makes a fresh state with every registration (closing one that exists);
    // DoLoad rebuilds the state and runs a script file, and runs only from Update.
    static void Initialize();
    static void Shutdown();
    static lua_State *GetLuaState() { return spLuaState; }
    static bool DoLoad(const String &name);
    static void SetPendingScript(const String &name) { sPendingScript = name; }
    static const String &GetCurrentScriptName() { return sCurrentScriptName; }
    // How many script loads (the boot script's among them) have failed in this process.
    static uint32_t GetFailedLoadCount() { return sFailedLoads; }
    // The engine's loader behind every file load of Lua: pushes the chunk (status 0) or an error
    // text. The ".lenc" twin of the name wins over the file itself and is deciphered in place.
    static int LoadScriptFile(lua_State *L, const char *name);
    static void WriteEncryptedScript(const String &name);

    // Calls into Lua.
    static DCArray<String> ExecuteCommand(const String &text);
    static bool FunctionExists(const String &name);
    static bool PushFunction(lua_State *L, const String &name, int &index);
    static void CollectGarbage();

    // The Lua side of the console and of the property metatable.
    static int LuaPrint(lua_State *L);
    static int LuaAlert(lua_State *L);
    static int PropertyIndex(lua_State *L);
    static int PropertyNewIndex(lua_State *L);

    static void SetFunctionTrace(const char *name, bool on);
    // "%s:%d" of the Lua function calling the running native function, else "Console".
    static String GetCallerLocation(lua_State *L);
    // The global console at level 0 on the channel (null: none); null when there is no console.
    static ConsoleBase *Console(const char *channel);

    // Script threads.
    static ScriptObject *StartThread(lua_State *L, int index);
    static void StartThreadAndCollect(lua_State *L, int index);
    static void CallFunction(const String &name, ScriptObject *first, ScriptObject *second);
    // Starts the function with one table {code, type, x, y, agent, agentName}; answers the stack
    // index where the table is left for the caller (0, with the stack unchanged, when the function
    // does not exist).
    static int CallInputFunction(lua_State *L, const String &name, int32_t code, int32_t type, float x, float y,
                                 Agent *agent);
    static void ResumeThread(ScriptObject *thread);
    static void SleepThread(ScriptObject *thread, PlaybackController *controller);
    static void SleepThreadOnDialog(ScriptObject *thread, int32_t dialogInstance);
    static void SleepAllThreads();
    static void WakeThread(ScriptObject *thread);
    static void WakeAllThreads();
    static void DestroyThread(ScriptObject *thread);
    static ScriptObject *GetCurrentThread() { return spCurrentThread; }
    static const LinkedList<ScriptObject> &GetThreads() { return sThreads; }
    // The frame's script update: a pending script load, then the threads, by the frame's time.
    static void Update(float frameTime);

    // Script objects.
    static ScriptObject *GetOrCreateScriptObject(void *object, MetaClassDescription *objectClass);
    static ScriptObject *FindScriptObject(void *object);
    static ScriptObject *CreateScriptObject(void *object, MetaClassDescription *objectClass);
    static void DeleteScriptObject(ScriptObject *record);
    static void TransferToLua(ScriptObject *record);
    static void DestroyAllObjects();

    // Values. The readers leave the value untouched, after an error line, when the Lua value does not fit.
    static int PushVector2(lua_State *L, const Vector2 &value);
    static int PushVector3(lua_State *L, const Vector3 &value);
    static int PushColor(lua_State *L, const Color &value);
    static int PushPolar(lua_State *L, const Polar &value);
    static void GetVector2(lua_State *L, int index, Vector2 &value);
    static void GetVector3(lua_State *L, int index, Vector3 &value);
    static void GetColor(lua_State *L, int index, Color &value);
    static void GetPolar(lua_State *L, int index, Polar &value);
    static void PushValue(lua_State *L, void *value, MetaClassDescription *valueClass);
    static void PushKeyValue(lua_State *L, PropertySet *set, const String &key);
    static void PushPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key);
    static void SetKeyValue(lua_State *L, PropertySet *set, const String &key, int index);
    static void SetPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key, int index);

    // Arguments: the script object of a table, and engine objects given by name or script object.
    static ScriptObject *GetScriptObject(lua_State *L, int index);
    template <class T>
    static T *GetScriptObject(lua_State *L, int index);
    static Agent *GetAgentObject(lua_State *L, int index);
    static Scene *GetSceneObject(lua_State *L, int index);
    template <class T>
    static Handle<T> GetResourceHandle(lua_State *L, int index);
    // The object a script object stands for when it is of that class (or is the record of a
    // resource of that class, loaded on demand); null otherwise.
    static void *GetScriptObjectOfClass(lua_State *L, int index, MetaClassDescription *objectClass);
    // The resource record of a name (with the class's extension set on it) or of a resource's script
    // object of that class; null when there is none.
    static CachedObjInterface *GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass);

    // Bumped whenever a state is made or closed: a registry reference of another generation names nothing.
    static uint32_t GetStateGeneration() { return sStateGeneration; }

private:
    friend class ScriptObject;

    static void ReportThreadFailure(ScriptObject *thread, const char *message);
    static void UnlinkThread(ScriptObject *thread);
    static void PushRecord(lua_State *L, CachedObjInterface *record);

    static lua_State *spLuaState;
    static uint32_t sStateGeneration;
    static std::list<LinkedList<LuaFunctionRegObject> *> sCategoryLists;
    static String sPendingScript;
    static String sCurrentScriptName;
    static uint32_t sFailedLoads;
    static LinkedList<ScriptObject> sThreads;
    static ScriptObject *spCurrentThread;
};

template <class T>
T *ScriptManager::GetScriptObject(lua_State *L, int index) {
    return static_cast<T *>(GetScriptObjectOfClass(L, index, MetaClassDescription_Typed<T>::GetMetaClassDescription()));
}

template <class T>
Handle<T> ScriptManager::GetResourceHandle(lua_State *L, int index) {
    Handle<T> handle;
    if (CachedObjInterface *record = GetResourceRecord(L, index, Handle<T>::ResourceClass()))
        handle.SetObject(record);
    return handle;
}
