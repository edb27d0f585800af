#pragma once
// The memory of the engine's Lua state. Every block goes through the tracking allocator (owner
// "LUA"), and the scripts hold at most a limit of Lua's bytes (what collectgarbage("count") counts):
// past it, an allocation a script makes is refused, and the script gets Lua's own "not enough
// memory" error. The bytes the engine holds for scripts (core/HeldForScripts: property keys and
// values set from scripts) count with Lua's, and a native function that would pass the limit by
// them raises the same error. What the engine itself allocates in Lua (between scripts, and inside a native
// function) is never refused by the limit: a refusal there would reach Lua's panic, or unwind a
// native function through its C++ frames. Nor is anything refused once the game quits (the
// guard's unwinding makes its error value).
//
// A script runs while a Run lives: the engine makes one around each protected call that runs
// script code. Inside it, a native function's call frame (it makes itself the resource layer's
// requester) or an EngineWork marks the engine's own work.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <lua.hpp>

#include "resource/ResourceRequester.h"

class ScriptMemory {
public:
    // The default limit in megabytes (2^20 bytes).
    static constexpr uint32_t kDefaultLimitMB = 256;

    // The allocator of lua_newstate.
    static void *Allocate(void *, void *block, size_t oldSize, size_t size);
    // Lua's bytes in use in the states made with Allocate.
    static size_t InUse();
    static size_t Limit() { return sLimit; }
    static void SetLimit(size_t bytes) { sLimit = bytes; }
    // QUORVANE_SCRIPT_MEMORY_MB when set to a positive whole number, else the default (and one
    // WARNING naming the unusable setting).
    static void SetLimitFromEnvironment();

    // A script runs on the thread L (whose stack names where an allocation was refused) until it ends.
    class Run {
    public:
        explicit Run(lua_State *L)
            : mL(L), mpRequester(ResourceRequester::Current()), mpWork(tpWork), mpOuter(tpRun) {
            tpRun = this;
            sRunsUnderWay.fetch_add(1, std::memory_order_relaxed);
        }
        ~Run() {
            sRunsUnderWay.fetch_sub(1, std::memory_order_relaxed);
            tpRun = mpOuter;
            // A native function unwound by an error leaves no mark of the engine's work behind.
            tpWork = mpWork;
        }
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

    private:
        friend class ScriptMemory;
        lua_State *mL;
        const ResourceRequester *mpRequester;
        const void *mpWork;
        Run *mpOuter;
    };
    // Any thread: whether a script's run is under way on some thread (the guard's timer ends a run
    // stuck in a call, never the engine's own work between runs).
    static bool RunUnderWay() { return sRunsUnderWay.load(std::memory_order_relaxed) != 0; }

    // The engine's own work inside a script's run, for native code that makes no call frame (a
    // metamethod, a finalizer of the engine's).
    class EngineWork {
    public:
        EngineWork() : mpOuter(tpWork) { tpWork = this; }
        ~EngineWork() { tpWork = mpOuter; }
        EngineWork(const EngineWork &) = delete;
        EngineWork &operator=(const EngineWork &) = delete;

    private:
        const void *mpOuter;
    };

    // Whether a script may make the engine hold that many more bytes (core/HeldForScripts): always
    // outside a script's run and once the game quits; else false when Lua's bytes, the bytes held
    // for scripts and these would pass the limit, after the WARNING names the script line that
    // called (L's). The caller then raises RaiseRefused.
    static bool MayHold(lua_State *L, size_t bytes) {
        if (tpRun && bytes > 0) [[unlikely]]
            return MayHoldInRun(L, bytes);
        return true;
    }
    // Lua's "not enough memory" error in the native function that MayHold refused, once every C++
    // object of its frame is gone (the error unwinds the function without running destructors).
    [[noreturn]] static void RaiseRefused(lua_State *L);
    // Replaces string.rep by one that knows the size of its result first: a result past what the
    // limit leaves is refused at once, without building it piece by piece; the script guard looks
    // in after every megabyte built.
    static void OpenLibrary(lua_State *L);

private:
    // Whether an allocation past the limit is refused (a script's own), noting where the script is.
    [[gnu::cold]] static bool Refuses();
    [[gnu::cold]] static bool MayHoldInRun(lua_State *L, size_t bytes);
    // The refusal's WARNING (once a place), written when it comes: a pcall may catch the error.
    [[gnu::cold]] static void WarnRefusal();

    static inline size_t sLimit = size_t{kDefaultLimitMB} << 20;
    __attribute__((tls_model("initial-exec"))) static inline constinit thread_local Run *tpRun = nullptr;
    static inline std::atomic<uint32_t> sRunsUnderWay{0};
    __attribute__((tls_model("initial-exec"))) static inline constinit thread_local const void *tpWork = nullptr;
};
