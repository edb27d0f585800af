/*
 * Writes the messages that accompany a native function's call from Lua: trace lines and count
 * errors on the console, argument warnings on the script log. The console lines take the script
 * line from ScriptState, the log lines from WriteCaller, which walks up the Lua stack. Argument
 * warnings go through tCurrentFrame, the thread's innermost native call, and are keyed by a place
 * so that repeats are counted and not written again.
 */
#include "script/LuaCallFrame.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Shared/Elements/LogChannel.h"
#include "core/ConsoleBase.h"
#include "platform/Cocoa/WarningTally.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptState.h"

namespace {

// The script author's diagnostics: beside the console, whose texts are the game's own.
constinit LogChannel gScriptLog("code", "Script", LogChannel::kWarning);

bool EndsWith(const char *text, size_t length, const char *suffix) {
    const size_t size = std::strlen(suffix);
    // The length must be that of the whole text, as strcmp compares up to the terminator. Testing
    // it first keeps the pointer from landing before the start of the text.
    return length >= size && std::strcmp(text + length - size, suffix) == 0;
}

} // namespace

bool LuaCallFrame::WrongCount(int expected, int received) {
    if (ConsoleBase *console = Error())
        *console << "Expected " << expected << " arguments, but received " << received << " arguments\n";
    // Empties the stack so that a result count taken afterwards does not mistake the rejected
    // arguments for results.
    lua_settop(mL, 0);
    return false;
}

void LuaCallFrame::WriteTrace() {
    if (ConsoleBase *console = ConsoleFor("ScriptOutput"))
        *console << (mFunction.mpName ? mFunction.mpName : "") << ":" << ScriptState::CallerLocation(mL) << "\n";
}

ConsoleBase *LuaCallFrame::Error() {
    ConsoleBase *console = ConsoleFor("ScriptError");
    if (console)
        *console << ScriptState::CallerLocation(mL) << ":" << "(" << (mFunction.mpName ? mFunction.mpName : "")
                 << ")";
    return console;
}

void LuaCallFrame::WrongResultCount(int declared, int actual) {
    if (ConsoleBase *console = Error())
        *console << "Should have returned " << declared << " values, but is returning " << actual << "\n";
}

bool LuaCallFrame::WriteCaller(lua_State *L, char *out, size_t size) {
    if (size == 0)
        return false;
    out[0] = '\0';
    // The nearest Lua function: a native called by a library function (pcall(io.lines, name)) is
    // placed at the script line that called the library function.
    lua_Debug caller;
    // Level 0 is the running native function itself, so the search starts at its caller.
    // lua_getstack fails past the outermost level, which ends the loop.
    for (int level = 1;; ++level) {
        if (!L || !lua_getstack(L, level, &caller) || !lua_getinfo(L, "Sl", &caller))
            return false;
        if (std::strcmp(caller.what, "C") != 0)
            break;
    }
    // Lua gives -1 when it has no line information for the function.
    if (caller.currentline < 0)
        return false;
    const char *source = caller.source ? caller.source : "";
    int written;
    if (source[0] == '@' || source[0] == '=') {
        // A file's chunk: the name the loader read; an enciphered twin stands for its script.
        const char *name = source + 1;
        const size_t length = std::strlen(name);
        if (EndsWith(name, length, ".lenc"))
            written = std::snprintf(out, size, "%.*s.lua:%d", static_cast<int>(length - 5), name, caller.currentline);
        else
            written = std::snprintf(out, size, "%s:%d", name, caller.currentline);
    } else {
        written = std::snprintf(out, size, "%s:%d", caller.short_src, caller.currentline);
    }
    // snprintf returns the length the full text would have had, so a text cut to fit still counts
    // as found.
    return written > 0;
}

bool LuaCallFrame::AppendCaller(lua_State *L, std::string &out) {
    char where[kCallerSize];
    if (!WriteCaller(L, where, sizeof where))
        return false;
    out += where;
    return true;
}

void LuaCallFrame::Describe(std::string &out) const {
    out += mFunction.mpName ? mFunction.mpName : "?";
    // Built apart from out, so that the parentheses are added only when a script line was found.
    std::string where;
    if (AppendCaller(mL, where)) {
        out += " (";
        out += where;
        out += ')';
    }
}

void LuaCallFrame::WarnArgument(lua_State *L, int index, const char *format, ...) {
    LuaCallFrame *frame = tCurrentFrame;
    // The frame must belong to this very Lua thread, or the warning would name a function that did
    // not receive the argument.
    if (!frame || frame->mL != L || frame->mbQuiet || frame->mbWarned)
        return;
    // Set before the channel is tested, so the call's one warning is used up even while the log is
    // off.
    frame->mbWarned = true;
    if (!gScriptLog.IsOn(LogChannel::kWarning))
        return;
    char problem[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    // The place is the function, the argument, the kind of problem (its format) and the script
    // line; the problem's text carries the value. A repeat builds it on the stack.
    char where[kCallerSize];
    WriteCaller(L, where, sizeof where);
    const char *name = frame->mFunction.mpName ? frame->mFunction.mpName : "";
    char place[kCallerSize + 512];
    std::snprintf(place, sizeof place, "argument\n%s\n%d\n%s\n%s", name, index, format, where);
    if (!gScriptLog.CountWarning(place, problem))
        return;
    std::string who;
    frame->Describe(who);
    gScriptLog.FirstWarning(place, "%s: argument %d %s", who.c_str(), index, problem);
}

// The whole line serves as the place, so only an identical line counts as a repeat.
void LuaCallFrame::WarnOnce(const std::string &line) { WarnOnce(line, std::string_view(), line); }

void LuaCallFrame::WarnOnce(std::string_view place, std::string_view value, const std::string &line) {
    if (gScriptLog.CountWarning(place, value))
        gScriptLog.FirstWarning(place, "%s", line.c_str());
}

bool LuaCallFrame::DescribeCurrent(lua_State *L, std::string &out) {
    const LuaCallFrame *frame = tCurrentFrame;
    if (!frame || frame->mL != L)
        return false;
    frame->Describe(out);
    return true;
}

void LuaCallFrame::EndRun() { WarningTally::EndRun(); }
