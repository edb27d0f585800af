#pragma once
// Script threads: coroutines of the engine's state, each a ScriptObject on the thread list, started
// at once and then resumed by the frame's script update until they end, sleep, wait on a playback
// controller or a dialog, or are killed. Game thread only.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/String.h"

struct lua_State;
class Agent;
class PlaybackController;
class ScriptObject;

class ScriptThreads {
public:
    // Makes a thread of the function at that stack index, with the values above it as its
    // arguments, and runs it to its first yield or its end; null when it failed or did not start.
    static ScriptObject *Start(lua_State *L, int index);
    // Keeps the state's coroutine.create and coroutine.resume, as the libraries opened them, where
    // no script reaches them: threads are made and resumed with these, whatever a script puts in
    // its globals. Called once the libraries are open, before any script runs.
    static void KeepCoroutineFunctions(lua_State *L);
    // Starts the global function of that name with the objects' tables as its arguments, then
    // collects.
    static void CallFunction(const String &name, ScriptObject *first, ScriptObject *second);
    // Starts the function with one table {code, type, x, y, agent, agentName}; answers the stack
    // index where the table is left for the caller (0, with the stack unchanged, when the function
    // does not exist).
    static int CallInputFunction(lua_State *L, const String &name, int32_t code, int32_t type, float x, float y,
                                 Agent *agent);
    static void Resume(ScriptObject *thread);
    static void Sleep(ScriptObject *thread, PlaybackController *controller);
    static void SleepOnDialog(ScriptObject *thread, int32_t dialogInstance);
    static void SleepAll();
    static void Wake(ScriptObject *thread);
    static void WakeAll();
    // Takes the thread off the list and hands it to Lua's collector.
    static void Destroy(ScriptObject *thread);
    static void DestroyAll();
    // Takes a record off the list without ending it (a record that is being deleted).
    static void Forget(ScriptObject *thread);
    // Resumes the threads due by the frame's time, and destroys those asked to end.
    static void Update(float frameTime);

    static ScriptObject *Current() { return spCurrent; }
    // No thread runs any more (the state it ran in has gone).
    static void ClearCurrent() { spCurrent = nullptr; }
    static const LinkedList<ScriptObject> &List() { return sThreads; }

private:
    // The failure lines of a thread whose error value is at that index.
    static void ReportFailure(lua_State *L, ScriptObject *thread, int errorIndex);

    static LinkedList<ScriptObject> sThreads;
    static ScriptObject *spCurrent;
    // Registry references of the kept coroutine.create and coroutine.resume (Lua's LUA_NOREF: none).
    static constexpr int kNoReference = -2;
    static inline int sCreateReference = kNoReference;
    static inline int sResumeReference = kNoReference;
};
