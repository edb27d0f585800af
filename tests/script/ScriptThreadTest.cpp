/*
 * Checks when the threads that script commands start run, sleep, wake, fail and end, and what the
 * console hears of it. A command runs its thread at once up to its first wait; later steps come
 * from ScriptManager::Update, or straight from a wake or the end of what the thread waits for.
 * Define sets up Lua functions, ExecuteCommand starts threads on them, and Frames steps time and
 * tags output lines with their update. Counts and states come from the list behind
 * ScriptManager::GetThreads, so threads left over from setup must be gone before a test looks at
 * it.
 */
#include <vector>

#include "tests/script/ScriptTestSupport.h"

namespace {

class ScriptThreadTest : public ScriptTest {
protected:
    // Defines functions; the command's own thread has ended by the time this returns.
    static void Define(const char *text) {
        // The update of zero seconds drops the finished command thread, so that mCount and mpHead
        // speak of a test's own threads. It would also resume a thread that is merely yielding, so
        // definitions belong before the first thread is started.
        Run(text);
        ScriptManager::Update(0.0f);
    }
    // Runs a number of script updates of the frame time, recording after which one each new
    // "ScriptOutput" line appeared.
    Lines Frames(int count, float frameTime) {
        // Lines not yet taken when the call begins are counted to update 1, because Take hands out
        // whatever came since its last call.
        Lines seen;
        for (int frame = 1; frame <= count; ++frame) {
            ScriptManager::Update(frameTime);
            for (const std::string &line : Take("ScriptOutput"))
                seen.push_back(std::to_string(frame) + ":" + line);
        }
        return seen;
    }
};

TEST_F(ScriptThreadTest, ATimedSleepEndsInTheUpdateWhereItsTimeRunsOut) {
    EXPECT_EQ(Run("(function() print('start') TestSleep(0.5) print('woke') end)()"), Lines());
    EXPECT_EQ(Take("ScriptOutput"), Lines({"start"}));
    // Of the 0.5 s, updates of 0.2 s leave 0.3, 0.1 and then less than zero, so the third one
    // wakes the thread.
    EXPECT_EQ(Frames(4, 0.2f), Lines({"3:woke"}));
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 0);
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptThreadTest, ThreadsAreMadeAndResumedWithTheEnginesOwnCoroutineFunctionsWhateverAScriptReplaces) {
    // Each replacement would run outside the script's memory limit, or make no thread at all.
    const char *const replacements[] = {
        "qvCreateCoroutine = function(f) Called = 'create' return coroutine.create(f) end",
        "qvResumeCoroutine = function(c) Called = 'resume' return coroutine.resume(c) end",
        "local create = coroutine.create coroutine.create = function(f) Called = 'co.create' return create(f) end",
        "local resume = coroutine.resume coroutine.resume = function(...) Called = 'co.resume' return resume(...) end",
        "qvCreateCoroutine, qvResumeCoroutine, coroutine = nil, nil, nil",
    };
    for (const char *replacement : replacements) {
        SCOPED_TRACE(replacement);
        ScriptManager::Initialize();
        Define(replacement);
        Define("function sleeper() print('ran') TestSleep(0.1) print('woke') end");
        ScriptManager::ExecuteCommand("sleeper()");
        EXPECT_EQ(Take("ScriptOutput"), Lines({"ran"}));
        // A sleep of 0.1 s ends in an update of exactly 0.1 s: a time left of zero counts as run
        // out.
        EXPECT_EQ(Frames(2, 0.1f), Lines({"1:woke"}));
        // Called is set only inside a replaced function, so nil shows that none of them ran. The
        // last replacement never sets it; there the proof is that the sleeper ran and woke
        // although the globals are gone.
        EXPECT_EQ(Run("return tostring(Called)"), Lines({"nil"}));
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
}

TEST_F(ScriptThreadTest, ThreadsRunInStartOrderAndEndQuietly) {
    Define("function loop(name) while true do print(name) TestYield() end end "
           "function quick() end");
    ScriptManager::ExecuteCommand("loop('a')");
    ScriptManager::ExecuteCommand("loop('b')");
    // A thread whose function returns at once stays listed as running until the next update.
    ScriptManager::ExecuteCommand("quick()");
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 3);
    EXPECT_EQ(Take("ScriptOutput"), Lines({"a", "b"}));
    EXPECT_EQ(Frames(2, 0.1f), Lines({"1:a", "1:b", "2:a", "2:b"}));
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 2);
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptThreadTest, AFailingThreadIsReportedAndEndedWhileTheOthersGoOn) {
    Define("function bad() TestYield() local t = nil; t.x = 1 end "
        "function good() while true do TestYield() print('good') end end");
    ScriptManager::ExecuteCommand("bad()");
    ScriptManager::ExecuteCommand("good()");
    // The failing thread is first in line, yet the other still prints in that same update: an
    // error must not break off the pass over the threads.
    EXPECT_EQ(Frames(2, 0.1f), Lines({"1:good", "2:good"}));
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Thread started from \"\" retired abnormally.");
    EXPECT_NE(errors[1].find("attempt to index local 't'"), std::string::npos);
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 1);
}

TEST_F(ScriptThreadTest, AnErrorBeforeTheFirstYieldFailsTheThreadAtOnce) {
    Define("function early() error('too soon') end");
    lua_State *L = ScriptManager::GetLuaState();
    lua_getglobal(L, "early");
    // The function raises its error before it yields, so there is no living thread to hand back
    // and the result is null; a caller has to check for that.
    EXPECT_EQ(ScriptManager::StartThread(L, 1), nullptr);
    lua_settop(L, 0);
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 0);
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("too soon"), std::string::npos);
    // Nothing more is said of it later.
    Frames(1, 0.1f);
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptThreadTest, AnUntimedSleepKeepsTheTimeLeftOfATimedOne) {
    Define("function sleeper() TestSleep(2) print('sleeper woke') end");
    ScriptManager::ExecuteCommand("sleeper()");
    ScriptObject *sleeper = ScriptManager::GetThreads().mpHead;
    ASSERT_NE(sleeper, nullptr);
    Frames(2, 0.25f);
    ScriptManager::SleepThread(sleeper, nullptr);
    // Ten seconds pass here against 1.5 s left, so the untimed sleep must stop the countdown too.
    EXPECT_EQ(Frames(40, 0.25f), Lines());
    // The wake does not resume it: the countdown goes on from 1.5 s.
    ScriptManager::WakeThread(sleeper);
    EXPECT_TRUE(Take("ScriptOutput").empty());
    EXPECT_EQ(Frames(8, 0.25f), Lines({"6:sleeper woke"}));
}

TEST_F(ScriptThreadTest, AWokenThreadRunsInsideTheWakersCallAndTheWakerStaysCurrent) {
    Define("function waiter() TestThreadSleep(TestCurrentThread()) TestYield() print('waiter ran') end "
        "function waker(t) TestThreadWake(t) print('waker after wake', TestThreadState(TestCurrentThread()) == 3 "
        "and 'current' or 'lost') end");
    // TestThreadSleep only marks the thread as asleep; it gives up control at the TestYield after
    // it. The global w keeps its table for the later commands.
    ScriptManager::ExecuteCommand("w = TestCurrentThread() waiter()");
    Frames(1, 0.1f);
    EXPECT_EQ(Run("TestThreadState(w)"), Lines({"2"}));
    ScriptManager::ExecuteCommand("waker(w)");
    // No update lies between the wake and these lines: the waiter runs inside TestThreadWake, and
    // only then does the waker go on. The waker's state must still read 3, or the nested run has
    // taken its place as current. print puts each argument on a line of its own, hence three lines
    // from two calls.
    EXPECT_EQ(Take("ScriptOutput"), Lines({"waiter ran", "waker after wake", "current"}));
}

TEST_F(ScriptThreadTest, AKilledOrEndedThreadReportsItsStateThroughItsTable) {
    Define("function forever() while true do TestYield() end end "
        "function once() TestYield() end");
    ScriptManager::ExecuteCommand("ta = TestCurrentThread() forever()");
    ScriptManager::ExecuteCommand("tb = TestCurrentThread() once()");
    ScriptObject *first = ScriptManager::GetThreads().mpHead;
    ASSERT_NE(first, nullptr);
    first->mState = ScriptObject::eKillRequested;
    // Two updates are needed: the function once returns in the first, and a returned thread stays
    // listed until the next.
    Frames(2, 0.1f);
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 0);
    // Ended threads are the scripts' now: they answer their state until the tables are dropped.
    EXPECT_EQ(Run("TestThreadState(ta), TestThreadState(tb)"), Lines({"4", "5"}));
    Run("ta, tb = nil, nil");
    ScriptManager::CollectGarbage();
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptThreadTest, AThreadEndedInsideAnothersRunIsNotVisitedAfterwards) {
    // victim stands behind waker in the list, so an update that has just run waker would go on to
    // it. By then waker has woken it into its error, dropped the last reference and collected
    // garbage, so its object may be gone. The update must therefore not rely on a next pointer
    // taken before the resume.
    Define("function victim() TestThreadSleep(TestCurrentThread()) TestYield() error('woken to fail') end "
           "function waker() TestYield() local t = v v = nil TestThreadWake(t) t = nil collectgarbage('collect') "
           "TestYield() end");
    ScriptManager::ExecuteCommand("waker()");
    ScriptManager::ExecuteCommand("v = TestCurrentThread() victim()");
    ScriptManager::Update(0.0f);
    ScriptManager::Update(0.1f);
    EXPECT_EQ(ScriptManager::GetThreads().mCount, 1);
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("woken to fail"), std::string::npos);
}

// A stand-in for playback controllers and dialog instances: a thread waits on them through the hooks.
struct Waits {
    static inline int sReferences = 0;
    static inline std::vector<ScriptObject *> sControllerWaiters;
    static inline std::vector<ScriptObject *> sDialogWaiters;

    // The hooks are global and ScriptTest::TearDown puts the defaults back, so a test that waits
    // on these calls Install itself.
    static void Install() {
        ScriptHooks &hooks = ScriptHooks::Get();
        hooks.retainController = [](PlaybackController *) { ++sReferences; };
        hooks.releaseController = [](PlaybackController *) { --sReferences; };
        hooks.addControllerEndCallback = [](PlaybackController *, ScriptObject *thread) {
            sControllerWaiters.push_back(thread);
        };
        hooks.removeControllerEndCallback = [](PlaybackController *, ScriptObject *thread) { Forget(sControllerWaiters, thread); };
        hooks.addDialogEndCallback = [](int32_t instance, ScriptObject *thread) {
            sDialogWaiters.push_back(thread);
            return instance == 7;
        };
        hooks.removeDialogEndCallback = [](int32_t, ScriptObject *thread) { Forget(sDialogWaiters, thread); };
    }
    static void Forget(std::vector<ScriptObject *> &list, ScriptObject *thread) {
        std::erase(list, thread);
    }
    // The end of the controller or dialog: each waiter is told, as the callback lists do.
    static void End(std::vector<ScriptObject *> &list, bool controller) {
        // A copy, because telling a thread resumes it and takes it off the list through the remove
        // hook; walking the list itself would use iterators that the erase has made invalid.
        const std::vector<ScriptObject *> waiters = list;
        for (ScriptObject *thread : waiters)
            controller ? thread->OnControllerEnd() : thread->OnDialogEnd();
    }
};

TEST_F(ScriptThreadTest, AThreadWaitingOnAControllerOrDialogResumesInsideItsEnd) {
    Waits::Install();
    // The address is only an identity, which the hooks ignore. It must not be null, since
    // SleepThread takes null as a sleep with nothing to wait on.
    auto *controller = reinterpret_cast<PlaybackController *>(0x1000);
    Define("function waiting(name) TestYield() print(name .. ' done') end");
    ScriptManager::ExecuteCommand("waiting('controller')");
    // New threads join at the tail, so it is read right after the command.
    ScriptObject *onController = ScriptManager::GetThreads().mpTail;
    ScriptManager::SleepThread(onController, controller);
    ScriptManager::ExecuteCommand("waiting('dialog')");
    ScriptObject *onDialog = ScriptManager::GetThreads().mpTail;
    ScriptManager::SleepThreadOnDialog(onDialog, 7);
    ScriptManager::ExecuteCommand("waiting('killed')");
    ScriptObject *killed = ScriptManager::GetThreads().mpTail;
    ScriptManager::SleepThread(killed, controller);
    // The two controller waiters hold one reference each; the dialog waiter holds none.
    EXPECT_EQ(Waits::sReferences, 2);
    EXPECT_EQ(Frames(3, 0.1f), Lines());

    // A killed waiter leaves the controller at the next update; the end then wakes nothing of it.
    killed->mState = ScriptObject::eKillRequested;
    ScriptManager::Update(0.1f);
    EXPECT_EQ(Waits::sReferences, 1);
    EXPECT_EQ(Waits::sControllerWaiters.size(), 1u);

    Waits::End(Waits::sControllerWaiters, true);
    EXPECT_EQ(Take("ScriptOutput"), Lines({"controller done"}));
    EXPECT_EQ(Waits::sReferences, 0);
    Waits::End(Waits::sDialogWaiters, false);
    EXPECT_EQ(Take("ScriptOutput"), Lines({"dialog done"}));
    EXPECT_EQ(onDialog->mAwaitedDialog, -1);
    EXPECT_TRUE(Waits::sControllerWaiters.empty());
    EXPECT_TRUE(Waits::sDialogWaiters.empty());
}

TEST_F(ScriptThreadTest, EngineCallsStartTheNamedFunctionWithItsArguments) {
    struct Thing {};
    Thing first, second;
    MetaClassDescription *thingClass = MetaClassDescription_Typed<Thing>::GetMetaClassDescription();
    Define("function Show(a, b) print(type(a), type(b)) end "
           "function OnInput(e) print(e.code .. ' ' .. e.type .. ' ' .. e.x .. ' ' .. e.y, e.agentName) end");
    // A null argument is left out, not passed as nil: the second object arrives as a, b is nil,
    // and the call prints table, nil.
    ScriptManager::CallFunction("Show", nullptr, ScriptManager::GetOrCreateScriptObject(&second, thingClass));
    ScriptManager::CallFunction("Show", ScriptManager::GetOrCreateScriptObject(&first, thingClass),
                                ScriptManager::GetOrCreateScriptObject(&second, thingClass));
    lua_State *L = ScriptManager::GetLuaState();
    // A null agent name prints as an empty line. One table is left on the stack, which lua_settop
    // clears so that the final check can demand an empty stack.
    EXPECT_EQ(ScriptManager::CallInputFunction(L, "OnInput", 800, 1, 0.5f, 0.25f, nullptr), 1);
    EXPECT_TRUE(lua_istable(L, 1));
    lua_settop(L, 0);
    EXPECT_EQ(Take("ScriptOutput"), Lines({"table", "nil", "table", "table", "800 1 0.5 0.25", ""}));
    ScriptManager::CallFunction("Missing", nullptr, nullptr);
    EXPECT_EQ(Take("ScriptError"), Lines({"Function \"Missing\" does not exist."}));
    EXPECT_EQ(lua_gettop(ScriptManager::GetLuaState()), 0);
}

} // namespace
