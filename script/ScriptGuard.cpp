#include "script/ScriptGuard.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "Shared/Elements/LogChannel.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "script/LuaCompat.h"
#include "script/ScriptMemory.h"

namespace {

// The script author's diagnostics, on the channel of the call frame's warnings.
constinit LogChannel gGuardLog("code", "Script", LogChannel::kWarning);

constexpr char kQuitError[] = "the game is quitting";

using CheckInFunction = bool (*)();
constinit CheckInFunction gpCheckIn = nullptr;
// The limits in milliseconds (an end of 0: none), read by the timer thread too.
constinit std::atomic<uint32_t> gWarnMilliseconds{5000};
constinit std::atomic<uint32_t> gEndMilliseconds{0};
// The frame whose run was named (the run is named once a frame).
constinit uint32_t gWarnedFrame = ~0u;

// A thread given a script's hook: what the hook asked for, and the registry references that keep
// its function, the thread and the coroutine its function runs on. Only here, never in a Lua value:
// a script that reaches the registry can swap the referenced values, which are checked at each use.
struct ChainedHookState {
    int mask;       // the script's call, return and line bits
    int count;      // the script's instruction count (0: none)
    int scriptLeft; // instructions until the script's next count event
    int guardLeft;  // instructions until the guard's next call
    int period;     // the hook's count as set
    int functionRef;
    int threadRef;
    int runnerRef;
};

std::unordered_map<lua_State *, ChainedHookState> gChainedHooks;

// The thread whose hook raised the error being raised now: Lua's hooks are off for it, so an
// xpcall handler for that error runs on a coroutine of the guard's own.
constinit lua_State *gpRaisedFromHook = nullptr;

// "file.lua:7": where the innermost Lua function of the thread is (a library function such as the
// pattern matcher's runs below it; the enciphered twin's chunk under its script's name).
std::string RunningAt(lua_State *L) {
    lua_Debug running;
    int level = 0;
    while (lua_getstack(L, level, &running) && lua_getinfo(L, "Sl", &running) && running.currentline < 0)
        ++level;
    if (!lua_getstack(L, level, &running) || !lua_getinfo(L, "Sl", &running))
        return "(unknown)";
    std::string where;
    const char *source = running.source ? running.source : "";
    if (source[0] == '@' || source[0] == '=') {
        where = source + 1;
        if (where.size() >= 5 && where.compare(where.size() - 5, 5, ".lenc") == 0)
            where.replace(where.size() - 5, 5, ".lua");
    } else {
        where = running.short_src;
    }
    where += ':';
    where += std::to_string(running.currentline);
    return where;
}

// Where the guard last saw a script run, for another thread to read: written by the game thread
// between two changes of the sequence number (odd while it writes).
constinit std::atomic<uint32_t> gLastSeenSequence{0};
constinit char gLastSeen[256] = {};
// The run (its start, as NewFrame stored it) in which the guard last saw a script.
constinit std::atomic<uint32_t> gLastSeenRun{0};
// The end limit of this game was reported: by the hook of a script that runs, else by the timer.
constinit std::atomic<bool> gEndReported{false};

void NoteLastSeen(const std::string &where) {
    gLastSeenRun.store(ScriptGuard::RunStarted(), std::memory_order_relaxed);
    gLastSeenSequence.fetch_add(1, std::memory_order_acq_rel);
    const size_t length = std::min(where.size(), sizeof gLastSeen - 1);
    for (size_t i = 0; i < length; ++i)
        std::atomic_ref<char>(gLastSeen[i]).store(where[i], std::memory_order_relaxed);
    std::atomic_ref<char>(gLastSeen[length]).store('\0', std::memory_order_relaxed);
    gLastSeenSequence.fetch_add(1, std::memory_order_release);
}

std::string SeenRunningAt(lua_State *L) {
    std::string where = RunningAt(L);
    NoteLastSeen(where);
    return where;
}


void WarnLongRun(lua_State *L, double seconds) {
    if (gGuardLog.IsOn(LogChannel::kWarning))
        gGuardLog.Warning("%s: the script has run %.0f s without yielding; the game waits for it", SeenRunningAt(L).c_str(),
                          seconds);
}

void ReportEnded(lua_State *L, double seconds) {
    gGuardLog.Error("%s: the script ran %.0f s without yielding; it is ended, and the run with it", SeenRunningAt(L).c_str(),
                    seconds);
}

void GuardHook(lua_State *L, lua_Debug *ar);

// Unwinds the running script. The hook is then called at every instruction of the thread, so that
// an error caught by the script is raised again at once. No C++ object is alive here: the error
// leaves through longjmp.
[[noreturn]] void RaiseQuit(lua_State *L) {
    lua_sethook(L, &GuardHook, LUA_MASKCOUNT, 1);
    lua_pushstring(L, kQuitError);
    lua_error(L);
    std::abort();
}

// A limit in milliseconds: 0 for none, at most 2^31 - 1 (a longer time reads as a clock gone back).
uint32_t ToMilliseconds(double seconds) {
    if (!(seconds > 0.0))
        return 0;
    return seconds >= 2147483.0 ? 0x7fffffffu : std::max<uint32_t>(1, static_cast<uint32_t>(seconds * 1000.0));
}

} // namespace

// The guard's alarm clock: a thread that waits until the running script's next limit, timed from
// the last NewFrame, and raises the attention flag then. NewFrame does not wake it: a later start
// only moves a deadline later, which the thread finds when it wakes and waits on for.
class ScriptGuardTimer {
public:
    static void Start() {
        Clock &clock = Get();
        std::lock_guard<std::mutex> lock(clock.mutex);
        if (clock.thread.joinable())
            return;
        clock.stop = false;
        // The thread takes no signal sent to the process: the shell's own thread waits for those.
        // A fault of its own (an illegal instruction, a bad address) stays unblocked, so that the
        // handler installed for it runs: a blocked fault kills the process at once.
        sigset_t all, previous;
        sigfillset(&all);
        for (const int fault : {SIGILL, SIGFPE, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS})
            sigdelset(&all, fault);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        clock.thread = std::thread(&ScriptGuardTimer::Run);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    static void Stop() {
        Clock &clock = Get();
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(clock.mutex);
            clock.stop = true;
            ending = std::move(clock.thread);
        }
        clock.wake.notify_all();
        if (ending.joinable())
            ending.join();
    }
    // The limits or the run changed.
    static void Notify() {
        Clock &clock = Get();
        {
            std::lock_guard<std::mutex> lock(clock.mutex);
            ++clock.changes;
        }
        clock.wake.notify_all();
    }

private:
    struct Clock {
        std::mutex mutex;
        std::condition_variable wake;
        std::thread thread;
        bool stop = false;
        uint32_t changes = 0;
    };
    // Made once and never destroyed: a thread left running at the process's exit (a test program
    // that never shut the engine down) waits on it until the end.
    static Clock &Get() {
        static Clock *const spClock = new Clock;
        return *spClock;
    }

    // How long a script past the end limit has to take the flag before the timer ends the run.
    static constexpr uint32_t kEndGraceMilliseconds = 250;

    // The end limit came while the game thread runs no Lua: the run is ended as the hook ends it,
    // naming where the guard last saw this run's script, and the game thread unwinds the script
    // once its call returns (the shell's quit bound watches that).
    static void EndFromTimer(uint32_t run, uint32_t elapsed) {
        if (gEndReported.exchange(true))
            return;
        char seen[256];
        ScriptGuard::LastSeen(seen, sizeof seen);
        if (gLastSeenRun.load(std::memory_order_relaxed) != run)
            seen[0] = '\0';
        const double seconds = elapsed / 1000.0;
        if (seen[0])
            gGuardLog.Error("%s: the script ran %.0f s without yielding, and is in a call that has not returned; it is "
                            "ended, and the run with it",
                            seen, seconds);
        else
            gGuardLog.Error("A script ran %.0f s without yielding, in a call that has not returned; it is ended, and "
                            "the run with it",
                            seconds);
        ScriptGuard::Quit();
        Windows::PostQuitMessage(1);
    }

    static void Run() {
        Clock &clock = Get();
        std::unique_lock<std::mutex> lock(clock.mutex);
        uint32_t run = 0, changes = ~0u;
        bool warnRaised = false, endRaised = false;
        while (!clock.stop) {
            const uint32_t start = ScriptGuard::sRunStart.load(std::memory_order_relaxed);
            const uint32_t now = ScriptGuard::Milliseconds();
            if (start != run || changes != clock.changes) {
                run = start;
                changes = clock.changes;
                warnRaised = endRaised = false;
            }
            // A start read before the clock lies before it; anything else is a run begun just now.
            uint32_t elapsed = now - start;
            if (elapsed > 0x80000000u)
                elapsed = 0;
            const uint32_t warn = gWarnMilliseconds.load(std::memory_order_relaxed);
            const uint32_t end = gEndMilliseconds.load(std::memory_order_relaxed);
            constexpr uint32_t kNone = ~0u;
            // A later run's first limit is at least the shorter limit away.
            uint32_t wait = std::min(warn != 0 ? warn : kNone, end != 0 ? end : kNone);
            bool due = false;
            if (warn != 0 && !warnRaised) {
                if (elapsed >= warn)
                    due = warnRaised = true;
                else
                    wait = std::min(wait, warn - elapsed);
            }
            if (end != 0 && !endRaised) {
                if (elapsed >= end)
                    due = endRaised = true;
                else
                    wait = std::min(wait, end - elapsed);
            }
            if (due)
                ScriptGuard::sAttention.fetch_or(ScriptGuard::kClockDue, std::memory_order_relaxed);
            if (end != 0 && endRaised && !gEndReported.load()) {
                // A script that runs takes the flag at once and names its own line; one inside a
                // call that does not return (a long C loop, a blocking read) is ended from here.
                // The engine's own work between scripts (a long load, a frame without scripts) is
                // no script's: the timer looks again a little later, when a run may be under way.
                if (elapsed >= end + kEndGraceMilliseconds && ScriptMemory::RunUnderWay()) {
                    lock.unlock();
                    EndFromTimer(start, elapsed);
                    lock.lock();
                    continue;
                }
                wait = std::min(wait, elapsed >= end + kEndGraceMilliseconds ? kEndGraceMilliseconds
                                                                             : end + kEndGraceMilliseconds - elapsed);
            }
            if (wait == kNone)
                clock.wake.wait(lock);
            else
                clock.wake.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }
};

// The guard's work at one of its hook calls; out of the class so the hooks of this file reach it.
class ScriptGuardHook {
public:
    static void Guard(lua_State *L) {
        const uint32_t attention = ScriptGuard::sAttention.load(std::memory_order_relaxed);
        if (attention != 0) [[unlikely]]
            Attend(L, attention);
    }

private:
    static void Attend(lua_State *L, uint32_t attention) {
        if ((attention & ~(ScriptGuard::kQuitting | ScriptGuard::kClockDue)) != 0 && gpCheckIn && gpCheckIn()) {
            // The time parked is not the script's.
            ScriptGuard::sRunStart.store(ScriptGuard::Milliseconds(), std::memory_order_relaxed);
            ScriptGuardTimer::Notify();
        }
        if (attention & ScriptGuard::kClockDue) {
            ScriptGuard::sAttention.fetch_and(~ScriptGuard::kClockDue, std::memory_order_relaxed);
            CheckClock(L);
        }
        if (ScriptGuard::Quitting()) {
            SeenRunningAt(L);
            RaiseQuit(L);
        }
    }

    // The timer says a limit may have come: the clock tells.
    static void CheckClock(lua_State *L) {
        const uint32_t elapsed =
            ScriptGuard::Milliseconds() - ScriptGuard::sRunStart.load(std::memory_order_relaxed);
        if (elapsed > 0x80000000u)
            return;
        const double seconds = elapsed / 1000.0;
        const uint32_t warn = gWarnMilliseconds.load(std::memory_order_relaxed);
        const uint32_t end = gEndMilliseconds.load(std::memory_order_relaxed);
        if (warn != 0 && elapsed >= warn && gWarnedFrame != ScriptGuard::sFrame) {
            gWarnedFrame = ScriptGuard::sFrame;
            WarnLongRun(L, seconds);
        }
        if (end != 0 && elapsed >= end) {
            if (!gEndReported.exchange(true)) {
                ReportEnded(L, seconds);
                ScriptGuard::Quit();
                // The engine's loop ends at this frame's messages, through the engine's shutdown.
                Windows::PostQuitMessage(1);
            }
            RaiseQuit(L);
        }
    }
};

namespace {

void GuardHook(lua_State *L, lua_Debug *) {
    ScriptGuardHook::Guard(L);
}

constexpr const char *kEventNames[] = {"call", "return", "line", "count", "tail return"};

void SetGuardOnly(lua_State *L) {
    lua_sethook(L, &GuardHook, LUA_MASKCOUNT, ScriptGuard::kInstructions);
}

void ChainedHook(lua_State *L, lua_Debug *ar);

void SetChained(lua_State *L, ChainedHookState &state) {
    state.period = state.count > 0 ? std::min(state.guardLeft, state.scriptLeft) : state.guardLeft;
    lua_sethook(L, &ChainedHook, state.mask | LUA_MASKCOUNT, state.period);
}

void Unreference(lua_State *L, int &ref) {
    if (ref != LUA_NOREF && ref != LUA_REFNIL)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}

// Drops the thread's script hook state and what it kept alive.
void ForgetChained(lua_State *L, lua_State *thread) {
    const auto found = gChainedHooks.find(thread);
    if (found == gChainedHooks.end())
        return;
    ChainedHookState state = found->second;
    gChainedHooks.erase(found);
    Unreference(L, state.functionRef);
    Unreference(L, state.threadRef);
    Unreference(L, state.runnerRef);
}

// Runs the function and its arguments on top of L's stack (the function below them) on the
// coroutine below the function, whose only hook is the guard's: Lua turns its hooks off for a hook
// function and for what an error raised from a hook calls, and the guard must stay on there. The
// coroutine is left on L's stack; its status is answered, with the first result, or the error, on
// L's top.
int RunOnRunner(lua_State *L, int arguments) {
    lua_State *runner = lua_tothread(L, -arguments - 2);
    lua_xmove(L, runner, arguments + 1);
    SetGuardOnly(runner);
    int status = lua_resume(runner, arguments);
    if (status == LUA_YIELD) {
        lua_settop(runner, 0);
        lua_pushliteral(L, "attempt to yield across metamethod/C-call boundary");
        return LUA_ERRRUN;
    }
    if (status == 0 && lua_gettop(runner) == 0)
        lua_pushnil(runner);
    lua_xmove(runner, L, 1);
    lua_settop(runner, 0);
    return status;
}

// Raises the error a hook function or a handler ended with on L: the guard's unwinding goes on as
// it does; any other error leaves the hook as Lua's own would.
[[noreturn]] void RaiseFromRunner(lua_State *L) {
    if (lua_type(L, -1) == LUA_TSTRING && ScriptGuard::IsQuitError(lua_tostring(L, -1)))
        RaiseQuit(L);
    gpRaisedFromHook = L;
    lua_error(L);
    std::abort();
}

// Calls the script's hook for the event, as Lua's debug library does (the event's name and, for a
// line, the line), on the thread's runner coroutine, with the watched thread as a third argument.
// The function's own instructions are the runner's: they take no turns of the watched thread's
// count, as they do under Lua's own hook. Its errors go on to the script.
void CallScriptHook(lua_State *L, lua_Debug *ar) {
    auto found = gChainedHooks.find(L);
    if (found == gChainedHooks.end())
        return;
    const int top = lua_gettop(L);
    // The runner of the last event, while it is free; else a new one.
    lua_rawgeti(L, LUA_REGISTRYINDEX, found->second.runnerRef);
    lua_State *runner = lua_tothread(L, -1);
    if (!runner || runner == L || lua_status(runner) != 0 || lua_gettop(runner) != 0) {
        lua_pop(L, 1);
        lua_newthread(L);
        lua_pushvalue(L, -1);
        Unreference(L, found->second.runnerRef);
        found->second.runnerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, found->second.functionRef);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return;
    }
    lua_pushstring(L, kEventNames[ar->event]);
    if (ar->currentline >= 0)
        lua_pushinteger(L, ar->currentline);
    else
        lua_pushnil(L);
    // Its own stack is the runner's: the thread it watches comes third, for debug.getinfo(thread, 0).
    lua_pushthread(L);
    // The hook function may change the hooks: nothing of the map is used past this call.
    if (RunOnRunner(L, 3) != 0) {
        lua_remove(L, top + 1);
        RaiseFromRunner(L);
    }
    lua_settop(L, top);
}

// The hook of a thread that has a script's hook too: the guard at its own period, the script's
// hook at its events and count.
void ChainedHook(lua_State *L, lua_Debug *ar) {
    // An error raised from this thread's hook has been handled by now.
    if (gpRaisedFromHook == L)
        gpRaisedFromHook = nullptr;
    const auto found = gChainedHooks.find(L);
    if (found == gChainedHooks.end()) {
        // A coroutine made by a thread with a script's hook inherits only the guard.
        SetGuardOnly(L);
        ScriptGuardHook::Guard(L);
        return;
    }
    ChainedHookState &state = found->second;
    if (ar->event != LUA_HOOKCOUNT) {
        // Under call and return events the count's own events can stay away (the events' hook
        // functions run with hooks off and take the count's turns): the guard looks at each of them.
        ScriptGuardHook::Guard(L);
        CallScriptHook(L, ar);
        return;
    }
    const int ran = state.period;
    bool guardDue = false, scriptDue = false;
    if ((state.guardLeft -= ran) <= 0) {
        guardDue = true;
        state.guardLeft = ScriptGuard::kInstructions;
    }
    if (state.count > 0 && (state.scriptLeft -= ran) <= 0) {
        scriptDue = true;
        state.scriptLeft = state.count;
    }
    SetChained(L, state);
    if (guardDue)
        ScriptGuardHook::Guard(L);
    if (scriptDue)
        CallScriptHook(L, ar);
}

int MakeMask(const char *text, int count) {
    int mask = 0;
    if (std::strchr(text, 'c'))
        mask |= LUA_MASKCALL;
    if (std::strchr(text, 'r'))
        mask |= LUA_MASKRET;
    if (std::strchr(text, 'l'))
        mask |= LUA_MASKLINE;
    if (count > 0)
        mask |= LUA_MASKCOUNT;
    return mask;
}

// The thread a debug.sethook or gethook call is about, and the index of its first other argument.
lua_State *HookThread(lua_State *L, int &arg) {
    if (lua_isthread(L, 1)) {
        arg = 1;
        return lua_tothread(L, 1);
    }
    arg = 0;
    return L;
}

// debug.sethook([thread,] hook, mask [, count]), as Lua's own, with the guard kept under the hook.
int SetHook(lua_State *L) {
    int arg = 0;
    lua_State *L1 = HookThread(L, arg);
    int mask = 0, count = 0;
    if (!lua_isnoneornil(L, arg + 1)) {
        const char *text = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = luaL_optint(L, arg + 3, 0);
        mask = MakeMask(text, count);
    }
    ForgetChained(L, L1);
    if (mask == 0) {
        SetGuardOnly(L1);
        return 0;
    }
    ChainedHookState state{mask & ~LUA_MASKCOUNT, count, count, ScriptGuard::kInstructions, 0,
                           LUA_NOREF, LUA_NOREF, LUA_NOREF};
    lua_pushvalue(L, arg + 1);
    state.functionRef = luaL_ref(L, LUA_REGISTRYINDEX);
    if (arg == 1)
        lua_pushvalue(L, 1);
    else
        lua_pushthread(L);
    state.threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
    ChainedHookState &kept = gChainedHooks[L1] = state;
    SetChained(L1, kept);
    return 0;
}

// debug.gethook([thread]): the script's hook, its mask and count, as Lua's own; nil for none.
int GetHook(lua_State *L) {
    int arg = 0;
    const auto found = gChainedHooks.find(HookThread(L, arg));
    if (found == gChainedHooks.end()) {
        lua_pushnil(L);
        lua_pushliteral(L, "");
        lua_pushinteger(L, 0);
        return 3;
    }
    const ChainedHookState &state = found->second;
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.functionRef);
    char mask[4];
    int length = 0;
    if (state.mask & LUA_MASKCALL)
        mask[length++] = 'c';
    if (state.mask & LUA_MASKRET)
        mask[length++] = 'r';
    if (state.mask & LUA_MASKLINE)
        mask[length++] = 'l';
    lua_pushlstring(L, mask, static_cast<size_t>(length));
    lua_pushinteger(L, state.count);
    return 3;
}

int Xpcall(lua_State *L);

// The error handler xpcall gives lua_pcall. The guard's unwinding passes through untouched; the
// script's handler (in the innermost xpcall's frame) takes any other error as from Lua's own
// xpcall, on a coroutine of the guard's when the error was raised from a hook.
int XpcallHandler(lua_State *L) {
    lua_settop(L, 1);
    if (lua_type(L, 1) == LUA_TSTRING && ScriptGuard::IsQuitError(lua_tostring(L, 1)))
        return 1;
    lua_Debug frame;
    bool found = false;
    for (int level = 1; !found && lua_getstack(L, level, &frame); ++level) {
        lua_getinfo(L, "f", &frame);
        found = lua_tocfunction(L, -1) == &Xpcall;
        lua_pop(L, 1);
    }
    if (!found || !lua_getlocal(L, &frame, 2))
        return 1;
    lua_insert(L, 1);
    if (gpRaisedFromHook != L) {
        lua_call(L, 1, 1);
        return 1;
    }
    gpRaisedFromHook = nullptr;
    lua_newthread(L);
    lua_insert(L, 1);
    if (RunOnRunner(L, 1) != 0)
        RaiseFromRunner(L);
    return 1;
}

// xpcall(f, handler), as Lua's own: the handler under f in this frame, the error handler that
// reaches it below both.
int Xpcall(lua_State *L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_insert(L, 2);
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    lua_remove(L, 2);
    return lua_gettop(L);
}

// The variable's number of seconds when it is set to a positive number; else the fallback, and a
// value that is set but unusable is named once (the engine reads the limits once a run).
double LimitFromEnvironment(const char *name, double fallback) {
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != text && *end == '\0' && value > 0.0 && value == value)
        return value;
    gGuardLog.Warning("%s=\"%s\" is not a positive number of seconds; the limit is %g s", name, text, fallback);
    return fallback;
}

} // namespace

void ScriptGuard::Check(lua_State *L) {
    ScriptGuardHook::Guard(L);
}

void ScriptGuard::EndScript(lua_State *L) {
    Quit();
    RaiseQuit(L);
}

bool ScriptGuard::IsQuitError(const char *message) {
    return message && Quitting() && std::strcmp(message, kQuitError) == 0;
}

void ScriptGuard::Reset() {
    sAttention.store(0, std::memory_order_relaxed);
    gEndReported = false;
    gWarnedFrame = ~0u;
    ++sFrame;
    sRunStart.store(Milliseconds(), std::memory_order_relaxed);
    ScriptGuardTimer::Notify();
}

void ScriptGuard::LastSeen(char *out, size_t size) {
    if (size == 0)
        return;
    for (;;) {
        const uint32_t before = gLastSeenSequence.load(std::memory_order_acquire);
        size_t length = 0;
        if ((before & 1u) == 0) {
            for (; length + 1 < size && length < sizeof gLastSeen; ++length) {
                out[length] = std::atomic_ref<char>(gLastSeen[length]).load(std::memory_order_relaxed);
                if (out[length] == '\0')
                    break;
            }
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && gLastSeenSequence.load(std::memory_order_relaxed) == before) {
            out[std::min(length, size - 1)] = '\0';
            return;
        }
    }
}

void ScriptGuard::SetCheckIn(bool (*checkIn)()) {
    gpCheckIn = checkIn;
}

void ScriptGuard::SetLimits(double warnSeconds, double endSeconds) {
    gWarnMilliseconds.store(ToMilliseconds(warnSeconds), std::memory_order_relaxed);
    gEndMilliseconds.store(ToMilliseconds(endSeconds), std::memory_order_relaxed);
    gWarnedFrame = ~0u;
    ScriptGuardTimer::Notify();
}

void ScriptGuard::SetLimitsFromEnvironment(bool headless) {
    const double warn = LimitFromEnvironment("QUORVANE_SCRIPT_WARN_SECONDS", kWarnSeconds);
    const double end = LimitFromEnvironment("QUORVANE_SCRIPT_END_SECONDS", kEndSeconds);
    SetLimits(warn, headless ? end : 0.0);
}

void ScriptGuard::Install(lua_State *L) {
    // The states of a closed state's threads go with it.
    gChainedHooks.clear();
    gpRaisedFromHook = nullptr;
    LuaCompat::GetGlobal(L, LUA_DBLIBNAME);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "sethook");
        const bool wholeLibrary = lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (wholeLibrary) {
            lua_pushcfunction(L, &SetHook);
            lua_setfield(L, -2, "sethook");
            lua_pushcfunction(L, &GetHook);
            lua_setfield(L, -2, "gethook");
        }
    }
    lua_pop(L, 1);
    lua_pushstring(L, "xpcall");
    lua_pushcfunction(L, &XpcallHandler);
    lua_pushcclosure(L, &Xpcall, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
    SetGuardOnly(L);
    ScriptGuardTimer::Start();
}

void ScriptGuard::ClearScriptHook(lua_State *L) {
    ForgetChained(L, L);
    SetGuardOnly(L);
}

void ScriptGuard::Shutdown() {
    ScriptGuardTimer::Stop();
}
