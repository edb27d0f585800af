/*
 * Checks the operations that edit the keys of a curve: clearing, moving, trimming, scaling and
 * optimising. Each test fills a curve, applies one edit to a time span or to the whole curve, and
 * compares the remaining keys with times worked out by hand. Many tests also confirm that the
 * stored reciprocals fit the new spacing, because interpolation relies on them. The flags of a
 * curve and its value type decide whether and how an edit applies.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "animation/KeyframedValue.h"
#include "tests/animation/AnimationTestSupport.h"

namespace {

// Serves both as input for MakeFloatCurve and as the expected result in the trim cases.
struct Key {
    float time;
    float value;
};

// Adds to the caller's curve without clearing it and returns its address, so nothing is allocated.
// All keys interpolate.
KeyframedValue<float> *MakeFloatCurve(KeyframedValue<float> &curve, std::initializer_list<Key> keys,
                                      int32_t flags = 0) {
    curve.mFlags = flags;
    for (const Key &key : keys)
        curve.SetValue(key.time, key.value, d_bool(true));
    return &curve;
}

// Works through the key interface, so curves of any value type can be passed.
std::vector<float> Times(KeyframedValueInterface &curve) {
    std::vector<float> times;
    for (int32_t i = 0; i < curve.GetNumSamples(); ++i)
        times.push_back(curve.GetSampleTime(i));
    return times;
}

// Every reciprocal matches the keys' neighbours.
template <class T> void ExpectReciprocals(const KeyframedValue<T> &curve) {
    const auto &samples = curve.mSamples;
    for (int32_t i = 0; i + 1 < samples.mSize; ++i) {
        EXPECT_EQ(samples.mpStorage[i].mRecipTimeToNextSample,
                  1.0f / (samples.mpStorage[i + 1].mTime - samples.mpStorage[i].mTime));
    }
    // The last key has no successor, and its reciprocal is 1 by convention. An empty curve has
    // nothing to check.
    if (samples.mSize) {
        EXPECT_EQ(samples.mpStorage[samples.mSize - 1].mRecipTimeToNextSample, 1.0f);
    }
}

class KeyframedValueEditingTest : public ::testing::Test {
protected:
    TestConsole console;
    KeyframedValue<float> curve;
};

TEST_F(KeyframedValueEditingTest, ClearTimeRemovesTheKeysOfTheWidenedSpan) {
    MakeFloatCurve(curve, {{0.0f, 0.0f},
                           {0.999998f, 1.0f},
                           {0.9999995f, 2.0f},
                           {1.5f, 3.0f},
                           {2.0000005f, 4.0f},
                           {3.0f, 5.0f}});
    // The span is widened by a small tolerance at both ends. The keys at 0.9999995 and 2.0000005
    // lie just outside 1 to 2 and still go, while 0.999998 is 2e-6 away and stays.
    curve.ClearTime(1.0f, 2.0f);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 0.999998f, 3.0f}));
    ExpectReciprocals(curve);
    // Time 2 now lies between the key at 0.999998 with value 1 and the key at 3 with value 5,
    // giving about 3. A stale reciprocal from the removed neighbour would give a different number.
    curve.ComputeValue(2.0f);
    EXPECT_FLOAT_EQ(curve.mValue, 1.0f + 4.0f * (2.0f - 0.999998f) / (3.0f - 0.999998f));
}

TEST_F(KeyframedValueEditingTest, MoveDataShiftsTheSpanAndSorts) {
    MakeFloatCurve(curve, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    // The keys at 0 and 1 move to 5 and 6 and so pass the key at 2, which forces a new sort. The
    // value 0 at index 1 shows that values travel with their keys.
    curve.MoveData(0.0f, 1.0f, 5.0f);
    EXPECT_EQ(Times(curve), (std::vector<float>{2.0f, 5.0f, 6.0f}));
    EXPECT_EQ(curve.mSamples.mpStorage[1].mValue, 0.0f);
    ExpectReciprocals(curve);
}

TEST_F(KeyframedValueEditingTest, TrimDataStartOnTheControlCurves) {
    struct Case {
        int32_t flags;
        float end;
        std::vector<Key> expected;
    };
    // On a time curve the key at 0 moves to 0.25 and its value rises by the same 0.25, which keeps
    // the slope of 1. A contribution curve shifts only the time, and a curve without either flag
    // is left alone. When the span reaches 1, the second key would land at 1.25, outside the span,
    // and is dropped.
    const Case cases[] = {
        {AnimationValueInterfaceBase::kTimeCurve, 0.5f, {{0.25f, 0.25f}, {1.0f, 1.0f}}},
        {AnimationValueInterfaceBase::kTimeCurve, 1.0f, {{0.25f, 0.25f}}},
        {AnimationValueInterfaceBase::kContributionCurve, 0.5f, {{0.25f, 0.0f}, {1.0f, 1.0f}}},
        {0, 0.5f, {{0.0f, 0.0f}, {1.0f, 1.0f}}},
    };
    for (const Case &c : cases) {
        KeyframedValue<float> control;
        MakeFloatCurve(control, {{0.0f, 0.0f}, {1.0f, 1.0f}}, c.flags);
        control.TrimDataStart(0.0f, c.end, 0.25f);
        // This has to stop the test on a mismatch, because the loop below indexes the sample
        // storage by the expected count.
        ASSERT_EQ(control.GetNumSamples(), static_cast<int32_t>(c.expected.size()))
            << c.flags << " " << c.end;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(control.mSamples.mpStorage[i].mTime, c.expected[i].time);
            EXPECT_FLOAT_EQ(control.mSamples.mpStorage[i].mValue, c.expected[i].value);
        }
        ExpectReciprocals(control);
    }
}

TEST_F(KeyframedValueEditingTest, TrimDataEndOnATimeCurve) {
    MakeFloatCurve(curve, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}},
                   AnimationValueInterfaceBase::kTimeCurve);
    curve.TrimDataEnd(0.0f, 1.0f, -0.25f);
    // The key at 0 would leave the span and goes; the key at 1 moves back and keeps the speed.
    ASSERT_EQ(Times(curve), (std::vector<float>{0.75f, 2.0f}));
    // At the end of a time curve the value moves against the time: 1 - (-0.25) = 1.25.
    EXPECT_FLOAT_EQ(curve.mSamples.mpStorage[0].mValue, 1.25f);
    KeyframedValue<float> longer;
    MakeFloatCurve(longer, {{1.0f, 1.0f}, {3.0f, 3.0f}}, AnimationValueInterfaceBase::kTimeCurve);
    // The key at 1 moves to 1.5 and its value drops to 0.5. The key at 3 is outside the span 1 to
    // 2 and keeps its place.
    longer.TrimDataEnd(1.0f, 2.0f, 0.5f);
    ASSERT_EQ(longer.GetNumSamples(), 2);
    EXPECT_FLOAT_EQ(longer.mSamples.mpStorage[0].mTime, 1.5f);
    EXPECT_FLOAT_EQ(longer.mSamples.mpStorage[0].mValue, 0.5f);
}

TEST_F(KeyframedValueEditingTest, ScaleStretchesTheSpan) {
    KeyframedValue<float> start, end;
    MakeFloatCurve(start, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 2.0f}});
    MakeFloatCurve(end, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 2.0f}}, AnimationValueInterfaceBase::kTimeCurve);
    // The end of the span stays fixed and the start moves by 0.5, so the span shrinks to half and
    // the key at 0.5 lands on 0.75.
    start.ScaleDataStart(0.0f, 1.0f, 0.5f);
    // Here the start is fixed and the end moves by 1, which doubles the span and takes 0.5 to 1.
    // Values stay as they are, even on a time curve.
    end.ScaleDataEnd(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Times(start), (std::vector<float>{0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Times(end), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(end.mSamples.mpStorage[1].mValue, 1.0f);
    ExpectReciprocals(start);
    ExpectReciprocals(end);

    KeyframedValue<float> contribution;
    MakeFloatCurve(contribution, {{0.0f, 0.0f}, {1.0f, 1.0f}},
                   AnimationValueInterfaceBase::kContributionCurve);
    contribution.ScaleDataStart(0.0f, 0.5f, 0.25f); // a trim on contribution curves
    EXPECT_EQ(Times(contribution), (std::vector<float>{0.25f, 1.0f}));
}

TEST_F(KeyframedValueEditingTest, ScaleOfAZeroSpanDoesNothing) {
    MakeFloatCurve(curve, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    const int32_t transaction = curve.mTransaction;
    // A span from 1 to 1 has no length to scale by, so both calls must leave the keys and the
    // transaction count as they were.
    curve.ScaleDataStart(1.0f, 1.0f, 0.5f);
    curve.ScaleDataEnd(1.0f, 1.0f, 0.5f);
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(curve.mTransaction, transaction);
}

TEST_F(KeyframedValueEditingTest, TrimAndScaleLeaveOtherTypesAlone) {
    KeyframedValue<Vector3> position;
    position.mFlags = AnimationValueInterfaceBase::kTimeCurve;
    position.SetValue(0.0f, Vector3(), d_bool(true));
    position.SetValue(1.0f, Vector3(1.0f, 0.0f, 0.0f), d_bool(true));
    // The time curve flag has no effect on a Vector3 curve: trimming, scaling and SetRange act on
    // float curves, and SetRange answers false here.
    position.TrimDataStart(0.0f, 1.0f, 0.25f);
    position.ScaleDataEnd(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(Times(position), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_FALSE(position.SetRange(0.0f, 1.0f));
}

TEST_F(KeyframedValueEditingTest, SetRangeAnswersWhetherABoundChanged) {
    EXPECT_TRUE(curve.SetRange(0.0f, 1.0f));
    EXPECT_FALSE(curve.SetRange(0.0f, 1.0f));
    // Only the upper bound differs from the previous call, and that is enough for true.
    EXPECT_TRUE(curve.SetRange(0.0f, 2.0f));
    EXPECT_EQ(curve.mMaxVal, 2.0f);
}

TEST_F(KeyframedValueEditingTest, OptimiseDropsPredictableFloatKeys) {
    MakeFloatCurve(curve, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    // Interpolating from 0 to 2 gives 1 at time 1, so the middle key adds nothing. The second call
    // finds two unequal keys and has nothing to drop.
    EXPECT_TRUE(curve.DoOptimize());
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_FALSE(curve.DoOptimize());
    ExpectReciprocals(curve);

    KeyframedValue<float> holding;
    MakeFloatCurve(holding, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}});
    // Key 0 now holds its value until time 1. Dropping the middle key would change that step, so
    // it must stay even though its value lies on the line.
    holding.SetInterpolateToNextKey(0, false);
    EXPECT_FALSE(holding.DoOptimize());
    EXPECT_EQ(holding.GetNumSamples(), 3);
}

TEST_F(KeyframedValueEditingTest, OptimiseToleranceIsInclusiveForFloatsAndExclusiveForColours) {
    KeyframedValue<float> real;
    MakeFloatCurve(real, {{0.0f, 0.0f}, {1.0f, 1e-6f}, {2.0f, 0.0f}});
    // The neighbours predict 0, so the middle float is off by 1e-6 and still counts as equal; 2e-6
    // does not. For a colour the same 1e-6 is already too much.
    EXPECT_TRUE(real.DoOptimize());
    KeyframedValue<float> beyond;
    MakeFloatCurve(beyond, {{0.0f, 0.0f}, {1.0f, 2e-6f}, {2.0f, 0.0f}});
    EXPECT_FALSE(beyond.DoOptimize());
    EXPECT_EQ(beyond.GetNumSamples(), 3);

    KeyframedValue<Color> color;
    color.SetValue(0.0f, Color(0.0f, 0.0f, 0.0f, 1.0f), d_bool(true));
    color.SetValue(1.0f, Color(1e-6f, 0.0f, 0.0f, 1.0f), d_bool(true));
    color.SetValue(2.0f, Color(0.0f, 0.0f, 0.0f, 1.0f), d_bool(true));
    EXPECT_FALSE(color.DoOptimize());
    EXPECT_EQ(color.GetNumSamples(), 3);
}

TEST_F(KeyframedValueEditingTest, OptimiseIntMiddleKeys) {
    // Halfway between 0 and 10 the prediction is 5, so a 5 can go and a 6 must stay.
    for (const auto &[middle, removed] : {std::pair{5, true}, std::pair{6, false}}) {
        KeyframedValue<int> count;
        count.SetValue(0.0f, 0, d_bool(true));
        count.SetValue(1.0f, middle, d_bool(true));
        count.SetValue(2.0f, 10, d_bool(true));
        EXPECT_EQ(count.DoOptimize(), removed) << middle;
    }
}

TEST_F(KeyframedValueEditingTest, OptimiseNeverDropsAMiddleRotationKey) {
    KeyframedValue<Quaternion> rotation;
    rotation.SetValue(0.0f, Quaternion(), d_bool(true));
    rotation.SetValue(1.0f, Quaternion(), d_bool(true));
    rotation.SetValue(2.0f, Quaternion(), d_bool(true));
    // Even three identical rotations are left alone, because the comparison of equal keys below
    // applies to a curve with just two keys.
    EXPECT_FALSE(rotation.DoOptimize());
    EXPECT_EQ(rotation.GetNumSamples(), 3);

    // The last two keys: within 0.001 per component, and q against -q never.
    KeyframedValue<Quaternion> close, opposite;
    close.SetValue(0.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), d_bool(true));
    close.SetValue(1.0f, Quaternion(0.001f, 0.0f, 0.0f, 1.0f), d_bool(true));
    opposite.SetValue(0.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), d_bool(true));
    opposite.SetValue(1.0f, Quaternion(0.0f, 0.0f, 0.0f, -1.0f), d_bool(true));
    EXPECT_TRUE(close.DoOptimize());
    // q and -q are the same rotation, but w differs by 2 when compared by component.
    EXPECT_FALSE(opposite.DoOptimize());
}

TEST_F(KeyframedValueEditingTest, OptimisePositionsBySquaredDistance) {
    KeyframedValue<Vector3> position;
    position.SetValue(0.0f, Vector3(0.0f, 0.0f, 0.0f), d_bool(true));
    position.SetValue(1.0f, Vector3(1.0f, 2.0f, 0.0f), d_bool(true));
    position.SetValue(2.0f, Vector3(2.0f, 4.0f, 0.0f), d_bool(true));
    position.SetValue(3.0f, Vector3(2.0f, 4.0f, 1e-5f), d_bool(true));
    // The key at 1 is exactly halfway between its neighbours and goes. The line from 0 to 3 would
    // give about (1.33, 2.67, 0) at time 2, so that key stays, and so does the last one, though
    // only 1e-5 away.
    EXPECT_TRUE(position.DoOptimize());
    EXPECT_EQ(Times(position), (std::vector<float>{0.0f, 2.0f, 3.0f}));
    ExpectReciprocals(position);
}

} // namespace
