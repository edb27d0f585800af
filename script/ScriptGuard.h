#pragma once
// Keeps a script that never yields from holding the game. A count hook on every Lua thread of the
// engine's state answers, while Lua runs, what the game thread's own check-ins answer otherwise: a
// thread about to park the game thread (the quit question, a hidden application) gets its park, and
// a game that is quitting unwinds the running script with an error, raised again at every later
// instruction so that no pcall keeps it, and given to no xpcall handler. A script that runs past the
// warning limit without yielding is named once on the "Script" log; past the end limit (set for a
// headless run only) it is ended and the run with it, after an ERROR naming it. The guard's timer
// ends the run by itself when the limit finds no script taking its flag (a C call that does not
// return): it names the line where the guard last saw that run, and the script unwinds once the
// call returns.
//
// The hook's work is one relaxed atomic load: the guard's timer thread raises the attention flag at
// the limits, timed from the last NewFrame, so a loop of long library calls is named as soon as a
// loop of bare instructions. A script's own debug.sethook (under the author's debug setting) is
// chained behind the guard, its function run on a coroutine of the guard's own where the guard's
// hook stays on; the chained states are kept here, out of every script's reach.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include <lua.hpp>

class ScriptGuard {
public:
    // Instructions between two of the guard's hook calls: few enough that a loop of long library
    // calls (a megabyte's string.rep, a long table.concat) sees the flag within a fraction of a
    // second of the limit; the hook's call costs too little to show on a pure Lua loop.
    static constexpr int kInstructions = 256;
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
    // A new game: no quit, no park asked for, a run timed from now (the shell at its start; tests).
    static void Reset();
    // Any thread: the clock reading of the last NewFrame, which tells one run from the next.
    static uint32_t RunStarted() { return sRunStart.load(std::memory_order_relaxed); }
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
    // timed from the last of these before it. A coarse clock reading (no system call) and a store.
    static void NewFrame() {
        ++sFrame;
        sRunStart.store(Milliseconds(), std::memory_order_relaxed);
    }

    // What the guard's hook does at its call, for long native work that runs no Lua instructions
    // (pattern matching, building long strings): parks the game thread when asked, names or ends a
    // script past its limits, and unwinds the script (longjmp) once the game is quitting. Call it
    // only where a Lua error may be raised, with no C++ object alive that needs destroying.
    static void Check(lua_State *L);

    // Puts the guard's hook on the state's thread (the coroutines it makes inherit it), starts the
    // guard's timer thread when it is not running, makes xpcall pass the guard's unwinding through
    // its handler, and, when the state has the whole debug library, replaces debug.sethook and
    // debug.gethook by ones that keep the guard under the script's hook. One state at a time.
    static void Install(lua_State *L);
    // Removes a script's own hook from the thread: only the guard's stays.
    static void ClearScriptHook(lua_State *L);
    // Ends the timer thread (the engine's shutdown; tests). Install starts it again.
    static void Shutdown();

    // The clock of the limits: CLOCK_MONOTONIC at its coarse resolution, in milliseconds modulo 2^32
    // (differences stay right across the wrap).
    static uint32_t Milliseconds() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec / 1000000);
    }

private:
    friend class ScriptGuardHook;
    friend class ScriptGuardTimer;
    static constexpr uint32_t kQuitting = 0x80000000u;
    // Raised by the timer thread at a limit; the game thread then reads the clock.
    static constexpr uint32_t kClockDue = 0x40000000u;
    static inline std::atomic<uint32_t> sAttention{0};
    static inline std::atomic<uint32_t> sRunStart{0};
    static inline uint32_t sFrame = 0;
    static_assert(std::atomic<uint32_t>::is_always_lock_free, "the flag is set from signal handlers");
};
