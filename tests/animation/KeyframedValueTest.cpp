/*
 * Checks how a keyframed curve stores its keys and computes a value at a given time. The typed
 * tests run the same rules over the whole list of value types, using KeyTraits for two distinct
 * values and the empty value; later tests cover what differs by type, such as interpolation,
 * truncation and switching. ComputeValue leaves its result in mValue and mContribution, and it
 * remembers an index between calls, so the order of calls is tested too. Key edits also raise
 * mTransaction, which several tests use to tell a real edit from a refused one.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "animation/KeyframedValue.h"
#include "tests/animation/AnimationTestSupport.h"

namespace {

// ---- The same behaviour for all seven value types ----

template <class T> class KeyframedValueTypedTest : public ::testing::Test {
protected:
    TestConsole console;
};
TYPED_TEST_SUITE(KeyframedValueTypedTest, AllKeyTypes);

TYPED_TEST(KeyframedValueTypedTest, EmptyCurveComputesTheEmptyValueWithoutContribution) {
    KeyframedValue<TypeParam> curve;
    // Without keys the minimum time lies above the maximum, so callers cannot treat the two as a
    // valid range.
    EXPECT_EQ(curve.GetMinTime(), 1000000.0f);
    EXPECT_EQ(curve.GetMaxTime(), 0.0f);
    EXPECT_TRUE(curve.IsPoseValue());
    EXPECT_EQ(curve.mContribution, 1.0f);
    // The contribution starts at 1 and drops to 0 only when a value is computed without keys, so
    // an empty curve adds nothing to a blend.
    curve.ComputeValue(1.0f);
    EXPECT_EQ(curve.GetContribution(), 0.0f);
    EXPECT_TRUE(Same(*static_cast<TypeParam *>(curve.GetValue()), KeyTraits<TypeParam>::Empty()));
    EXPECT_EQ(curve.mSamples.mCapacity, 10);
    EXPECT_EQ(curve.mCachedIndex, 1);
}

TYPED_TEST(KeyframedValueTypedTest, OneKeyIsAPoseEverywhere) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    curve.SetValue(1.0f, Traits::A(), d_bool(true));
    EXPECT_TRUE(curve.IsPoseValue());
    // One time before, one at and one after the key: a single key gives its value at full
    // contribution everywhere.
    for (float time : {-5.0f, 1.0f, 7.0f}) {
        curve.ComputeValue(time);
        EXPECT_EQ(curve.GetContribution(), 1.0f);
        EXPECT_TRUE(Same(curve.mValue, Traits::A()));
    }
    // A second key with a different value ends the pose state.
    curve.SetValue(2.0f, Traits::B(), d_bool(true));
    EXPECT_FALSE(curve.IsPoseValue());
}

TYPED_TEST(KeyframedValueTypedTest, HoldsBeforeTheFirstAndAfterTheLastKey) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    curve.SetValue(1.0f, Traits::A(), d_bool(true));
    curve.SetValue(2.0f, Traits::B(), d_bool(true));
    curve.ComputeValue(0.5f);
    EXPECT_TRUE(Same(curve.mValue, Traits::A()));
    // Time 2 is exactly on the last key, which has no successor to interpolate toward. It must
    // give the same value as any later time, and nothing is extrapolated.
    curve.ComputeValue(2.0f);
    EXPECT_TRUE(Same(curve.mValue, Traits::B()));
    curve.ComputeValue(9.0f);
    EXPECT_TRUE(Same(curve.mValue, Traits::B()));
    EXPECT_EQ(curve.GetMinTime(), 1.0f);
    EXPECT_EQ(curve.GetMaxTime(), 2.0f);
}

TYPED_TEST(KeyframedValueTypedTest, KeysAddedOutOfOrderComeOutSortedWithTheirReciprocals) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    // The last key in time is added first, so each later call has to insert before an existing key
    // and correct the reciprocals around it.
    curve.SetValue(2.0f, Traits::B(), d_bool(true));
    curve.SetValue(0.0f, Traits::A(), d_bool(true));
    curve.SetValue(0.5f, Traits::B(), d_bool(true));
    ASSERT_EQ(curve.GetNumSamples(), 3);
    EXPECT_EQ(curve.GetSampleTime(0), 0.0f);
    EXPECT_EQ(curve.GetSampleTime(1), 0.5f);
    EXPECT_EQ(curve.GetSampleTime(2), 2.0f);
    // The gaps are 0.5 and 1.5, giving 2 and 1/1.5; the last key has no gap and takes 1.
    EXPECT_EQ(curve.mSamples.mpStorage[0].mRecipTimeToNextSample, 2.0f);
    EXPECT_EQ(curve.mSamples.mpStorage[1].mRecipTimeToNextSample, 1.0f / 1.5f);
    EXPECT_EQ(curve.mSamples.mpStorage[2].mRecipTimeToNextSample, 1.0f);
    // One count for each SetValue.
    EXPECT_EQ(curve.mTransaction, 3);
    // The keys are at least 0.5 apart, so no coincidence is reported.
    EXPECT_TRUE(this->console.Lines().empty());
}

TYPED_TEST(KeyframedValueTypedTest, EvaluatingBackwardsGivesWhatAFreshCurveGives) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> walked, fresh;
    for (auto *curve : {&walked, &fresh})
        for (int i = 0; i < 6; ++i)
            curve->SetValue(static_cast<float>(i), i % 2 ? Traits::B() : Traits::A(), d_bool(true));
    // The times jump forward and back and also land exactly on keys, so the index kept from the
    // previous call is often wrong for the next one.
    for (float time : {0.2f, 1.7f, 3.6f, 4.9f, 0.3f, 2.2f, 2.0f, 5.0f, 1.0f}) {
        walked.ComputeValue(time);
        // A new curve for each time has no index from an earlier call, which makes its result the
        // reference.
        KeyframedValue<TypeParam> once;
        for (int i = 0; i < 6; ++i)
            once.SetValue(static_cast<float>(i), i % 2 ? Traits::B() : Traits::A(), d_bool(true));
        once.ComputeValue(time);
        EXPECT_TRUE(Same(walked.mValue, once.mValue)) << time;
    }
    // Fewer keys than the cached index.
    walked.ComputeValue(4.5f);
    // Removing from the end leaves the keys at 0 and 1, while the index remembered from time 4.5
    // now points past them. ComputeValue must cope with that instead of reading beyond the
    // samples.
    while (walked.GetNumSamples() > 2)
        walked.RemoveSample(walked.GetNumSamples() - 1);
    // The reciprocals are refreshed explicitly after the removals, so both curves are compared in
    // a consistent state.
    walked.UpdateRecipTimes();
    // Clearing 2 to 10 removes the keys at 2, 3, 4 and 5, leaving the same two keys as in the
    // other curve.
    fresh.ClearTime(2.0f, 10.0f);
    walked.ComputeValue(0.75f);
    fresh.ComputeValue(0.75f);
    EXPECT_TRUE(Same(walked.mValue, fresh.mValue));
}

TYPED_TEST(KeyframedValueTypedTest, BlindValueAddsAHoldingKey) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    curve.SetValue(0.0f, Traits::B(), d_bool(true));
    const TypeParam value = Traits::A();
    // The value is passed by untyped address together with its class description, and no
    // interpolate flag can be given. The key added this way always holds.
    curve.SetBlindValue(&value, MetaClassDescription_Typed<TypeParam>::GetMetaClassDescription(), 1.0f);
    curve.SetValue(2.0f, Traits::B(), d_bool(true));
    EXPECT_FALSE(curve.GetInterpolateToNextKey(1));
    // Just before the key at 2 the value is still A; an interpolating key would be almost at B by
    // then.
    curve.ComputeValue(1.99f);
    EXPECT_TRUE(Same(curve.mValue, Traits::A()));
}

TYPED_TEST(KeyframedValueTypedTest, KeyEditingRefusesIndicesOutsideTheKeys) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    curve.mName = "joint";
    curve.SetValue(0.0f, Traits::A(), d_bool(true));
    curve.SetValue(1.0f, Traits::B(), d_bool(true));
    const int32_t transaction = curve.mTransaction;
    KeyframedValueInterface &keys = curve;
    // Below the range, one past the last key, and far beyond it. Setters must do nothing, and
    // getters answer 0 or false.
    for (int32_t index : {-1, 2, 100}) {
        keys.RemoveSample(index);
        keys.SetSampleTime(index, 5.0f);
        keys.SetSampleSelected(index, true);
        keys.SetInterpolateToNextKey(index, false);
        EXPECT_EQ(keys.GetSampleTime(index), 0.0f);
        EXPECT_FALSE(keys.IsSampleSelected(index));
        EXPECT_FALSE(keys.GetInterpolateToNextKey(index));
    }
    // Refused edits do not count as transactions.
    EXPECT_EQ(curve.mTransaction, transaction);
    EXPECT_EQ(keys.GetNumSamples(), 2);

    keys.SetSampleSelected(1, true);
    keys.SetInterpolateToNextKey(0, false);
    keys.SetSampleTime(1, 3.0f);
    EXPECT_TRUE(keys.IsSampleSelected(1));
    EXPECT_FALSE(keys.GetInterpolateToNextKey(0));
    EXPECT_EQ(keys.GetSampleTime(1), 3.0f);
    // The gap is now 3, but the value still belongs to the old gap of 1. Code that moves keys this
    // way must call UpdateRecipTimes before computing values.
    EXPECT_EQ(curve.mSamples.mpStorage[0].mRecipTimeToNextSample, 1.0f); // not recomputed
    keys.RemoveSample(0);
    EXPECT_EQ(keys.GetNumSamples(), 1);
    // Selecting, changing the interpolation, moving and removing count one each.
    EXPECT_EQ(curve.mTransaction, transaction + 4);
    EXPECT_EQ(keys.GetValueName(), "joint");
    curve.mFlags = 0x30;
    // 0x30 contains the bit 0x10 but not 0x4.
    EXPECT_TRUE(keys.TestValueFlags(0x10));
    EXPECT_FALSE(keys.TestValueFlags(0x4));
    // The key interface is a second base class, so its address can differ from that of the curve;
    // the call must return the address of the whole object.
    EXPECT_EQ(keys.GetMetaClassObjPointer(), static_cast<void *>(&curve));
}

TYPED_TEST(KeyframedValueTypedTest, BiasMovesEveryKeyAndKeepsTheReciprocals) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    // On a curve without keys this has to be harmless.
    curve.Bias(2.0f);
    curve.SetValue(0.0f, Traits::A(), d_bool(true));
    curve.SetValue(1.0f, Traits::B(), d_bool(true));
    const int32_t transaction = curve.mTransaction;
    curve.Bias(2.0f);
    EXPECT_EQ(curve.GetSampleTime(0), 2.0f);
    EXPECT_EQ(curve.GetSampleTime(1), 3.0f);
    // All keys move by the same amount, so the gaps and their reciprocals stay valid. Unlike the
    // key setters, Bias leaves the transaction count alone.
    EXPECT_EQ(curve.mSamples.mpStorage[0].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(curve.mTransaction, transaction);
}

TYPED_TEST(KeyframedValueTypedTest, TwoEqualKeysOptimiseToOne) {
    using Traits = KeyTraits<TypeParam>;
    KeyframedValue<TypeParam> curve;
    curve.SetValue(0.0f, Traits::A(), d_bool(false));
    curve.SetValue(1.0f, Traits::A(), d_bool(false));
    // Equal values make the second key redundant. One key is the minimum, so the next call reports
    // no change.
    EXPECT_TRUE(curve.DoOptimize());
    EXPECT_EQ(curve.GetNumSamples(), 1);
    EXPECT_FALSE(curve.DoOptimize());

    KeyframedValue<TypeParam> different;
    different.SetValue(0.0f, Traits::A(), d_bool(true));
    different.SetValue(1.0f, Traits::B(), d_bool(true));
    EXPECT_FALSE(different.DoOptimize());
    EXPECT_EQ(different.GetNumSamples(), 2);
}

TYPED_TEST(KeyframedValueTypedTest, ClassDescriptionsAndNames) {
    KeyframedValue<TypeParam> curve;
    AnimationValueInterfaceBase &value = curve;
    EXPECT_EQ(value.GetClassDescription(),
              MetaClassDescription_Typed<KeyframedValue<TypeParam>>::GetMetaClassDescription());
    EXPECT_EQ(value.GetValueClassDescription(),
              MetaClassDescription_Typed<TypeParam>::GetMetaClassDescription());
    EXPECT_EQ(value.GetMetaClassObjPointer(), static_cast<void *>(&curve));
    // A curve that is not compressed returns itself, so the result must not be deleted as if it
    // were a new object.
    EXPECT_EQ(value.Decompress(), &value);
    // Names are compared in order, so adding, renaming or moving a described member fails here.
    EXPECT_EQ(
        MemberNames(value.GetMetaClassDescription()),
        (std::vector<std::string>{"Baseclass_AnimatedValueInterface<T>", "Baseclass_KeyframedValueInterface",
                                  "mMinVal", "mMaxVal", "mSamples"}));
    EXPECT_EQ(MemberNames(MetaClassDescription_Typed<
                          typename KeyframedValue<TypeParam>::Sample>::GetMetaClassDescription()),
              (std::vector<std::string>{"mTime", "mbInterpolateToNextKey", "mValue", "mRecipTimeToNextSample",
                                        "mbSelected"}));
    // The name table has to be enabled before the engine name is looked up.
    EnableNameTable();
    EXPECT_EQ(std::string(GetEngineTypeName(typeid(KeyframedValue<TypeParam>))),
              "class KeyframedValue<" + std::string(KeyTraits<TypeParam>::kEngineName) + ">");
}

// ---- Type by type ----

class KeyframedValueTest : public ::testing::Test {
protected:
    TestConsole console;
};

TEST_F(KeyframedValueTest, FloatCurveInterpolatesBetweenItsKeys) {
    KeyframedValue<float> curve;
    curve.SetValue(0.0f, 0.0f, d_bool(true));
    curve.SetValue(2.0f, 10.0f, d_bool(true));
    // Pairs of time and expected value: before the first key, halfway, on the last key and after
    // it.
    const float cases[][2] = {{-1.0f, 0.0f}, {1.0f, 5.0f}, {2.0f, 10.0f}, {3.0f, 10.0f}};
    for (const auto &c : cases) {
        curve.ComputeValue(c[0]);
        EXPECT_EQ(curve.mValue, c[1]) << c[0];
        EXPECT_EQ(curve.mContribution, 1.0f);
    }
    // Key 0 now holds 0 right up to time 2, and the value jumps to 10 exactly there.
    curve.SetInterpolateToNextKey(0, false);
    for (float time : {1.0f, 1.999f}) {
        curve.ComputeValue(time);
        EXPECT_EQ(curve.mValue, 0.0f);
    }
    curve.ComputeValue(2.0f);
    EXPECT_EQ(curve.mValue, 10.0f);
}

TEST_F(KeyframedValueTest, IntCurveTruncatesTowardZero) {
    for (const auto &[end, expected] : {std::pair{10, 5}, std::pair{-10, -5}}) {
        KeyframedValue<int> curve;
        curve.SetValue(0.0f, 0, d_bool(true));
        curve.SetValue(1.0f, end, d_bool(true));
        // The interpolated values are 5.5 and -5.5. Rounding down would turn the second into -6,
        // so the expected -5 shows truncation.
        curve.ComputeValue(0.55f);
        EXPECT_EQ(curve.mValue, expected);
    }
}

TEST_F(KeyframedValueTest, SwitchingTypesTakeTheLaterKeyAtHalfTheInterval) {
    KeyframedValue<d_bool> flag;
    flag.SetValue(0.0f, d_bool(false), d_bool(true));
    flag.SetValue(1.0f, d_bool(true), d_bool(true));
    KeyframedValue<String> text;
    text.SetValue(0.0f, String("a"), d_bool(true));
    text.SetValue(1.0f, String("b"), d_bool(true));
    // Flags and strings have no values in between: at 0.49 of the interval the earlier key still
    // counts, and from 0.5 on the later one does.
    flag.ComputeValue(0.49f);
    text.ComputeValue(0.49f);
    EXPECT_FALSE(flag.mValue);
    EXPECT_EQ(text.mValue, "a");
    flag.ComputeValue(0.5f);
    text.ComputeValue(0.5f);
    EXPECT_TRUE(flag.mValue);
    EXPECT_EQ(text.mValue, "b");
}

TEST_F(KeyframedValueTest, RotationsTakeTheShorterArcUnnormalised) {
    KeyframedValue<Quaternion> curve;
    const Quaternion a(0.0f, 0.0f, 0.0f, 1.0f);
    const Quaternion b(0.0f, 0.0f, -0.70710677f, -0.70710677f); // the same as (0, 0, 0.707, 0.707)
    curve.SetValue(0.0f, a, d_bool(true));
    curve.SetValue(1.0f, b, d_bool(true));
    curve.ComputeValue(0.5f);
    Quaternion expected;
    // Comparing exactly with Slerp shows that the curve takes its result as it is, without
    // normalising.
    a.Slerp(b, 0.5f, expected);
    EXPECT_EQ(curve.mValue.z, expected.z);
    // Checked apart from Slerp: the positive signs show that the path leads to the negated form of
    // b, the nearer one.
    EXPECT_GT(curve.mValue.z, 0.0f);
    EXPECT_GT(curve.mValue.w, 0.0f);
}

TEST_F(KeyframedValueTest, CoincidentKeysAreReportedAndAdded) {
    KeyframedValue<float> curve;
    curve.SetValue(1.0f, 0.0f, d_bool(true));
    curve.SetValue(1.005f, 1.0f, d_bool(true));
    // The keys are 0.005 s apart, less than 1/120 s, about 0.0083 s. The report is only a warning,
    // and the key is added all the same.
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"SetValue: Coincident samples!"});
    curve.SetValue(1.0025f, 2.0f, d_bool(true)); // near both
    // One report for each near neighbour: two more lines, three in all.
    EXPECT_EQ(console.Lines().size(), 3u);
    curve.SetValue(1.005f + 0.008333334f, 3.0f, d_bool(true)); // exactly 1/120 s from its neighbour
    EXPECT_EQ(console.Lines().size(), 4u);
    EXPECT_EQ(curve.GetNumSamples(), 4);
}

TEST_F(KeyframedValueTest, CompressHandsOverOnlyWhatIsWorthKeeping) {
    KeyframedValue<Vector3> empty;
    // Null means that there is nothing to keep, while a returned address equal to the curve means
    // that it stays in use uncompressed. A float curve is returned as itself even without keys.
    EXPECT_EQ(empty.Compress(), nullptr);
    KeyframedValue<Vector3> mover;
    mover.mFlags = AnimationValueInterfaceBase::kMoverValue;
    mover.SetValue(0.0f, Vector3(1.0f, 2.0f, 3.0f), d_bool(true));
    EXPECT_EQ(mover.Compress(), &mover);
    KeyframedValue<float> real;
    EXPECT_EQ(real.Compress(), &real);
}

TEST_F(KeyframedValueTest, BaseDefaultsOfAValueWithoutKeys) {
    // A mixer implements neither time query.
    struct Plain : AnimatedValueInterface<float> {};
    Plain value;
    // The default minimum time is 10000, not the 1000000 of a keyframed curve without keys.
    EXPECT_EQ(value.GetMinTime(), 10000.0f);
    EXPECT_EQ(value.GetMaxTime(), 0.0f);
    EXPECT_EQ(value.Compress(), &value);
    EXPECT_FALSE(value.IsPoseValue());
    EXPECT_FALSE(value.DoOptimize());
    // Neither of these two flags stops a value from being skeleton data, whereas each bit in the
    // loop below does so on its own.
    value.mFlags = AnimationValueInterfaceBase::kDisabled | AnimationValueInterfaceBase::kHomogenized;
    EXPECT_TRUE(value.IsSkeletonData());
    for (int32_t bit : {0x10, 0x20, 0x40, 0x80}) {
        value.mFlags = bit;
        EXPECT_FALSE(value.IsSkeletonData()) << bit;
    }
    EXPECT_EQ(
        MemberNames(MetaClassDescription_Typed<AnimatedValueInterface<float>>::GetMetaClassDescription()),
        std::vector<std::string>{"Baseclass_AnimationValueInterfaceBase"});
    MetaClassDescription *base =
        MetaClassDescription_Typed<AnimationValueInterfaceBase>::GetMetaClassDescription();
    EXPECT_EQ(MemberNames(base), (std::vector<std::string>{"mName", "mFlags"}));
    // The description of the base class creates no object, so callers asking it for one get null.
    EXPECT_EQ(base->New(), nullptr);
}

} // namespace
