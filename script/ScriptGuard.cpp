#include "script/ScriptGuard.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Shared/Elements/LogChannel.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "script/LuaCompat.h"

namespace {

// The script author's diagnostics, on the channel of the call frame's warnings.
constinit LogChannel gGuardLog("code", "Script", LogChannel::kWarning);

constexpr char kQuitError[] = "the game is quitting";
// Hook calls between two clock readings: 256 x 4096 = 2^20 instructions.
constexpr uint32_t kCallsPerClockReading = 256;

using CheckInFunction = bool (*)();
constinit CheckInFunction gpCheckIn = nullptr;
constinit double gWarnSeconds = ScriptGuard::kWarnSeconds;
constinit double gEndSeconds = 0.0;

// The run being timed: the frame it was first seen in and when; whether it was named.
constinit uint32_t gCalls = 0;
constinit uint32_t gTimedFrame = ~0u;
constinit double gRunStart = 0.0;
constinit bool gWarned = false;

// The registry's table of scripts' hooks: thread -> ChainedHookState (its function in the environment).
char gScriptHooksKey;

struct ChainedHookState {
    int mask;       // the script's call, return and line bits
    int count;      // the script's instruction count (0: none)
    int scriptLeft; // instructions until the script's next count event
    int guardLeft;  // instructions until the guard's next call
    int period;     // the hook's count as set
};

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

void NoteLastSeen(const std::string &where) {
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

// The clock side: the first reading of a frame starts the run's time.
void CheckClock(lua_State *L, uint32_t frame) {
    const double now = Now();
    if (gTimedFrame != frame) {
        gTimedFrame = frame;
        gRunStart = now;
        gWarned = false;
        return;
    }
    const double seconds = now - gRunStart;
    if (!gWarned && seconds >= gWarnSeconds) {
        gWarned = true;
        WarnLongRun(L, seconds);
    }
    if (gEndSeconds > 0.0 && seconds >= gEndSeconds) {
        ReportEnded(L, seconds);
        ScriptGuard::Quit();
        // The engine's loop ends at this frame's messages, through the engine's shutdown.
        Windows::PostQuitMessage(1);
        RaiseQuit(L);
    }
}

} // namespace

// The guard's work at one of its hook calls; out of the class so the hooks of this file reach it.
class ScriptGuardHook {
public:
    static void Guard(lua_State *L) {
        const uint32_t attention = ScriptGuard::sAttention.load(std::memory_order_relaxed);
        if (attention != 0) [[unlikely]]
            Attend(L, attention);
        if (++gCalls % kCallsPerClockReading == 0) [[unlikely]]
            CheckClock(L, ScriptGuard::sFrame);
    }

private:
    static void Attend(lua_State *L, uint32_t attention) {
        if ((attention & ~ScriptGuard::kQuitting) != 0 && gpCheckIn && gpCheckIn()) {
            // The time parked is not the script's.
            gRunStart = Now();
        }
        if (ScriptGuard::Quitting()) {
            SeenRunningAt(L);
            RaiseQuit(L);
        }
    }
};

namespace {

void GuardHook(lua_State *L, lua_Debug *) {
    ScriptGuardHook::Guard(L);
}

void PushScriptHooks(lua_State *L) {
    lua_pushlightuserdata(L, &gScriptHooksKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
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

// Calls the script's hook for the event, as Lua's debug library does: the event's name and, for a
// line, the line. Its errors go on to the script.
void CallScriptHook(lua_State *L, int entry, lua_Debug *ar) {
    lua_getfenv(L, entry);
    lua_rawgeti(L, -1, 1);
    if (lua_isfunction(L, -1)) {
        lua_pushstring(L, kEventNames[ar->event]);
        if (ar->currentline >= 0)
            lua_pushinteger(L, ar->currentline);
        else
            lua_pushnil(L);
        lua_call(L, 2, 0);
    }
    lua_pop(L, 1);
}

// The hook of a thread that has a script's hook too: the guard at its own period, the script's
// hook at its events and count.
void ChainedHook(lua_State *L, lua_Debug *ar) {
    const int top = lua_gettop(L);
    PushScriptHooks(L);
    lua_pushthread(L);
    lua_rawget(L, -2);
    auto *state = static_cast<ChainedHookState *>(lua_touserdata(L, -1));
    if (!state) {
        // A coroutine made by a thread with a script's hook inherits only the guard.
        lua_settop(L, top);
        SetGuardOnly(L);
        ScriptGuardHook::Guard(L);
        return;
    }
    const int entry = lua_gettop(L);
    if (ar->event != LUA_HOOKCOUNT) {
        // Under call and return events the count's own events can stay away (the events' hook
        // functions run with hooks off and take the count's turns): the guard looks at each of them.
        ScriptGuardHook::Guard(L);
        CallScriptHook(L, entry, ar);
        lua_settop(L, top);
        return;
    }
    const int ran = state->period;
    bool guardDue = false, scriptDue = false;
    if ((state->guardLeft -= ran) <= 0) {
        guardDue = true;
        state->guardLeft = ScriptGuard::kInstructions;
    }
    if (state->count > 0 && (state->scriptLeft -= ran) <= 0) {
        scriptDue = true;
        state->scriptLeft = state->count;
    }
    SetChained(L, *state);
    if (guardDue)
        ScriptGuardHook::Guard(L);
    if (scriptDue)
        CallScriptHook(L, entry, ar);
    lua_settop(L, top);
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

void PushThreadKey(lua_State *L, int arg) {
    if (arg == 1)
        lua_pushvalue(L, 1);
    else
        lua_pushthread(L);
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
    PushScriptHooks(L);
    const int hooks = lua_gettop(L);
    PushThreadKey(L, arg);
    if (mask == 0) {
        lua_pushnil(L);
        lua_rawset(L, hooks);
        SetGuardOnly(L1);
        return 0;
    }
    auto *state = static_cast<ChainedHookState *>(lua_newuserdata(L, sizeof(ChainedHookState)));
    *state = ChainedHookState{mask & ~LUA_MASKCOUNT, count, count, ScriptGuard::kInstructions, 0};
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, arg + 1);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
    lua_rawset(L, hooks);
    SetChained(L1, *state);
    return 0;
}

// debug.gethook([thread]): the script's hook, its mask and count, as Lua's own; nil for none.
int GetHook(lua_State *L) {
    int arg = 0;
    HookThread(L, arg);
    PushScriptHooks(L);
    PushThreadKey(L, arg);
    lua_rawget(L, -2);
    const auto *state = static_cast<const ChainedHookState *>(lua_touserdata(L, -1));
    if (!state) {
        lua_pushnil(L);
        lua_pushliteral(L, "");
        lua_pushinteger(L, 0);
        return 3;
    }
    lua_getfenv(L, -1);
    lua_rawgeti(L, -1, 1);
    char mask[4];
    int length = 0;
    if (state->mask & LUA_MASKCALL)
        mask[length++] = 'c';
    if (state->mask & LUA_MASKRET)
        mask[length++] = 'r';
    if (state->mask & LUA_MASKLINE)
        mask[length++] = 'l';
    lua_pushlstring(L, mask, static_cast<size_t>(length));
    lua_pushinteger(L, state->count);
    return 3;
}

double LimitFromEnvironment(const char *name, double fallback) {
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    return end != text && *end == '\0' && value > 0.0 ? value : fallback;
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
    gTimedFrame = ~0u;
    gWarned = false;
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
    gWarnSeconds = warnSeconds;
    gEndSeconds = endSeconds;
    gTimedFrame = ~0u;
}

void ScriptGuard::SetLimitsFromEnvironment(bool headless) {
    const double warn = LimitFromEnvironment("QUORVANE_SCRIPT_WARN_SECONDS", kWarnSeconds);
    const double end = LimitFromEnvironment("QUORVANE_SCRIPT_END_SECONDS", kEndSeconds);
    SetLimits(warn, headless ? end : 0.0);
}

void ScriptGuard::Install(lua_State *L) {
    lua_pushlightuserdata(L, &gScriptHooksKey);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    LuaCompat::GetGlobal(L, LUA_DBLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &SetHook);
        lua_setfield(L, -2, "sethook");
        lua_pushcfunction(L, &GetHook);
        lua_setfield(L, -2, "gethook");
    }
    lua_pop(L, 1);
    SetGuardOnly(L);
}

void ScriptGuard::ClearScriptHook(lua_State *L) {
    PushScriptHooks(L);
    if (lua_istable(L, -1)) {
        lua_pushthread(L);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    SetGuardOnly(L);
}
