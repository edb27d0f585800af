#include "script/LuaCallFrame.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Shared/Elements/LogChannel.h"
#include "core/ConsoleBase.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptState.h"

namespace {

// The script author's diagnostics: beside the console, whose texts are the game's own.
constinit LogChannel gScriptLog("code", "Script", LogChannel::kWarning);

// The warnings written this run, by their text (function, script line, argument and problem), with
// how often each came.
std::mutex gWarnedMutex;
std::map<std::string, uint32_t> gWarnedTimes;

bool EndsWith(const char *text, size_t length, const char *suffix) {
    const size_t size = std::strlen(suffix);
    return length >= size && std::strcmp(text + length - size, suffix) == 0;
}

} // namespace

bool LuaCallFrame::WrongCount(int expected, int received) {
    if (ConsoleBase *console = Error())
        *console << "Expected " << expected << " arguments, but received " << received << " arguments\n";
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

bool LuaCallFrame::AppendCaller(lua_State *L, std::string &out) {
    lua_Debug caller;
    if (!L || !lua_getstack(L, 1, &caller) || !lua_getinfo(L, "Sl", &caller) || caller.currentline < 0)
        return false;
    const char *source = caller.source ? caller.source : "";
    if (source[0] == '@' || source[0] == '=') {
        // A file's chunk: the name the loader read; an enciphered twin stands for its script.
        const char *name = source + 1;
        const size_t length = std::strlen(name);
        if (EndsWith(name, length, ".lenc")) {
            out.append(name, length - 5);
            out += ".lua";
        } else {
            out.append(name, length);
        }
    } else {
        out += caller.short_src;
    }
    out += ':';
    out += std::to_string(caller.currentline);
    return true;
}

void LuaCallFrame::Describe(std::string &out) const {
    out += mFunction.mpName ? mFunction.mpName : "?";
    std::string where;
    if (AppendCaller(mL, where)) {
        out += " (";
        out += where;
        out += ')';
    }
}

void LuaCallFrame::WarnArgument(lua_State *L, int index, const char *format, ...) {
    LuaCallFrame *frame = tCurrentFrame;
    if (!frame || frame->mL != L || frame->mbQuiet || frame->mbWarned)
        return;
    frame->mbWarned = true;
    if (!gScriptLog.IsOn(LogChannel::kWarning))
        return;
    char problem[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    std::string who;
    frame->Describe(who);
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    char line[1400];
    std::snprintf(line, sizeof line, "%s: argument %d %s", who.c_str(), index, problem);
    WarnOnce(line);
}

void LuaCallFrame::WarnOnce(const std::string &line) {
    if (!gScriptLog.IsOn(LogChannel::kWarning))
        return;
    {
        std::lock_guard<std::mutex> lock(gWarnedMutex);
        if (++gWarnedTimes[line] > 1)
            return;
    }
    gScriptLog.Warning("%s", line.c_str());
}

bool LuaCallFrame::DescribeCurrent(lua_State *L, std::string &out) {
    const LuaCallFrame *frame = tCurrentFrame;
    if (!frame || frame->mL != L)
        return false;
    frame->Describe(out);
    return true;
}

void LuaCallFrame::EndRun() {
    std::map<std::string, uint32_t> warned;
    {
        std::lock_guard<std::mutex> lock(gWarnedMutex);
        warned.swap(gWarnedTimes);
    }
    for (const auto &[line, times] : warned)
        if (times > 1)
            gScriptLog.Warning("%s (%u times this run)", line.c_str(), times);
}
