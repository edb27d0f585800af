#include "script/FrameTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A clock the test moves by hand.
uint32_t gNowMilliseconds = 0;
int64_t gNowTicks = 0;

// The engine clock's values as a test found them, put back when it ends.
struct FrameClockValues {
    int32_t frameCount = gFrameCount;
    float frameTime = gFrameTime;
    float totalTime = gTotalTime;
    float averageFrameTime = gAverageFrameTime;
    float timeScale = gTimeScale;
    bool resetHistory = gbResetFrameTimeHistory;
    bool millisecondClock = gbMillisecondFrameClock;
    bool frameCap = gbFrameCap;
    FrameClockSource source = gFrameClockSource;

    void Restore() const {
        gFrameCount = frameCount;
        gFrameTime = frameTime;
        gTotalTime = totalTime;
        gAverageFrameTime = averageFrameTime;
        gTimeScale = timeScale;
        gbResetFrameTimeHistory = resetHistory;
        gbMillisecondFrameClock = millisecondClock;
        gbFrameCap = frameCap;
        gFrameClockSource = source;
    }
};

class FrameTime : public ::testing::Test {
protected:
    // The clock's own readings and history go back to the start, its visible values to what the
    // test found.
    void TearDown() override {
        ResetFrameTime();
        mFound.Restore();
    }
    void SetUp() override {
        gFrameClockSource = {[] { return gNowMilliseconds; }, [] { return gNowTicks; }};
        gbMillisecondFrameClock = true;
        gTimeScale = 1.0f;
        gbResetFrameTimeHistory = true;
        // Settle the clock on a known reading and let the history reset happen.
        gNowMilliseconds = 100000;
        UpdateFrameTime();
        gNowMilliseconds += 10;
        UpdateFrameTime();
    }

    const FrameClockValues mFound{};

    float Frame(uint32_t milliseconds) {
        gNowMilliseconds += milliseconds;
        UpdateFrameTime();
        return gFrameTime;
    }
};

} // namespace

TEST_F(FrameTime, ClampsAndScalesTheMeasuredInterval) {
    const struct {
        uint32_t gap;
        float scale;
        float expected;
    } cases[] = {
        {40, 1.0f, 0.04f},  {40, 0.5f, 0.02f}, {1500, 1.0f, 0.0f}, {500, 1.0f, 0.2f},
        {1000, 1.0f, 0.2f}, {500, 0.5f, 0.1f}, {40, 0.0f, 0.0f},   {0, 1.0f, 0.0f},
    };
    for (const auto &c : cases) {
        gTimeScale = c.scale;
        const float total = gTotalTime;
        EXPECT_FLOAT_EQ(Frame(c.gap), c.expected) << c.gap << " ms at scale " << c.scale;
        EXPECT_FLOAT_EQ(gTotalTime - total, c.expected);
        EXPECT_FLOAT_EQ(GetUnscaledFrameDelta(), static_cast<float>(c.gap) / 1000.0f);
    }
}

TEST_F(FrameTime, AWrappedMillisecondClockStillGivesTheInterval) {
    gNowMilliseconds = 0xFFFFFFF0u;
    UpdateFrameTime();
    gNowMilliseconds = 0x10; // 32 ms later, past the wrap
    UpdateFrameTime();
    EXPECT_FLOAT_EQ(gFrameTime, 0.032f);
}

TEST_F(FrameTime, TheHighResolutionCounterMeasuresInMicroseconds) {
    gbMillisecondFrameClock = false;
    gNowTicks = 5000000;
    UpdateFrameTime();
    gNowTicks += 25000;
    UpdateFrameTime();
    EXPECT_DOUBLE_EQ(GetSecondsPerTick(), 0.000001);
    EXPECT_FLOAT_EQ(gFrameTime, 0.025f);
}

TEST_F(FrameTime, TheAverageRestartsAfterAResetAndIgnoresEmptyFrames) {
    // The set-up's first positive frame only cleared the history.
    Frame(20);
    Frame(40);
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.03f);

    // A changed time scale: the next positive frame only clears the history.
    gbResetFrameTimeHistory = true;
    const float before = gAverageFrameTime;
    Frame(30);
    EXPECT_FLOAT_EQ(gAverageFrameTime, before);
    EXPECT_FALSE(gbResetFrameTimeHistory);
    Frame(50);
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.05f);
    Frame(1500); // no time: the history and the average stay
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.05f);
    Frame(70);
    EXPECT_FLOAT_EQ(gAverageFrameTime, 0.06f);
}

TEST_F(FrameTime, AfterAResetTheSameFramesGiveTheSameTimesAsTheFirstRun) {
    // A time scale, a frame cap and the high-resolution clock, as a game may leave them.
    const auto play = [this] {
        struct Values {
            float frame, total, average;
        };
        std::vector<Values> seen;
        gNowMilliseconds = 0;
        for (uint32_t gap : {33u, 33u, 50u, 1500u, 20u}) {
            Frame(gap);
            seen.push_back({gFrameTime, gTotalTime, gAverageFrameTime});
        }
        gTimeScale = 0.5f;
        gbFrameCap = true;
        gbMillisecondFrameClock = false;
        gNowTicks = 40000;
        UpdateFrameTime();
        seen.push_back({gFrameTime, gTotalTime, gAverageFrameTime});
        return seen;
    };
    ResetFrameTime();
    const auto first = play();
    ResetFrameTime();
    EXPECT_EQ(gFrameCount, 0);
    EXPECT_EQ(gTimeScale, 1.0f);
    EXPECT_FALSE(gbFrameCap);
    EXPECT_TRUE(gbMillisecondFrameClock);
    const auto again = play();
    ASSERT_EQ(first.size(), again.size());
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i].frame, first[i].frame);
        EXPECT_EQ(again[i].total, first[i].total);
        EXPECT_EQ(again[i].average, first[i].average);
    }
    EXPECT_FLOAT_EQ(first[0].frame, 0.033f) << "the first frame counts from the clock's start";
    EXPECT_FLOAT_EQ(first[4].total, 0.136f);
}

TEST(FrameTimeStart, TheClockStartsAtItsDefinedValues) {
    EXPECT_EQ(gFrameCount, 0);
    EXPECT_EQ(gFrameTime, 0.0f);
    EXPECT_EQ(gTotalTime, 0.0f);
    EXPECT_EQ(gAverageFrameTime, 0.0f);
    EXPECT_EQ(gTimeScale, 1.0f);
    EXPECT_TRUE(gbResetFrameTimeHistory);
    EXPECT_TRUE(gbMillisecondFrameClock);
    EXPECT_FALSE(gbFrameCap);
}
