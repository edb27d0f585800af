// The thread functions: starting, sleeping for a time or until woken, killing, and the calls that
// have no current thread to act on.
#include "tests/script/ScriptTestSupport.h"

namespace {

// Each test defines Lua functions and globals through Run, starts them as script threads, moves
// time on with Frames and then reads the globals back. Globals last from one Run to the next
// within a test, so a thread started in one chunk can be woken or checked in another. Where errors
// are counted, an earlier Take("ScriptError") uses up the lines already there, so the next one
// returns only new lines.
class LuaThreadTest : public ScriptTest {
protected:
    // Runs the frame's script update as often as asked, each with the given frame time.
    static void Frames(int count, float seconds = 1.0f) {
        for (int i = 0; i < count; ++i)
            ScriptManager::Update(seconds);
    }
    // A Lua global as a number.
    static double Global(const char *name) {
        // lua_tonumber gives 0 for nil as well as for a real 0, so a misspelt or unset global
        // would pass a check against 0. The pop leaves the Lua stack as it was.
        lua_getglobal(L(), name);
        const double value = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        return value;
    }
};

TEST_F(LuaThreadTest, StartRunsAtOnceWithArgumentsUntilTheFirstYield) {
    Run("log = '' function f(a, b) log = log .. a .. b Yield() log = log .. '!' end");
    Run("t = ThreadStart(f, 1, 'a') log = log .. '|' .. tostring(ThreadIsRunning(t))");
    EXPECT_EQ(Run("return log"), Lines{"1a|true"});
    Frames(1);
    // The ended coroutine is found dead at the next resume.
    EXPECT_EQ(Run("return log, ThreadIsRunning(t)"), (Lines{"1a|true!", "true"}));
    Frames(1);
    EXPECT_EQ(Run("return ThreadIsRunning(t)"), Lines{"false"});
}

TEST_F(LuaThreadTest, StartRefusesWhatIsNotALuaFunction) {
    // A string and a C function: having a callable value is not enough, it must be written in Lua.
    for (const char *argument : {"'name'", "print"}) {
        Take("ScriptError");
        Run((std::string("r = ThreadStart(") + argument + ")").c_str());
        const Lines errors = Take("ScriptError");
        ASSERT_EQ(errors.size(), 1u) << argument;
        EXPECT_NE(errors[0].find("(ThreadStart)Parameter is not a function!"), std::string::npos)
            << errors[0];
        EXPECT_EQ(Run("return r"), Lines{"nil"});
    }
}

TEST_F(LuaThreadTest, SleepResumesOnceItsTimeHasPassed) {
    // With one-second frames, Sleep(2) ends in the second frame. Sleep(0) still gives up the rest
    // of that frame, so n becomes 2 only in the third.
    Run("n = 0 function f() Sleep(2) n = 1 Sleep(0) n = 2 end");
    Run("ThreadStart(f)");
    Frames(1);
    EXPECT_EQ(Global("n"), 0);
    Frames(1);
    EXPECT_EQ(Global("n"), 1);
    Frames(1);
    EXPECT_EQ(Global("n"), 2);
}

TEST_F(LuaThreadTest, ASleepStoppedAndWokenGoesOnWithTheTimeLeft) {
    Run("n = 0 function f() Sleep(5) n = 1 end");
    Run("t = ThreadStart(f)");
    // One of the five seconds passes here. The ten stopped frames take nothing off, so after the
    // wake three frames leave one second and the fourth ends the sleep.
    Frames(1);
    Run("ThreadSleep(t)");
    Frames(10);
    EXPECT_EQ(Global("n"), 0);
    Run("ThreadWake(t)");
    Frames(3);
    EXPECT_EQ(Global("n"), 0);
    Frames(1);
    EXPECT_EQ(Global("n"), 1);
}

TEST_F(LuaThreadTest, WakingAStoppedThreadRunsItInsideTheCall) {
    // Twice stopped, the sleep has lost its time: the wake runs the thread before the next statement.
    Run("log = '' function f() Sleep(5) log = log .. 'woke' end");
    Run("t = ThreadStart(f) ThreadSleep(t) ThreadSleep(t) ThreadWake(t) log = log .. '|after'");
    EXPECT_EQ(Run("return log"), Lines{"woke|after"});
}

TEST_F(LuaThreadTest, SleepAllHoldsEveryThreadUntilWakeAll) {
    Run("n = 0 function f() while true do n = n + 1 Yield() end end");
    Run("function g() ThreadSleepAll() Yield() end");
    Run("ThreadStart(f) ThreadStart(g)");
    const double before = Global("n");
    Frames(3);
    EXPECT_EQ(Global("n"), before);
    Run("ThreadWakeAll()");
    // No frame runs between the wake and this check, so f was resumed inside ThreadWakeAll, and
    // just once, since it yields on each pass of its loop.
    EXPECT_EQ(Global("n"), before + 1);
}

TEST_F(LuaThreadTest, AKilledThreadIsNeverResumedAndStaysKilledThroughSleep) {
    Run("n = 0 function f() ThreadKill(GetCurrentThread()) Yield() n = 1 end");
    Run("function g() ThreadKill(GetCurrentThread()) Sleep(0) n = 2 end");
    Run("a = ThreadStart(f) b = ThreadStart(g)");
    Frames(2);
    // f would set 1 and g would set 2, so 0 rules out both resumes. In g, the Sleep after the kill
    // must not bring the thread back.
    EXPECT_EQ(Global("n"), 0);
    EXPECT_EQ(Run("return ThreadIsRunning(a), ThreadIsRunning(b)"), (Lines{"false", "false"}));
}

TEST_F(LuaThreadTest, ArgumentsThatAreNoThread) {
    Take("ScriptError");
    // nil counts as no thread and is answered quietly, while a number is answered false with an
    // error.
    EXPECT_EQ(Run("return ThreadIsRunning(nil)"), Lines{"false"});
    EXPECT_TRUE(Take("ScriptError").empty());
    EXPECT_EQ(Run("return ThreadIsRunning(5)"), Lines{"false"});
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Parameter is not a valid Quorvane object! (no table)"), std::string::npos);
    Run("ThreadWake(nil) ThreadSleep(nil) ThreadKill(nil)");
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(LuaThreadTest, OutsideAScriptThreadTheWaitingCallsDoNothing) {
    // A script file's top-level code runs in no script thread.
    Write("top.lua", "cur = GetCurrentThread() Sleep(3) Yield() done = 1");
    ASSERT_TRUE(ScriptManager::DoLoad("top.lua"));
    // The 1 shows that Sleep and Yield returned at once and the chunk ran to its end, though no
    // frame was run.
    EXPECT_EQ(Run("return cur, done"), (Lines{"nil", "1"}));
}

TEST_F(LuaThreadTest, WrongArgumentCountsAreReported) {
    Take("ScriptError");
    // A wrong count is reported without raising a Lua error, so the second call still runs and the
    // errors come in call order.
    Run("Sleep() ThreadKill(1, 2)");
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("(Sleep)Expected 1 arguments, but received 0 arguments"), std::string::npos);
    EXPECT_NE(errors[1].find("(ThreadKill)Expected 1 arguments, but received 2 arguments"),
              std::string::npos);
}

} // namespace
