/*
 * Checks that Random::Unit maps a 31-bit integer source to doubles from 0 up to but not including
 * 1, and that Restart replays the sequence. The source is shared by all callers, so a test that
 * installs its own must put the standard one back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "core/Random.h"

namespace {

int32_t gScripted[3];
int gNext = 0;
int32_t Scripted() {
    return gScripted[gNext++ % 3];
}

TEST(RandomTest, ScriptedValuesAreScaledByTwoToTheThirtyFirst) {
    gScripted[0] = 0;
    gScripted[1] = 1073741824;
    gScripted[2] = 2147483647;
    gNext = 0;
    Random::SetSource(&Scripted);
    EXPECT_EQ(Random::Unit(), 0.0);
    EXPECT_EQ(Random::Unit(), 0.5);
    // 2147483647 / 2147483648 is just below 1 and exact in a double.
    const double top = Random::Unit();
    EXPECT_LT(top, 1.0);
    EXPECT_EQ(top, 2147483647.0 / 2147483648.0);
    // In single precision the largest draw would round up to 1.
    EXPECT_EQ(static_cast<float>(2147483647) / 2147483648.0f, 1.0f);
    Random::SetSource(nullptr);
}

TEST(RandomTest, StandardSourceStaysInTheUnitRange) {
    for (int i = 0; i < 1000; ++i) {
        const double value = Random::Unit();
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
    }
}

TEST(RandomTest, ARestartDrawsTheSequenceOfAnUnseededProgramAgain) {
    Random::Restart();
    double first[8];
    for (double &value : first)
        value = Random::Unit();
    // Another seed and one draw move the generator away, so the replay has to come from Restart.
    std::srand(7);
    Random::Unit();
    Random::Restart();
    for (double value : first)
        EXPECT_EQ(Random::Unit(), value);
}

} // namespace
