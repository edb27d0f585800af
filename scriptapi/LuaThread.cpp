// The category "LuaThread": script functions that start script threads, pause the current one,
// put threads to sleep, wake and kill them, and ask after them. The scheduling itself is the script
// manager's; these functions change a thread record's state or hand it to the manager.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"

LUA_SCRIPT_FUNCTION(LuaThread, ThreadStart, "thread ThreadStart(function_to_start)",
                    "Starts a new thread of execution.\nThe thread begins execution immeadiatly.");
LUA_SCRIPT_FUNCTION(LuaThread, GetCurrentThread, "thread GetCurrentThread()",
                    "Get the currently executing thread.");
LUA_SCRIPT_FUNCTION(LuaThread, Yield, "nil Yield()", "Causes this thread to halt execution for one frame.");
LUA_SCRIPT_FUNCTION(LuaThread, Sleep, "nil Sleep(seconds)",
                    "Causes this thread to halt execution for the given number of seconds.");
LUA_SCRIPT_FUNCTION(LuaThread, ThreadSleep, "nil ThreadSleep(thread)",
                    "Causes a thread to halt execution till someone else wakes it up.");
LUA_SCRIPT_FUNCTION(LuaThread, ThreadWake, "nil ThreadWake(thread)",
                    "Causes a sleeping thread to resume execution.");
LUA_SCRIPT_FUNCTION(LuaThread, ThreadSleepAll, "nil ThreadSleepAll()",
                    "Causes all threads to halt execution till someone else wakes them up.");
LUA_SCRIPT_FUNCTION(LuaThread, ThreadWakeAll, "nil ThreadWakeAll()",
                    "Causes all sleeping threads to resume execution.");
LUA_SCRIPT_FUNCTION(LuaThread, ThreadKill, "nil ThreadKill(thread)", "Kills the specified thread.");
LUA_SCRIPT_FUNCTION(LuaThread, ThreadIsRunning, "d_bool ThreadIsRunning(thread)",
                    "Returns true if the given thread is executing.");

static int luaThreadStart(lua_State *L) {
    LuaCallFrame frame(L, sThreadStartReg);
    frame.Trace();
    // Only Lua functions make coroutines: a native function would raise Lua's own error in the caller.
    if (!lua_isfunction(L, 1) || lua_iscfunction(L, 1)) {
        if (ConsoleBase *console = frame.Error())
            *console << "Parameter is not a function!\n";
        lua_settop(L, 0);
        return 0;
    }
    ScriptObject *thread = ScriptManager::StartThread(L, 1);
    lua_settop(L, 0);
    if (thread)
        thread->PushTable(L);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaGetCurrentThread(lua_State *L) {
    LuaCallFrame frame(L, sGetCurrentThreadReg);
    if (!frame.Expect(0))
        return 0;
    // Outside a script thread (a script file's top-level code) there is none: nil.
    if (ScriptObject *thread = ScriptManager::GetCurrentThread())
        thread->PushTable(L);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

// Lua raises its error for a yield it cannot make (across a C call, as inside pcall or dofile)
// from lua_yield itself: the functions that yield do so after their call frame has ended.
static bool YieldCall(lua_State *L) {
    LuaCallFrame frame(L, sYieldReg);
    if (!frame.Expect(0))
        return false;
    // Lua refuses to yield the main state: outside a script thread the call does nothing.
    return ScriptManager::GetCurrentThread() != nullptr;
}

static int luaYield(lua_State *L) { return YieldCall(L) ? lua_yield(L, 0) : 0; }

static bool SleepCall(lua_State *L) {
    LuaCallFrame frame(L, sSleepReg);
    if (!frame.Expect(1))
        return false;
    const float seconds = LuaArguments::ReadFloat(L, 1);
    // A time before now wakes the thread at the next update, as no time does, and NaN never
    // wakes it: both are named.
    if (!(seconds >= 0.0f) && lua_isnumber(L, 1)) [[unlikely]]
        ScriptArguments::WarnExpected(L, 1, "a number of seconds, 0 or more");
    lua_settop(L, 0);
    ScriptObject *thread = ScriptManager::GetCurrentThread();
    if (!thread)
        return false;
    // A thread killed while it ran stays killed: the next update destroys it.
    if (thread->mState != ScriptObject::eKillRequested) {
        thread->mState = ScriptObject::eSleeping;
        thread->mbTimed = true;
        thread->mSeconds = seconds;
    }
    return true;
}

static int luaSleep(lua_State *L) { return SleepCall(L) ? lua_yield(L, 0) : 0; }

static int luaThreadSleep(lua_State *L) {
    LuaCallFrame frame(L, sThreadSleepReg);
    if (!frame.Expect(1))
        return 0;
    ScriptObject *thread = ScriptManager::GetScriptObject(L, 1);
    lua_settop(L, 0);
    if (thread)
        ScriptManager::SleepThread(thread, nullptr);
    return frame.Return(0);
}

static int luaThreadWake(lua_State *L) {
    LuaCallFrame frame(L, sThreadWakeReg);
    if (!frame.Expect(1))
        return 0;
    ScriptObject *thread = ScriptManager::GetScriptObject(L, 1);
    lua_settop(L, 0);
    if (thread)
        ScriptManager::WakeThread(thread);
    return frame.Return(0);
}

static int luaThreadSleepAll(lua_State *L) {
    LuaCallFrame frame(L, sThreadSleepAllReg);
    if (!frame.Expect(0))
        return 0;
    ScriptManager::SleepAllThreads();
    return frame.Return(0);
}

static int luaThreadWakeAll(lua_State *L) {
    LuaCallFrame frame(L, sThreadWakeAllReg);
    if (!frame.Expect(0))
        return 0;
    ScriptManager::WakeAllThreads();
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaThreadKill(lua_State *L) {
    LuaCallFrame frame(L, sThreadKillReg);
    if (!frame.Expect(1))
        return 0;
    if (ScriptObject *thread = ScriptManager::GetScriptObject(L, 1)) {
        if (thread->mState == ScriptObject::eObject) {
            if (ConsoleBase *console = frame.Error())
                *console << "Parameter is not a thread!\n";
        } else {
            thread->mState = ScriptObject::eKillRequested;
        }
    }
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaThreadIsRunning(lua_State *L) {
    LuaCallFrame frame(L, sThreadIsRunningReg, LuaCallFrame::kQuery);
    if (!frame.Expect(1))
        return 0;
    ScriptObject *thread = ScriptManager::GetScriptObject(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(
        L, thread && (thread->mState == ScriptObject::eRunning || thread->mState == ScriptObject::eSleeping));
    return frame.Return(1);
}
