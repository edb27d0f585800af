/*
 * Checks how native functions reach Lua and what happens when they are called. Static records sit
 * in linked lists, one per category, and each new state gets its functions from them. The tests
 * also cover call tracing and the checks on argument counts.
 */
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

using LuaFunctionRegistrationTest = ScriptTest;

// Follows the list from mpHead along mpNext, so the names come out in registration order; a null
// name becomes "(null)", as a std::string cannot be built from null.
std::vector<std::string> Names(const LuaFunctionCategory &category) {
    std::vector<std::string> names;
    for (LuaFunctionRegObject *function = category.mFunctions.mpHead; function; function = function->mpNext)
        names.emplace_back(function->mpName ? function->mpName : "(null)");
    return names;
}

TEST_F(LuaFunctionRegistrationTest, StaticRecordsRegisterTheirFunctionsInEveryNewState) {
    // The test natives, in declaration order, in their categories.
    EXPECT_EQ(Names(gLuaThreadCategory), Lines({"TestSleep", "TestYield", "TestThreadSleep", "TestThreadWake",
                                                "TestThreadState", "TestCurrentThread", "TestThreadStart"}));
    EXPECT_EQ(gLuaThreadCategory.mFunctions.mCount, 7);
    EXPECT_EQ(gLuaThreadCategory.mFunctions.mpHead->mpPrev, nullptr);
    EXPECT_EQ(gLuaThreadCategory.mFunctions.mpTail->mpNext, nullptr);
    EXPECT_EQ(gLuaAgentCategory.mFunctions.mCount, 0);
    const LuaFunctionRegObject &sleep = *gLuaThreadCategory.mFunctions.mpHead;
    EXPECT_STREQ(sleep.mpCategory, "LuaThread");
    EXPECT_STREQ(sleep.mpSignature, "nil TestSleep(seconds)");
    EXPECT_STREQ(sleep.mpDescription, "Sleeps the calling thread.");
    // Seven of these are the thread records above, so three are registered outside that category.
    EXPECT_EQ(LuaFunctionRegObject::RegisteredObjects().size(), 10u);

    const auto &walkers = LuaFunctionCategory::Walkers();
    EXPECT_EQ(walkers.front(), &RegisterLuaAgent);
    EXPECT_EQ(walkers.back(), &RegisterLuaTexture);
    EXPECT_STREQ(gLuaKyvHacksCategory.mpName, "LuaKyvHacks");

    EXPECT_EQ(Run("type(TestWhere)"), Lines({"function"}));
    // This removes the global from the current state only; Initialize brings it back from the
    // static records without adding to their number.
    Run("TestWhere = nil");
    EXPECT_EQ(Run("type(TestWhere)"), Lines({"nil"}));
    ScriptManager::Initialize();
    EXPECT_EQ(Run("type(TestWhere)"), Lines({"function"}));
    EXPECT_EQ(LuaFunctionRegObject::RegisteredObjects().size(), 10u);
}

TEST_F(LuaFunctionRegistrationTest, TracedFunctionsReportEachCallAcrossScriptLoads) {
    // Neither name matches TestWhere, the first differing only in case, so the next call prints
    // its own position and no trace line.
    Run("TestTrace('testwhere', true) TestTrace('NoSuchFunction', true)");
    Run("TestWhere()");
    EXPECT_EQ(Take("ScriptOutput"), Lines({"return TestWhere():1"}));

    Run("TestTrace('TestWhere', true)");
    Write("traced.lua", "TestWhere()\n");
    ASSERT_TRUE(ScriptManager::DoLoad("traced.lua"));
    // The first line is the trace, with the function's name before the caller's position, and the
    // second is TestWhere's own output. Tracing was switched on before DoLoad, so the setting
    // outlives the load.
    EXPECT_EQ(Take("ScriptOutput"), Lines({"TestWhere:@traced.lua:1", "@traced.lua:1"}));

    Run("TestTrace('TestWhere', false) TestWhere()");
    EXPECT_EQ(Take("ScriptOutput"), Lines({"TestTrace('TestWhere', false) TestWhere():1"}));
}

TEST_F(LuaFunctionRegistrationTest, TheCommonFrameChecksArgumentAndResultCounts) {
    EXPECT_EQ(Run("TestWhere(1, 2)"), Lines());
    EXPECT_EQ(Take("ScriptError"), Lines({"return TestWhere(1, 2):1:(TestWhere)Expected 0 arguments, but received 2 arguments"}));
    // An explicit nil counts as an argument, so the count check passes.
    EXPECT_EQ(Run("TestThreadState(nil)"), Lines({"0"}));
    EXPECT_TRUE(Take("ScriptError").empty());
}

} // namespace
