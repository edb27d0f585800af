/*
 * Feeds AnimationMixer with probe values and checks how it combines them. AddValue files an entry
 * by its controller's priority, and ComputeValue works from the highest priority down, averages
 * entries of equal priority by weight and lays the result over the lower layers. Weights come from
 * the controller's contribution, the scale given to AddValue and the value's own contribution.
 * Mixers take references to controllers, while the fixture keeps the controllers and probes alive
 * until the local mixers are gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "animation/AnimationMixer.h"
#include "tests/animation/AnimationTestSupport.h"

namespace {

// A value that answers what it is told and counts its computations.
template <class T> struct Probe : AnimatedValueInterface<T> {
    // The members belong to a base that depends on T, so they are reached through this.
    Probe(const T &value, float contribution = 1.0f) {
        this->mValue = value;
        this->mContribution = contribution;
    }
    // Leaves the value and contribution alone and notes the call, so a test can tell whether the
    // mixer asked and for which time.
    void ComputeValue(float time) override {
        ++computes;
        lastTime = time;
    }
    int computes = 0;
    float lastTime = -1.0f;
};

class AnimationMixerTest : public ::testing::Test {
protected:
    // The test's own references go first. The list must then end up empty, so that no controller
    // reaches the next test.
    void TearDown() override {
        held.clear();
        PlaybackController::KillAll();
        EXPECT_EQ(PlaybackController::GetList().mCount, 0);
    }

    // A playing controller of that priority and contribution, held by the test.
    PlaybackController *Controller(int32_t priority, float contribution = 1.0f) {
        // Ownership goes to held below, and the caller gets a borrowed pointer. That one reference
        // is the base of the reference counts checked later.
        auto *controller = new PlaybackController();
        controller->SetLength(10.0f);
        controller->mPriority = priority;
        controller->mContribution = contribution;
        controller->Play();
        held.emplace_back(controller);
        return controller;
    }

    // The fixture owns the probe. A mixer uses it but does not delete it.
    template <class T> Probe<T> *Value(const T &value, float contribution = 1.0f) {
        auto *probe = new Probe<T>(value, contribution);
        values.emplace_back(probe);
        return probe;
    }

    std::vector<Ptr<PlaybackController>> held;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> values;
};

// For results that come out of arithmetic, where the exact comparison of Same would be too strict.
bool Near(const Vector3 &a, const Vector3 &b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
}

TEST_F(AnimationMixerTest, NewAndEmptyMixers) {
    AnimationMixer<Quaternion, true> rotation;
    AnimationMixer<Color, true> color;
    EXPECT_EQ(rotation.GetContribution(), 1.0f);
    EXPECT_TRUE(Same(rotation.mValue, Quaternion()));
    EXPECT_TRUE(Same(color.mValue, Color(0.0f, 0.0f, 0.0f, 1.0f)));
    // Differs from the identity a new mixer starts with, so the check below can tell a value left
    // alone from one that was reset.
    rotation.mValue = Quaternion(0.0f, 0.0f, 0.6f, 0.8f);
    rotation.ComputeValue(0.0f);
    // Computing an empty mixer drops the contribution from 1 to 0 and leaves the value as it was.
    EXPECT_EQ(rotation.GetContribution(), 0.0f);
    EXPECT_TRUE(Same(rotation.mValue, Quaternion(0.0f, 0.0f, 0.6f, 0.8f)));
    EXPECT_EQ(rotation.GetMinTime(), 10000.0f);
    EXPECT_EQ(rotation.GetAnimatedValue(), &rotation);
}

TEST_F(AnimationMixerTest, OneFullEntryGivesItsValue) {
    AnimationMixer<Vector3, true> mixer;
    PlaybackController *controller = Controller(0);
    // Set apart from the 99 passed to ComputeValue, so lastTime shows which of the two the value
    // was given.
    controller->mTime = 2.5f;
    Probe<Vector3> *value = Value(Vector3(1.0f, 2.0f, 3.0f));
    mixer.AddValue(controller, value, 1.0f);
    mixer.ComputeValue(99.0f);
    EXPECT_TRUE(Same(mixer.mValue, Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(mixer.GetContribution(), 1.0f);
    EXPECT_EQ(value->lastTime, 2.5f); // the controller's time, not the argument
}

TEST_F(AnimationMixerTest, EqualPrioritiesAverageByWeight) {
    AnimationMixer<Vector3, true> mixer;
    // The weight can come from the scale, 0.25 here, or from the controller, 0.75 below. The
    // average is (0 * 0.25 + 4 * 0.75) / (0.25 + 0.75) = 3, and the mixer reports the larger
    // weight, 0.75, rather than the sum.
    mixer.AddValue(Controller(0), Value(Vector3(0.0f, 0.0f, 0.0f)), 0.25f);
    mixer.AddValue(Controller(0, 0.75f), Value(Vector3(4.0f, 0.0f, 0.0f)), 1.0f);
    mixer.ComputeValue(0.0f);
    EXPECT_TRUE(Same(mixer.mValue, Vector3(3.0f, 0.0f, 0.0f)));
    EXPECT_EQ(mixer.GetContribution(), 0.75f);
}

TEST_F(AnimationMixerTest, HigherLayersAreLaidOverLowerOnes) {
    AnimationMixer<Vector3, true> mixer;
    Probe<Vector3> *low = Value(Vector3(0.0f, 0.0f, 0.0f));
    PlaybackController *high = Controller(5, 0.5f);
    mixer.AddValue(Controller(1), low, 1.0f);
    mixer.AddValue(high, Value(Vector3(2.0f, 0.0f, 0.0f)), 1.0f);
    mixer.ComputeValue(0.0f);
    // The high layer covers half of the low one: 0 + (2 - 0) * 0.5 = 1. The contribution is that
    // of the full low layer.
    EXPECT_TRUE(Same(mixer.mValue, Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_EQ(mixer.GetContribution(), 1.0f);
    EXPECT_EQ(low->computes, 1);

    // A full high layer hides the low one: it is not even computed.
    high->mContribution = 1.0f;
    mixer.ComputeValue(0.0f);
    EXPECT_TRUE(Same(mixer.mValue, Vector3(2.0f, 0.0f, 0.0f)));
    // Still 1 after the second computation, so the walk ended at the high layer.
    EXPECT_EQ(low->computes, 1);
}

// The high layer is not weakened to 30 percent. The result fits a share measured against the
// strongest contribution: 0.3 / 0.3 = 1 here, against 0.5 / 1 = 0.5 in the test above.
TEST_F(AnimationMixerTest, LayersOfEqualContributionGiveTheHigherValue) {
    AnimationMixer<Vector3, true> mixer;
    mixer.AddValue(Controller(0, 0.3f), Value(Vector3(0.0f, 0.0f, 0.0f)), 1.0f);
    mixer.AddValue(Controller(2, 0.3f), Value(Vector3(2.0f, 4.0f, 8.0f)), 1.0f);
    mixer.ComputeValue(0.0f);
    EXPECT_TRUE(Same(mixer.mValue, Vector3(2.0f, 4.0f, 8.0f)));
    EXPECT_EQ(mixer.GetContribution(), 0.3f);
}

TEST_F(AnimationMixerTest, OnlyALayerAboveFullWeightStopsTheWalk) {
    // The limit for a full layer lies just under 1. A weight of 0.99999 still lets the lower layer
    // be computed, while 0.999995 counts as full and ends the walk.
    for (const auto &[weight, lowComputed] : {std::pair{0.99999f, 1}, std::pair{0.999995f, 0}}) {
        AnimationMixer<float, true> mixer;
        Probe<float> *low = Value(1.0f);
        mixer.AddValue(Controller(0), low, 1.0f);
        mixer.AddValue(Controller(1, weight), Value(2.0f), 1.0f);
        mixer.ComputeValue(0.0f);
        EXPECT_EQ(low->computes, lowComputed) << weight;
    }
}

TEST_F(AnimationMixerTest, EntriesThatCannotContributeAreNotComputed) {
    AnimationMixer<float, true> mixer;
    Probe<float> *faint = Value(1.0f);
    Probe<float> *stopped = Value(2.0f);
    Probe<float> *disabled = Value(3.0f);
    // Its controller is in order and the zero is the value's own contribution, which is read after
    // computing. That is why this one is computed and the other three are not.
    Probe<float> *silent = Value(4.0f, 0.0f);
    disabled->mFlags = AnimationValueInterfaceBase::kDisabled;
    PlaybackController *inactive = Controller(0);
    inactive->Stop();
    mixer.AddValue(Controller(0, 0.000009f), faint, 1.0f);
    mixer.AddValue(inactive, stopped, 1.0f);
    mixer.AddValue(Controller(0), disabled, 1.0f);
    mixer.AddValue(Controller(0), silent, 1.0f);
    // A marker that stays in place when no entry contributes.
    mixer.mValue = 7.0f;
    mixer.ComputeValue(0.0f);
    // The counters only go up, so a sum of zero means that none of the three was computed.
    EXPECT_EQ(faint->computes + stopped->computes + disabled->computes, 0);
    EXPECT_EQ(silent->computes, 1); // computed, but it adds nothing
    EXPECT_EQ(mixer.GetContribution(), 0.0f);
    EXPECT_EQ(mixer.mValue, 7.0f);
}

// The second template argument decides whether an entry with a paused controller takes part. Both
// mixers share one controller and one value.
TEST_F(AnimationMixerTest, PausedEntriesCountOnlyInTrueMixers) {
    AnimationMixer<Vector3, true> counting;
    AnimationMixer<Vector3, false> skipping;
    PlaybackController *controller = Controller(0);
    controller->Pause();
    Probe<Vector3> *value = Value(Vector3(1.0f, 0.0f, 0.0f));
    counting.AddValue(controller, value, 1.0f);
    skipping.AddValue(controller, value, 1.0f);
    counting.ComputeValue(0.0f);
    skipping.ComputeValue(0.0f);
    EXPECT_EQ(counting.GetContribution(), 1.0f);
    EXPECT_EQ(skipping.GetContribution(), 0.0f);
    // The single computation came from the counting mixer, and the skipping one did not ask at
    // all.
    EXPECT_EQ(value->computes, 1);
}

TEST_F(AnimationMixerTest, OppositeQuaternionsAverageToTheRotation) {
    AnimationMixer<Quaternion, true> mixer;
    const Quaternion q(0.0f, 0.0f, 0.6f, 0.8f);
    // Negating a quaternion gives the same rotation, so adding the two as they stand would cancel
    // to zero. One has to be flipped first, and the result takes the sign of the entry collected
    // first.
    mixer.AddValue(Controller(0), Value(Quaternion(-q.x, -q.y, -q.z, -q.w)), 1.0f);
    mixer.AddValue(Controller(0), Value(q), 1.0f); // collected first
    mixer.ComputeValue(0.0f);
    EXPECT_NEAR(mixer.mValue.z, 0.6f, 1e-6f);
    EXPECT_NEAR(mixer.mValue.w, 0.8f, 1e-6f);

    // One layer of an unnormalised rotation comes out normalised.
    AnimationMixer<Quaternion, true> single;
    // This one has length 2, so 1.2 and 1.6 become 0.6 and 0.8.
    single.AddValue(Controller(0), Value(Quaternion(0.0f, 0.0f, 1.2f, 1.6f)), 1.0f);
    single.ComputeValue(0.0f);
    EXPECT_NEAR(single.mValue.z, 0.6f, 1e-6f);
}

TEST_F(AnimationMixerTest, SwitchingTypesTakeOneEntryAndSwitchLayersAtOneHalf) {
    AnimationMixer<d_bool, true> flag;
    // Flags and strings cannot be averaged, so one entry of a layer gives the value. With equal
    // weights it is the entry added first, although it stands last in the mixer's order.
    flag.AddValue(Controller(0), Value(d_bool(true)), 1.0f);
    flag.AddValue(Controller(0), Value(d_bool(false)), 1.0f);
    flag.ComputeValue(0.0f);
    EXPECT_TRUE(flag.mValue);

    // The higher layer replaces the lower one from a share of exactly 0.5 upwards. At 0.4 the
    // lower value stays whole.
    for (const auto &[share, replaced] : {std::pair{0.4f, false}, std::pair{0.5f, true}}) {
        AnimationMixer<String, true> text;
        text.AddValue(Controller(0), Value(String("low")), 1.0f);
        text.AddValue(Controller(1, share), Value(String("high")), 1.0f);
        text.ComputeValue(0.0f);
        EXPECT_EQ(text.mValue, replaced ? "high" : "low") << share;
    }
}

TEST_F(AnimationMixerTest, EntriesAreOrderedByPriorityNewestFirst) {
    AnimationMixer<float, true> mixer;
    PlaybackController *low = Controller(0);
    PlaybackController *high = Controller(3);
    PlaybackController *same = Controller(3);
    mixer.AddValue(low, Value(1.0f), 1.0f);
    mixer.AddValue(high, Value(2.0f), 1.0f);
    mixer.AddValue(same, Value(3.0f), 1.0f);
    std::vector<PlaybackController *> order;
    for (auto *entry = mixer.mMixedValues.mpHead; entry; entry = entry->mpNext)
        order.push_back(entry->mpController);
    // Among equal priorities the later entry goes in front, so same precedes high although it was
    // added after it.
    EXPECT_EQ(order, (std::vector<PlaybackController *>{same, high, low}));
}

TEST_F(AnimationMixerTest, RemovingAControllerRemovesAllItsEntries) {
    AnimationMixer<Vector3, true> mixer;
    PlaybackController *twice = Controller(0);
    PlaybackController *other = Controller(0);
    // Removing from an empty mixer is allowed and does nothing.
    mixer.RemoveValue(twice); // nothing to remove
    mixer.AddValue(twice, Value(Vector3()), 1.0f);
    mixer.AddValue(other, Value(Vector3()), 1.0f);
    mixer.AddValue(twice, Value(Vector3()), 1.0f);
    // One reference held by the test and one for each of the two entries.
    EXPECT_EQ(twice->mRefCount, 3);
    mixer.RemoveValue(twice);
    EXPECT_EQ(twice->mRefCount, 1);
    ASSERT_EQ(mixer.mMixedValues.mCount, 1);
    // The remaining entry stood between the two that were removed, so the list had to be joined up
    // on both sides of it.
    EXPECT_EQ(mixer.mMixedValues.mpHead->mpController.get(), other);
}

TEST_F(AnimationMixerTest, DestroyingAMixerReleasesEveryEntry) {
    PlaybackController *controller = Controller(0);
    Probe<float> *value = Value(2.0f);
    {
        AnimationMixer<float, true> mixer;
        for (int i = 0; i < 3; ++i)
            mixer.AddValue(controller, Ptr<AnimationValueInterfaceBase>(value), 1.0f);
        // One reference from the fixture and three from the entries. Leaving the scope must give
        // back exactly those three.
        EXPECT_EQ(controller->mRefCount, 4);
    }
    EXPECT_EQ(controller->mRefCount, 1);
    // The mixer had only a Ptr to the probe, which does not delete it when released. The fixture
    // still owns it.
    value->ComputeValue(0.0f); // untouched and alive
    EXPECT_EQ(value->mValue, 2.0f);
}

TEST_F(AnimationMixerTest, MixersNest) {
    // Declared before outer and therefore destroyed after it, since outer refers to it as a plain
    // value.
    AnimationMixer<Vector3, true> inner;
    inner.AddValue(Controller(0), Value(Vector3(2.0f, 0.0f, 0.0f)), 1.0f);
    AnimationMixer<Vector3, true> outer;
    outer.AddValue(Controller(0, 0.5f), &inner, 1.0f);
    outer.ComputeValue(0.0f);
    // The weight of 0.5 shows in the contribution and not in the value, because a lone entry is
    // divided by its own weight again.
    EXPECT_TRUE(Near(outer.mValue, Vector3(2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(outer.GetContribution(), 0.5f);
}

TEST_F(AnimationMixerTest, ClassDescriptionsAndNames) {
    AnimationMixer<Quaternion, true> mixer;
    EXPECT_EQ(mixer.GetValueClassDescription(),
              MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription());
    EXPECT_EQ(mixer.GetClassDescription(),
              (MetaClassDescription_Typed<AnimationMixer<Quaternion, true>>::GetMetaClassDescription()));
    // The base class counts as the first member, under a fixed name that does not mention the
    // actual value type.
    EXPECT_EQ(MemberNames(mixer.GetMetaClassDescription()),
              (std::vector<std::string>{"Baseclass_AnimatedValueInterface<MixedType>", "mMixedValues"}));
    EXPECT_EQ(MemberNames(MetaClassDescription_Typed<
                          AnimationMixer<Quaternion, true>::ValueInfo>::GetMetaClassDescription()),
              (std::vector<std::string>{"mpController", "mpAnimatedValue", "mContributionScale"}));
    // The engine's type names are available once the table is on. They write the bool argument as
    // 1 or 0.
    EnableNameTable();
    EXPECT_STREQ(GetEngineTypeName(typeid(AnimationMixer<Quaternion, true>)),
                 "class AnimationMixer<class Quaternion,1>");
    EXPECT_STREQ(GetEngineTypeName(typeid(AnimationMixer<Vector3, false>)),
                 "class AnimationMixer<class Vector3,0>");
}

} // namespace
