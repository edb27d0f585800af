// Native functions for the tests, registered the way every category registers its own: they wait,
// wake, report where they were called from and answer thread states.
#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

// Gives test scripts native functions that suspend, start and inspect script threads, build tables
// and print through the console. Each registration line supplies the `s...Reg` object that the
// matching body below passes to its LuaCallFrame. Most bodies then check their argument count,
// read the arguments, clear the Lua stack and act through ScriptManager. A failed check returns no
// results.
LUA_SCRIPT_FUNCTION(LuaThread, TestSleep, "nil TestSleep(seconds)", "Sleeps the calling thread.");
LUA_SCRIPT_FUNCTION(LuaThread, TestYield, "nil TestYield()", "Yields for one frame.");
LUA_SCRIPT_FUNCTION(LuaThread, TestThreadSleep, "nil TestThreadSleep(thread)", "");
LUA_SCRIPT_FUNCTION(LuaThread, TestThreadWake, "nil TestThreadWake(thread)", "");
LUA_SCRIPT_FUNCTION(LuaThread, TestThreadState, "int TestThreadState(thread)", "");
LUA_SCRIPT_FUNCTION(LuaThread, TestCurrentThread, "thread TestCurrentThread()", "");
LUA_SCRIPT_FUNCTION(LuaThread, TestThreadStart, "nil TestThreadStart(function)", "Starts a thread of the function.");
LUA_SCRIPT_FUNCTION(LuaMisc, TestWhere, "nil TestWhere()", "Prints the caller's location.");
LUA_SCRIPT_FUNCTION(LuaMisc, TestTrace, "nil TestTrace(apiFunction,onOff)", "");
LUA_SCRIPT_FUNCTION(LuaMisc, TestMakeTables, "table TestMakeTables(count)", "A table of that many empty tables.");

static int luaTestMakeTables(lua_State *L) {
    LuaCallFrame frame(L, sTestMakeTablesReg);
    if (!frame.Expect(1))
        return 0;
    const int count = static_cast<int>(lua_tonumber(L, 1));
    // Clearing the stack puts the new table at index 1, which the rawseti below relies on.
    lua_settop(L, 0);
    // The count only presizes the array part. A count of 0 or less gives an empty table, as the
    // loop never runs.
    lua_createtable(L, count > 0 ? count : 0, 0);
    for (int i = 1; i <= count; ++i) {
        lua_newtable(L);
        lua_rawseti(L, 1, i);
    }
    return frame.Return(1);
}

static int luaTestSleep(lua_State *L) {
    LuaCallFrame frame(L, sTestSleepReg);
    if (!frame.Expect(1))
        return 0;
    const auto seconds = static_cast<float>(lua_tonumber(L, 1));
    lua_settop(L, 0);
    ScriptObject *thread = ScriptManager::GetCurrentThread();
    // Outside a script thread there is nothing to suspend, so the call returns at once instead of
    // yielding.
    if (!thread)
        return 0;
    thread->mState = ScriptObject::eSleeping;
    thread->mbTimed = true;
    thread->mSeconds = seconds;
    // The state and time are set first, because nothing after lua_yield runs in this function.
    return lua_yield(L, 0);
}

static int luaTestYield(lua_State *L) {
    LuaCallFrame frame(L, sTestYieldReg);
    if (!frame.Expect(0) || !ScriptManager::GetCurrentThread())
        return 0;
    // Unlike TestSleep, this leaves the thread's state and timer fields untouched.
    return lua_yield(L, 0);
}

static int luaTestThreadSleep(lua_State *L) {
    LuaCallFrame frame(L, sTestThreadSleepReg);
    if (!frame.Expect(1))
        return 0;
    ScriptManager::SleepThread(ScriptManager::GetScriptObject(L, 1), nullptr);
    lua_settop(L, 0);
    return 0;
}

static int luaTestThreadWake(lua_State *L) {
    LuaCallFrame frame(L, sTestThreadWakeReg);
    if (!frame.Expect(1))
        return 0;
    ScriptObject *thread = ScriptManager::GetScriptObject(L, 1);
    lua_settop(L, 0);
    ScriptManager::WakeThread(thread);
    return 0;
}

static int luaTestThreadState(lua_State *L) {
    LuaCallFrame frame(L, sTestThreadStateReg);
    if (!frame.Expect(1))
        return 0;
    ScriptObject *thread = ScriptManager::GetScriptObject(L, 1);
    lua_settop(L, 0);
    // An argument that yields no script object answers 0, not nil.
    lua_pushnumber(L, thread ? thread->mState : 0);
    return frame.Return(1);
}

static int luaTestThreadStart(lua_State *L) {
    LuaCallFrame frame(L, sTestThreadStartReg);
    // No argument count is checked here. The function is read from index 1, so the stack is
    // cleared only afterwards.
    ScriptManager::StartThread(L, 1);
    lua_settop(L, 0);
    return frame.Return(0);
}

static int luaTestCurrentThread(lua_State *L) {
    LuaCallFrame frame(L, sTestCurrentThreadReg);
    if (!frame.Expect(0))
        return 0;
    // Outside a thread the script gets nil, so there is one result either way.
    if (ScriptObject *thread = ScriptManager::GetCurrentThread())
        thread->PushTable(L);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaTestWhere(lua_State *L) {
    LuaCallFrame frame(L, sTestWhereReg);
    if (!frame.Expect(0))
        return 0;
    if (ConsoleBase *console = ScriptManager::Console("ScriptOutput"))
        *console << ScriptManager::GetCallerLocation(L) << "\n";
    return 0;
}

static int luaTestTrace(lua_State *L) {
    LuaCallFrame frame(L, sTestTraceReg);
    if (!frame.Expect(2))
        return 0;
    // lua_isstring also accepts numbers. For the flag only nil and false mean off, so passing 0
    // turns the trace on.
    if (lua_isstring(L, 1))
        ScriptManager::SetFunctionTrace(lua_tostring(L, 1), lua_toboolean(L, 2) != 0);
    // Cleared last, since the name's pointer is only good while its string stays on the stack.
    lua_settop(L, 0);
    return 0;
}
