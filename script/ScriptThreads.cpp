/*
 * Runs Lua coroutines as script threads, each a ScriptObject record whose Lua table holds the
 * coroutine. Start makes the coroutine, runs it at once up to its first yield and lists the record
 * only when that run did not fail. Update then walks the list, resuming running threads, counting
 * down timed sleeps and destroying those asked to end; Sleep and Wake move threads between these
 * states. Ended threads pass through Destroy, which unlinks the record before Lua gets it. Runs
 * may nest, so the current thread and the active walks are kept as chains that unwind in order.
 */
#include "script/ScriptThreads.h"

#include <cmath>
#include <cstring>

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "script/LuaCompat.h"
#include "script/ScriptErrorReport.h"
#include "script/ScriptGuard.h"
#include "script/ScriptHooks.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObject.h"
#include "script/ScriptObjects.h"
#include "script/ScriptState.h"

LinkedList<ScriptObject> ScriptThreads::sThreads;
ScriptObject *ScriptThreads::spCurrent = nullptr;

namespace {

// A walk over the thread list from head to tail that takes each successor before handling a
// record. A record that leaves the list while a walk is about to visit it moves the walk on, so
// a thread ended from inside another thread's run is never visited after it may be gone.
struct ThreadWalk {
    // Walks nest when a resumed script starts another one, so they form a stack through mpOuter
    // and must end in reverse order, as locals do.
    explicit ThreadWalk(ScriptObject *first) : mpNext(first), mpOuter(spWalks) { spWalks = this; }
    ~ThreadWalk() { spWalks = mpOuter; }
    ThreadWalk(const ThreadWalk &) = delete;
    ThreadWalk &operator=(const ThreadWalk &) = delete;

    ScriptObject *Take() {
        ScriptObject *record = mpNext;
        if (record)
            mpNext = record->mpNext;
        return record;
    }

    // Must run before the record is unlinked, while its mpNext is still good. With A, B, C listed
    // and A being handled, a walk's next is B; if A's run ends B, the next becomes C.
    static void Leaving(ScriptObject *record) {
        for (ThreadWalk *walk = spWalks; walk; walk = walk->mpOuter)
            if (walk->mpNext == record)
                walk->mpNext = record->mpNext;
    }

    ScriptObject *mpNext;
    ThreadWalk *mpOuter;
    static inline ThreadWalk *spWalks = nullptr;
};

constexpr const char *kCoroutineField = "__CoRoutine";
// A thread's table holds its record, its coroutine and the function that started it.
constexpr int kThreadTableFields = 3;

// The index must be absolute: the two pushes would shift a relative one before lua_rawset uses it.
void SetField(lua_State *L, int table, const char *key, float value) {
    lua_pushstring(L, key);
    lua_pushnumber(L, value);
    lua_rawset(L, table);
}

// Makes the current-thread global name a record for the length of a run, and restores it.
class CurrentThread {
public:
    CurrentThread(ScriptObject *&current, ScriptObject *record) : mCurrent(current), mPrevious(current) {
        mCurrent = record;
    }
    ~CurrentThread() { mCurrent = mPrevious; }
    CurrentThread(const CurrentThread &) = delete;
    CurrentThread &operator=(const CurrentThread &) = delete;

private:
    ScriptObject *&mCurrent;
    ScriptObject *mPrevious;
};

} // namespace

// Only reports: the caller still sets the state and destroys the record, also when a quit keeps
// this silent.
void ScriptThreads::ReportFailure(lua_State *L, ScriptObject *thread, int errorIndex) {
    const char *message = lua_tostring(L, errorIndex);
    // A quitting game unwinds its scripts: none of them failed.
    if (ScriptGuard::IsQuitError(message))
        return;
    if (ConsoleBase *console = ConsoleFor("ScriptError")) {
        *console << "Thread started from \"" << thread->mName << "\" retired abnormally.\n";
        *console << (message ? message : "(error object is not a string)") << "\n";
    }
    // The record's name stays empty: the author is told the function and where it was started.
    ScriptErrorReport::WarnThread(L, thread, errorIndex);
}

void ScriptThreads::KeepCoroutineFunctions(lua_State *L) {
    static_assert(kNoReference == LUA_NOREF);
    LuaCompat::GetGlobal(L, LUA_COLIBNAME);
    const bool library = lua_istable(L, -1);
    // The references are taken once, so a script that later replaces coroutine.create or resume
    // does not change what Start and Resume call. Without the library they stand for nil, and the
    // protected call in Start fails with an error line.
    for (int *reference : {&sCreateReference, &sResumeReference}) {
        if (library)
            lua_getfield(L, -1, reference == &sCreateReference ? "create" : "resume");
        else
            lua_pushnil(L);
        *reference = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pop(L, 1);
}

// The head has no predecessor, so a record that is neither the head nor has one is not listed.
// This lets Destroy take a thread whose first run failed before it was ever added.
void ScriptThreads::Forget(ScriptObject *thread) {
    if (thread != sThreads.mpHead && !thread->mpPrev)
        return;
    ThreadWalk::Leaving(thread);
    sThreads.Remove(thread);
}

// Takes the function at an absolute index with its arguments above it up to the top. What the run
// leaves stays on the stack from that index, also on failure, so callers reset the top themselves.
ScriptObject *ScriptThreads::Start(lua_State *L, int index) {
    const int top = lua_gettop(L);
    if (index < 1 || index > top || !lua_checkstack(L, top - index + 6))
        return nullptr;
    const int arguments = top - index;

    lua_rawgeti(L, LUA_REGISTRYINDEX, sCreateReference);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 1, 0) != 0 || lua_type(L, -1) != LUA_TTHREAD) {
        const char *message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "no coroutine was made";
        // A game that is quitting starts no thread, and says nothing of it.
        if (!ScriptGuard::IsQuitError(message))
            if (ConsoleBase *console = ConsoleFor("ScriptError"))
                *console << "Unable to start a thread: " << message << "\n";
        lua_replace(L, index);
        lua_settop(L, index);
        return nullptr;
    }
    const int coroutine = lua_gettop(L);
    lua_State *coroutineState = lua_tothread(L, coroutine);
    // A script's hook on the engine's state goes; the guard's stays.
    ScriptGuard::ClearScriptHook(ScriptState::Get());

    auto *thread = new ScriptObject(kThreadTableFields);
    thread->mState = ScriptObject::eRunning;
    const int table = thread->PushTable(L, true);
    if (lua_istable(L, table)) {
        lua_pushstring(L, kCoroutineField);
        lua_pushvalue(L, coroutine);
        lua_rawset(L, table);
        ScriptErrorReport::NoteStarter(L, thread, table);
    }
    lua_pop(L, 1);

    // resume, the coroutine and the arguments take the place of the function and its arguments.
    lua_rawgeti(L, LUA_REGISTRYINDEX, sResumeReference);
    lua_pushvalue(L, coroutine);
    for (int i = 1; i <= arguments; ++i)
        lua_pushvalue(L, index + i);
    // With the function at 3 and two arguments, the coroutine is at 6 and the call is pushed at 7
    // to 10. Removing slot 3 four times drops the function, its arguments and the first coroutine,
    // so resume lands at 3 and its results start there.
    for (int i = 0; i < arguments + 2; ++i)
        lua_remove(L, index);

    bool failed;
    {
        // A run the engine starts is timed from here.
        if (!spCurrent)
            ScriptGuard::NewFrame();
        // A thread started from inside another's run becomes current only for this block; the
        // outer one is current again afterwards.
        CurrentThread current(spCurrent, thread);
        {
            ScriptMemory::Run run(coroutineState);
            failed = lua_pcall(L, arguments + 1, LUA_MULTRET, 0) != 0;
        }
        // A coroutine that raised an error in its first run: resume answers false and the error.
        if (!failed) {
            failed = !lua_toboolean(L, index);
            lua_remove(L, index);
        }
        if (failed) {
            ReportFailure(L, thread, -1);
            thread->mState = ScriptObject::eFailed;
            // No thread is current while the failed one is given up; leaving the block then puts
            // the previous one back.
            spCurrent = nullptr;
            Destroy(thread);
        }
    }
    if (failed)
        return nullptr;
    // Listed only after its first run, so walks such as SleepAll do not meet it before. A
    // coroutine that already returned is listed too, and its next Resume finds it dead and retires
    // it.
    sThreads.AddTail(thread);
    return thread;
}

void ScriptThreads::CallFunction(const String &name, ScriptObject *first, ScriptObject *second) {
    lua_State *L = ScriptState::Get();
    if (!L)
        return;
    const int base = lua_gettop(L);
    int function = 0;
    if (ScriptState::PushFunction(L, name, function)) {
        // A null object is skipped, not passed as nil: with only the second given, it becomes the
        // function's first argument.
        if (first)
            first->PushTable(L);
        if (second)
            second->PushTable(L);
        Start(L, function);
    }
    lua_settop(L, base);
    ScriptState::CollectGarbage();
}

// Returns the stack index of the input table, left there for the caller to read and pop, or 0 with
// the stack unchanged when there was nothing to call.
int ScriptThreads::CallInputFunction(lua_State *L, const String &name, int32_t code, int32_t type, float x, float y,
                                     Agent *agent) {
    if (!L)
        return 0;
    const int base = lua_gettop(L);
    int function = 0;
    if (!ScriptState::PushFunction(L, name, function)) {
        lua_settop(L, base);
        return 0;
    }
    lua_newtable(L);
    const int table = lua_gettop(L);
    // Codes pass through float, which holds integers exactly up to 16777216.
    SetField(L, table, "code", static_cast<float>(code));
    SetField(L, table, "type", static_cast<float>(type));
    SetField(L, table, "x", x);
    SetField(L, table, "y", y);
    const ScriptHooks &hooks = ScriptHooks::Get();
    lua_pushstring(L, "agent");
    if (agent && hooks.agentClass)
        ScriptObjects::GetOrCreate(agent, hooks.agentClass())->PushTable(L);
    else
        lua_pushnil(L);
    lua_rawset(L, table);
    lua_pushstring(L, "agentName");
    lua_pushstring(L, agent && hooks.agentName ? hooks.agentName(agent) : "");
    lua_rawset(L, table);
    // A copy of the table stays where the function was, for the caller.
    lua_pushvalue(L, table);
    lua_insert(L, function);
    // With the function at 5 and the table at 6, the insert gives table, function, table at 5 to
    // 7. Start uses 6 and up, and slot 5 survives. Both slots name the same table, so what the
    // script writes in it is seen by the caller.
    Start(L, function + 1);
    lua_settop(L, function);
    ScriptState::CollectGarbage();
    return function;
}

void ScriptThreads::Resume(ScriptObject *thread) {
    lua_State *L = ScriptState::Get();
    if (!L || !thread || !lua_checkstack(L, 4))
        return;
    const int base = lua_gettop(L);
    // The table on the stack keeps the record alive through the run, even when it ends there.
    const int table = thread->PushTable(L, true);
    if (!lua_istable(L, table)) {
        lua_settop(L, base);
        return;
    }
    // Resume goes to table + 1, so after the call its success flag is there and the error or first
    // yielded value at table + 2.
    lua_rawgeti(L, LUA_REGISTRYINDEX, sResumeReference);
    lua_pushstring(L, kCoroutineField);
    lua_rawget(L, table);
    int status;
    {
        if (!spCurrent)
            ScriptGuard::NewFrame();
        CurrentThread current(spCurrent, thread);
        ScriptMemory::Run run(lua_tothread(L, -1));
        status = lua_pcall(L, 1, LUA_MULTRET, 0);
    }
    // An error inside the coroutine comes back as a false flag; the call itself fails only when
    // resume raises, for instance when the field holds no coroutine.
    if (status != 0) {
        ReportFailure(L, thread, -1);
        thread->mState = ScriptObject::eFailed;
        Destroy(thread);
    } else if (!lua_toboolean(L, table + 1)) {
        const char *message = lua_tostring(L, table + 2);
        // A coroutine that returns still answers true, so a normal end shows only at the following
        // resume, by this exact text of Lua's.
        if (message && std::strcmp(message, "cannot resume dead coroutine") == 0) {
            thread->mState = ScriptObject::eFinished;
        } else {
            ReportFailure(L, thread, table + 2);
            thread->mState = ScriptObject::eFailed;
        }
        Destroy(thread);
    }
    lua_settop(L, base);
}

void ScriptThreads::Sleep(ScriptObject *thread, PlaybackController *controller) {
    if (!thread)
        return;
    // Other states are kept, so a kill request is not lost to a sleep.
    if (thread->mState == ScriptObject::eRunning || thread->mState == ScriptObject::eSleeping) {
        // A timed sleep keeps its remaining time and merely stops counting. With 2.5 seconds left,
        // SleepAll leaves 2.5 untimed, and Wake lets the count go on from there.
        if (thread->mState == ScriptObject::eRunning || !thread->mbTimed)
            thread->mSeconds = 0.0f;
        thread->mState = ScriptObject::eSleeping;
        thread->mbTimed = false;
    }
    // Null leaves an earlier controller wait in place, and the same controller again would
    // register its callback twice.
    if (!controller || controller == thread->mpAwaitedController)
        return;
    const ScriptHooks &hooks = ScriptHooks::Get();
    // The callback is removed while the previous controller is still held; its release comes last.
    if (PlaybackController *previous = thread->mpAwaitedController) {
        if (hooks.removeControllerEndCallback)
            hooks.removeControllerEndCallback(previous, thread);
        thread->mpAwaitedController = nullptr;
        if (hooks.releaseController)
            hooks.releaseController(previous);
    }
    thread->mpAwaitedController = controller;
    if (hooks.retainController)
        hooks.retainController(controller);
    if (hooks.addControllerEndCallback)
        hooks.addControllerEndCallback(controller, thread);
}

void ScriptThreads::SleepOnDialog(ScriptObject *thread, int32_t dialogInstance) {
    if (!thread)
        return;
    Sleep(thread, nullptr);
    thread->WaitForDialog(dialogInstance);
}

// This only marks the threads: one that is running goes on until it yields, and Update then leaves
// it alone.
void ScriptThreads::SleepAll() {
    ThreadWalk walk(sThreads.mpHead);
    while (ScriptObject *thread = walk.Take())
        Sleep(thread, nullptr);
}

void ScriptThreads::Wake(ScriptObject *thread) {
    if (!thread || thread->mState != ScriptObject::eSleeping)
        return;
    // Time left means a timed sleep, so the thread goes on counting instead of running early.
    if (thread->mSeconds != 0.0f) {
        thread->mbTimed = true;
        return;
    }
    thread->mState = ScriptObject::eRunning;
    // Runs the script inside this call, so other threads may start, sleep or end before it
    // returns.
    Resume(thread);
}

void ScriptThreads::WakeAll() {
    ThreadWalk walk(sThreads.mpHead);
    while (ScriptObject *thread = walk.Take())
        Wake(thread);
}

// The list and the waits must let go first: once given to Lua, the record may be collected, so
// callers must not use it afterwards unless its table is still on the stack.
void ScriptThreads::Destroy(ScriptObject *thread) {
    if (!thread)
        return;
    Forget(thread);
    thread->StopWaiting();
    lua_State *L = ScriptState::Get();
    if (L && lua_checkstack(L, 4))
        thread->GiveToLua(L, false);
}

void ScriptThreads::DestroyAll() {
    // The head is read anew each time, since Destroy unlinks it.
    while (ScriptObject *thread = sThreads.mpHead)
        Destroy(thread);
}

void ScriptThreads::Update(float frameTime) {
    ThreadWalk walk(sThreads.mpHead);
    while (ScriptObject *thread = walk.Take()) {
        switch (thread->mState) {
        case ScriptObject::eSleeping:
            if (!thread->mbTimed)
                break;
            // With 0.05 seconds left and frames of 0.03, the first frame leaves 0.02 and the
            // second passes zero and resumes the thread.
            thread->mSeconds -= frameTime;
            // A time that is not a number compares false with zero and would wake the thread, so
            // it is held asleep explicitly.
            if (thread->mSeconds > 0.0f || std::isnan(thread->mSeconds))
                break;
            // Both are set before the run, so a sleep the script asks for during it is not
            // overwritten.
            thread->mbTimed = false;
            thread->mState = ScriptObject::eRunning;
            Resume(thread);
            break;
        case ScriptObject::eKillRequested:
            Destroy(thread);
            break;
        case ScriptObject::eRunning:
            Resume(thread);
            break;
        default:
            break;
        }
    }
    // Runs after the walk, when no Resume of it still holds a thread's table on the stack.
    ScriptState::CollectGarbage();
}
