#pragma once
// Keeps a script that never yields from holding the game. A count hook on every Lua thread of the
// engine's state answers, while Lua runs, what the game thread's own check-ins answer otherwise: a
// thread about to park the game thread (the quit question, a hidden application) gets its park, and
// a game that is quitting unwinds the running script with an error, raised again at every later
// instruction so that no pcall keeps it. A script that runs past the warning limit without yielding
// is named once on the "Script" log; past the end limit (set for a headless run only) it is ended
// and the run with it, after an ERROR naming it.
//
// The hook's usual work is one relaxed atomic load and a counter; the clock is read once every 2^20
// instructions. A script's own debug.sethook is chained behind the guard.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

class ScriptGuard {
public:
    // Instructions between two of the guard's hook calls.
    static constexpr int kInstructions = 4096;
    // The default limits in seconds.
    static constexpr double kWarnSeconds = 5.0;
    static constexpr double kEndSeconds = 30.0;

    // Any thread, async-signal-safe. Another thread is about to park the game thread: a running
    // script checks in (and stays parked while the park lasts) until CheckInDone, called once the
    // park was reached or given up.
    static void RequestCheckIn() { sAttention.fetch_add(1, std::memory_order_relaxed); }
    static void CheckInDone() { sAttention.fetch_sub(1, std::memory_order_relaxed); }
    // Any thread, async-signal-safe: the game ends. Running scripts are unwound from now on.
    static void Quit() { sAttention.fetch_or(kQuitting, std::memory_order_relaxed); }
    static bool Quitting() { return (sAttention.load(std::memory_order_relaxed) & kQuitting) != 0; }
    // The game ends from inside a script (os.exit): quits, and unwinds the calling script at once.
    [[noreturn]] static void EndScript(lua_State *L);
    // Whether the error text is the unwinding of a quitting game (nobody reports it as a failure).
    static bool IsQuitError(const char *message);
    // A new game: no quit, no park asked for (the shell at its start; tests).
    static void Reset();
    // Any thread: copies "file.lua:7", where the guard last saw a script run (at its warning, its
    // end and the quit's unwinding), or "" when it saw none; the shell names it when the game
    // thread does not end after a quit.
    static void LastSeen(char *out, size_t size);

    // The seam to the game thread's check-in (true when it had been parked): filled by the engine
    // at its start, cleared at its end. Without one, parks are not answered.
    static void SetCheckIn(bool (*checkIn)());
    // The limits in seconds; an end limit of 0 never ends a script.
    static void SetLimits(double warnSeconds, double endSeconds);
    // The limits a run is given: QUORVANE_SCRIPT_WARN_SECONDS and QUORVANE_SCRIPT_END_SECONDS when
    // set to a positive number, else the defaults; the end limit only for a headless run.
    static void SetLimitsFromEnvironment(bool headless);

    // A frame begins, or the engine starts or resumes a script: a script's run without yielding is
    // timed from the last of these before it.
    static void NewFrame() { ++sFrame; }

    // What the guard's hook does at its call, for long native work that runs no Lua instructions
    // (pattern matching, building long strings): parks the game thread when asked, names or ends a
    // script past its limits, and unwinds the script (longjmp) once the game is quitting. Call it
    // only where a Lua error may be raised, with no C++ object alive that needs destroying.
    static void Check(lua_State *L);

    // Puts the guard's hook on the state's thread (the coroutines it makes inherit it) and replaces
    // debug.sethook and debug.gethook by ones that keep the guard under the script's hook.
    static void Install(lua_State *L);
    // Removes a script's own hook from the thread: only the guard's stays.
    static void ClearScriptHook(lua_State *L);

private:
    friend class ScriptGuardHook;
    static constexpr uint32_t kQuitting = 0x80000000u;
    static inline std::atomic<uint32_t> sAttention{0};
    static inline uint32_t sFrame = 0;
    static_assert(std::atomic<uint32_t>::is_always_lock_free, "the flag is set from signal handlers");
};
