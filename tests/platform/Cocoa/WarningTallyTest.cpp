// The warning tally keeps a run's warnings to one line a place, whatever the values, and counts at
// the run's end how often each place came and with how many other values.
#include "platform/Cocoa/WarningTally.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

class WarningTallyTest : public ::testing::Test {
protected:
    // Each test is a run of its own, and leaves none behind.
    void SetUp() override { WarningTally::Forget(""); }
    void TearDown() override { WarningTally::Forget(""); }

    // Warns at the place with each value in turn, as a caller does; the first line names the value.
    static void Warn(const std::string &place, const std::vector<std::string> &values) {
        for (const std::string &value : values)
            if (WarningTally::Count(place, value))
                WarningTally::WriteFirst(place, ("WARNING [Test] " + place + ": " + value).c_str());
    }
    static std::vector<std::string> Numbered(int count, int distinct) {
        std::vector<std::string> values;
        for (int i = 0; i < count; ++i)
            values.push_back("value " + std::to_string(i % distinct));
        return values;
    }
};

TEST_F(WarningTallyTest, APlaceIsWrittenOnceWithItsFirstValueAndItsRepeatsCountedAtTheEnd) {
    const uint32_t counted = WarningTally::kCountedValues;
    const struct Case {
        const char *what;
        std::vector<std::string> values;
        const char *count; // null: the place came once, and the end names nothing
    } cases[] = {
        {"once", {"value 0"}, nullptr},
        {"one value again", Numbered(5, 1), " (5 times this run)"},
        {"no value", {"", "", ""}, " (3 times this run)"},
        {"two values", Numbered(6, 2), " (6 times this run, with 1 other value)"},
        {"as many values as are counted", Numbered(2 * counted, counted),
         " (64 times this run, with 31 other values)"},
        {"one value more than are counted", Numbered(counted + 1, counted + 1),
         " (33 times this run, with more than 31 other values)"},
        {"a new value every time", Numbered(10000, 10000), " (10000 times this run, with more than 31 other values)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Warn(c.what, c.values);
        const std::string first = std::string("WARNING [Test] ") + c.what + ": value 0";
        const std::string written = c.values[0].empty() ? std::string("WARNING [Test] ") + c.what + ": " : first;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{written});
        log.Clear();
        WarningTally::EndRun();
        if (c.count)
            EXPECT_EQ(log.Lines(), std::vector<std::string>{written + c.count});
        else
            EXPECT_TRUE(log.Lines().empty());
    }
}

// The end names the places in the order they first came; the next run knows none of them, and a
// place forgotten is neither counted nor kept from being written again.
TEST_F(WarningTallyTest, TheEndKeepsTheOrderAndTheNextRunStartsAfresh) {
    LogCapture log;
    Warn("second", {"a"});
    Warn("first", {"a"});
    Warn("string table\nkey", {"a", "a"});
    Warn("second", {"b"});
    Warn("first", {"a"});
    WarningTally::Forget("string table\n");
    Warn("string table\nkey", {"a"});
    EXPECT_EQ(log.Lines().size(), 4u);
    log.Clear();
    WarningTally::EndRun();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WARNING [Test] second: a (2 times this run, with 1 other value)",
                                                     "WARNING [Test] first: a (2 times this run)"}));
    log.Clear();
    WarningTally::EndRun();
    EXPECT_TRUE(log.Lines().empty());
    Warn("first", {"c"});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARNING [Test] first: c"});
}

// A run keeps a bounded number of places: a script that makes new ones without end (a new chunk or
// file name each time) gets them counted, with one line that says so, not kept.
TEST_F(WarningTallyTest, PastTheMostPlacesANewPlaceIsCountedNotWritten) {
    LogCapture log;
    const uint32_t most = WarningTally::kMostPlaces;
    for (uint32_t i = 0; i < most + 5; ++i)
        Warn("place " + std::to_string(i), {"a", "a"});
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), most + 1);
    EXPECT_EQ(lines[most - 1], "WARNING [Test] place " + std::to_string(most - 1) + ": a");
    EXPECT_EQ(lines[most], "WARNING [Warnings] More than 4096 places warned this run: a warning at a new place is "
                           "counted, not written");
    log.Clear();
    WarningTally::EndRun();
    ASSERT_EQ(log.Lines().size(), most + 1);
    EXPECT_EQ(log.Lines()[0], "WARNING [Test] place 0: a (2 times this run)");
    EXPECT_EQ(log.Lines()[most], "WARNING [Warnings] 10 warnings at new places past the first 4096 this run were "
                                 "not written");
    // The next run keeps places again.
    log.Clear();
    Warn("place 0", {"a"});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"WARNING [Test] place 0: a"});
}

// Threads warning at one place at once write one line among them and lose no repeat.
TEST_F(WarningTallyTest, RepeatsFromManyThreadsAreAllCounted) {
    LogCapture log;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([] { Warn("shared", Numbered(1000, 1)); });
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string first = log.Lines()[0];
    log.Clear();
    WarningTally::EndRun();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{first + " (4000 times this run)"});
}

} // namespace
