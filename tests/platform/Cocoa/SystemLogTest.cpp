/*
 * Checks which log lines are shown on stderr, how error lines are counted and how the verbose
 * switch reads back. The log's state is shared by the whole process, so the tests that change it
 * put the sink and the switch back.
 */
#include "platform/Cocoa/SystemLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SystemLog, ErrorsAndWarningsReachStderrEvenFromAPipeAndDebugLinesOnlyWhenVerbose) {
    struct Case {
        int level;
        bool terminal;
        bool verbose;
        bool shown;
    };
    // An info line needs a terminal or verbose mode, while a debug line needs verbose mode even on
    // a terminal.
    const Case cases[] = {
        {SystemLog::kError, false, false, true},   {SystemLog::kWarning, false, false, true},
        {SystemLog::kInfo, false, false, false},   {SystemLog::kInfo, true, false, true},
        {SystemLog::kInfo, false, true, true},     {SystemLog::kDebug, true, false, false},
        {SystemLog::kDebug, false, true, true},    {0, false, false, true}, // a line of no known level
    };
    for (const Case &c : cases)
        EXPECT_EQ(SystemLog::ShowsOnStderr(c.level, c.terminal, c.verbose), c.shown)
            << "level " << c.level << " terminal " << c.terminal << " verbose " << c.verbose;
}

TEST(SystemLog, CountsErrorLinesAlsoWhileASinkTakesThem) {
    SystemLog::SetSink([](void *, int, const char *) {}, nullptr);
    // Earlier tests may have logged errors, so only the difference counts: a warning, an error and
    // a null error line add 1.
    const unsigned before = SystemLog::ErrorCount();
    SystemLog::Write(SystemLog::kWarning, "WARNING [Test] not an error");
    SystemLog::Write(SystemLog::kError, "ERROR [Test] one");
    SystemLog::Write(SystemLog::kError, nullptr);
    SystemLog::SetSink(nullptr, nullptr);
    EXPECT_EQ(SystemLog::ErrorCount() - before, 1u);
}

TEST(SystemLog, VerboseModeFollowsTheSwitchOnceSet) {
    const bool previous = SystemLog::Verbose();
    SystemLog::SetVerbose(true);
    EXPECT_TRUE(SystemLog::Verbose());
    SystemLog::SetVerbose(false);
    EXPECT_FALSE(SystemLog::Verbose());
    SystemLog::SetVerbose(previous);
}

} // namespace
