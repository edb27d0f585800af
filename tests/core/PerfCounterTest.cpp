/*
 * Checks that performance counters register themselves in one global list and print their child
 * calls as an indented tree. The tree test fills the call records by hand, so the printed times do
 * not depend on a clock.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConsoleTestSupport.h"
#include "core/PerfCounter.h"

namespace {

TEST(PerfCounter, JoinsTheGlobalListInConstructionOrder) {
    static PerfCounter b("b"), a("a"), c("c");
    std::vector<std::string> names;
    for (PerfCounter *counter = PerfCounter::Counters().mpHead; counter; counter = counter->mpNext)
        names.emplace_back(counter->mName.c_str());
    // Other counters may have joined the list earlier, so just the last three names are compared.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{"b", "a", "c"}));
    PerfCounter::Tick();
}

TEST(PerfCounter, PrintsItsChildrenAsAnIndentedTree) {
    TestConsole console;
    static PerfCounter top("top"), render("Rendering"), present("presentStat"), clear("clearZBufferStat");
    top.Print(1.0f);
    EXPECT_TRUE(console.Lines().empty());

    PerfCounter::ChildCallInfo &rendering = top.mChildCalls[&render];
    rendering.mCallCount = 2;
    rendering.mTotalTime = 0.5f;
    render.mChildCalls[&present].mTotalTime = 0.25f;
    render.mChildCalls[&present].mCallCount = 1;
    console.mMessageLevel = 3;
    console.mChannel = "Render";
    top.Print(1.0f);
    // Other is the time the children leave over: 0.5 - 0.25 = 0.25 inside Rendering, and 1.0 - 0.5
    // = 0.5 at the top.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"    Rendering : 0.5 (2)", "        presentStat : 0.25 (1)",
                                                         "        Other: 0.25", "    Other: 0.5"}));
    console.mMessageLevel = 0;
    EXPECT_GE(rendering.mStartTime, 0);
}

} // namespace
