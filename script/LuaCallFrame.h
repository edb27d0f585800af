#pragma once
// The frame every native script function shares: the argument-count check, the trace line, the
// error prefix (caller location, ":", the function's name in parentheses) and the result-count
// check. Native functions raise no Lua errors; they report on "ScriptError" and go on.
//
// While it lives the frame is the thread's innermost native call: the argument readers name it in
// the warning they write for an argument the function cannot use, and the resource layer names it
// as the requester of a resource whose file is missing. Entering costs two pointer stores; the
// script's file and line are only looked up when a line is written.
#include <cstddef>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "resource/ResourceRequester.h"
#include "script/LuaFunctionRegObject.h"

class ConsoleBase;

class LuaCallFrame final : public ResourceRequester {
public:
    // A query answers "there is none" for what it is given (an agent that does not exist, a value
    // it cannot use) as its result: its readers write no warning.
    enum Kind { kCommand, kQuery };

    // Entering and leaving are inline (forced: a category's file holds hundreds of calls, past the
    // compiler's own growth limits): the good path of a call stores the frame's fields and the
    // thread's two pointers and calls nothing of the engine's.
    [[gnu::always_inline]] LuaCallFrame(lua_State *L, const LuaFunctionRegObject &function, Kind kind = kCommand)
        : mL(L), mFunction(function), mpOuter(tCurrentFrame), mbQuiet(kind == kQuery), mRequesterScope(*this) {
        tCurrentFrame = this;
    }
    [[gnu::always_inline]] ~LuaCallFrame() { tCurrentFrame = mpOuter; }
    LuaCallFrame(const LuaCallFrame &) = delete;
    LuaCallFrame &operator=(const LuaCallFrame &) = delete;

    int ArgumentCount() const { return lua_gettop(mL); }
    // False, after the error line and with the stack cleared, when the count is not the expected
    // one; else the trace line when the function is traced, and true.
    [[gnu::always_inline]] bool Expect(int count) {
        const int received = lua_gettop(mL);
        if (received != count) [[unlikely]]
            return WrongCount(count, received);
        Trace();
        return true;
    }
    // The trace line, for functions that check no count.
    [[gnu::always_inline]] void Trace() {
        if (mFunction.mbTrace) [[unlikely]]
            WriteTrace();
    }
    // The error prefix on "ScriptError"; the caller writes the rest of the line. Null without a console.
    [[gnu::cold]] ConsoleBase *Error();
    // Reports a result count other than the declared one; answers the actual count.
    [[gnu::always_inline]] int Return(int declared) {
        const int actual = lua_gettop(mL);
        if (actual != declared) [[unlikely]]
            WrongResultCount(declared, actual);
        return actual;
    }

    // Yields the calling script thread, as the function's return value. Lua raises its error for a
    // yield it cannot make (across a C call, as inside pcall) from lua_yield itself, by a jump past
    // this frame's end: so the frame ends first, and its destructor repeats the same stores.
    [[gnu::always_inline]] int Yield() {
        tCurrentFrame = mpOuter;
        mRequesterScope.End();
        return lua_yield(mL, 0);
    }

    // "Name (file.lua:line)": the function and the script line that called it.
    void Describe(std::string &out) const override;

    // The argument readers' warning: one WARNING line on the script log, "<function> (<file>:<line>):
    // argument <index> <problem>", for the innermost native call of this thread on that Lua state.
    // Nothing outside a native call, in a query, or after the call's first warning.
    // Once a place a run: the place is the function, the argument, the kind of problem (the format)
    // and the script line, whatever the value; the first value is shown, and the repeats, with the
    // other values they came with, are counted for EndRun.
    [[gnu::cold]] static void WarnArgument(lua_State *L, int index, const char *format, ...)
        __attribute__((format(printf, 3, 4)));
    // Writes the line as a WARNING on the script log unless it was written before this run; its
    // repeats are counted with the argument warnings', and EndRun writes the count.
    [[gnu::cold]] static void WarnOnce(const std::string &line);
    // The same, once a place: the line is written the first time the place comes this run, and
    // the value (the part of the line that changes from one time to the next) is counted.
    [[gnu::cold]] static void WarnOnce(std::string_view place, std::string_view value, const std::string &line);
    // At the end of the engine's run: one line for each warning place that came more than once,
    // with how often and with how many other values (every warning kept once a place, the file,
    // scene, string-table and save warnings too); the next run starts with none written.
    static void EndRun();
    // Appends "Name (file.lua:line)" of this thread's innermost native call when it runs on that Lua
    // state; false, with nothing appended, when none does.
    static bool DescribeCurrent(lua_State *L, std::string &out);
    // Appends the script file and line calling the running native function ("game.lua:7"; the
    // enciphered twin's chunk under its script's name), through library functions that called it
    // for a script (pcall); false, with nothing appended, when no Lua function called it.
    static bool AppendCaller(lua_State *L, std::string &out);
    // The same into a buffer of the caller's, cut to fit (kCallerSize holds a script path of any
    // usual length), allocating nothing; false, with an empty text, when no Lua function called.
    static bool WriteCaller(lua_State *L, char *out, size_t size);
    static constexpr size_t kCallerSize = 1024;

private:
    // The lines of the rare paths, out of line.
    [[gnu::cold]] bool WrongCount(int expected, int received);
    [[gnu::cold]] void WrongResultCount(int declared, int actual);
    [[gnu::noinline]] void WriteTrace();

    // The innermost native call of the thread; each frame keeps the one it replaced. Reached as the
    // requester's pointer is (constant-initialised, initial-exec): one load or store, no call.
    __attribute__((tls_model("initial-exec"))) static inline constinit thread_local LuaCallFrame *tCurrentFrame =
        nullptr;

    lua_State *mL;
    const LuaFunctionRegObject &mFunction;
    LuaCallFrame *mpOuter;
    bool mbQuiet;
    bool mbWarned = false;
    ResourceRequester::Scope mRequesterScope;
};
