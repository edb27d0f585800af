/*
 * These tests drive the procedural eyes with scripted random draws and a hand-set game time, so
 * that saccades, blinks and schedules come out as exact numbers. Properties carry the settings,
 * binding to an agent applies them and builds the joint values, and the values then read rotations
 * and blink offsets from the shared eyes object. The first tests call the eyes directly. The later
 * ones go through a skeleton and then through a chore, where the built values pass to each agent's
 * instance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/AnimationMixer.h"
#include "animation/KeyframedValue.h"
#include "animation/ProceduralEyes.h"
#include "animation/ProceduralEyes_EyeLid_Value.h"
#include "animation/ProceduralEyes_Eye_Value.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "tests/animation/CharacterTestSupport.h"

namespace {

// The eyes under test are local to each test body, so they are destroyed before the fixture's
// property set, to which a bound object keeps a pointer.
class ProceduralEyesTest : public CharacterTest {
protected:
    // Eyes with the resource's default keys, but for the given range, times and frequency.
    void Configure(ProceduralEyes &eyes, float range, float minTime, float maxTime, float frequency) {
        // The defaults go in first because the four calls below replace only part of them: both
        // node sets stay empty and the blink translation stays at -0.014.
        ProceduralEyes::WriteResourceProperties(mResourceProps);
        mResourceProps.SetKeyValue(ProceduralEyes::kRangeKey, range);
        mResourceProps.SetKeyValue(ProceduralEyes::kMinTimeKey, minTime);
        mResourceProps.SetKeyValue(ProceduralEyes::kMaxTimeKey, maxTime);
        mResourceProps.SetKeyValue(ProceduralEyes::kBlinkFrequencyKey, frequency);
        // Binding comes last since it is what copies the numbers into the eyes.
        eyes.BindToAgent(mAgent, &mResourceProps);
    }

    PropertySet mResourceProps;
};

TEST_F(ProceduralEyesTest, TheResourceKeysAndTheirDefaults) {
    ProceduralEyes eyes;
    EXPECT_EQ(eyes.mLength, 1.0f);
    EXPECT_EQ(eyes.mValues.mSize, 0);
    ProceduralEyes::WriteResourceProperties(mResourceProps);
    EXPECT_TRUE(mResourceProps.GetKeyValue<Set<String>>(ProceduralEyes::kEyeNodesKey, false)->empty());
    EXPECT_TRUE(mResourceProps.GetKeyValue<Set<String>>(ProceduralEyes::kEyeLidNodesKey, false)->empty());
    const std::pair<const char *, float> numbers[] = {{"Range", 10.0f}, {"Min Time", 3.0f}, {"Max Time", 10.0f},
                                                      {"Blink Frequency", 0.7f}, {"Blink Translation", -0.014f}};
    // The keys are spelled out here instead of taken from the class constants, so a renamed key
    // fails the test even when the code agrees with itself.
    for (const auto &[key, value] : numbers) {
        const float *stored = mResourceProps.GetKeyValue<float>(key, false);
        ASSERT_NE(stored, nullptr) << key;
        EXPECT_EQ(*stored, value) << key;
    }
    // Binding takes the keys' values.
    mResourceProps.SetKeyValue(ProceduralEyes::kBlinkTranslationKey, -0.5f);
    // The one key changed since the defaults were written must arrive along with an untouched one,
    // the range of 10.
    eyes.BindToAgent(mAgent, &mResourceProps);
    EXPECT_EQ(eyes.mBlinkTranslation, -0.5f);
    EXPECT_EQ(eyes.mEyeRange, 10.0f);
    // An agent without a skeleton instance: no values, length 1.
    EXPECT_EQ(eyes.mValues.mSize, 0);
    EXPECT_EQ(eyes.mLength, 1.0f);
}

TEST_F(ProceduralEyesTest, ASaccadeTurnsTheEyeAboutItsUpAxisAndMayStartABlink) {
    ProceduralEyes eyes;
    Configure(eyes, 10.0f, 3.0f, 10.0f, 0.7f);
    gTotalTime = 1.0f;
    // r1 = 0.75: +5 degrees; r2 = 0.5: due again 6.5 s after the last due time (0); r3 = 0.5 > 0.3
    // blinks; r4 = 0.5: for 0.1 s.
    ScriptedDraws() = {0.75, 0.5, 0.5, 0.5};
    const Quaternion q = eyes.ComputeEyeRotation();
    // A rotation about y by an angle a is the quaternion (0, sin(a/2), 0, cos(a/2)). The draw 0.75
    // maps to (2 * 0.75 - 1) * 10 = 5 degrees, turned into radians and halved, about 0.0436.
    const float half = 5.0f * 0.017453292f * 0.5f;
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, std::sin(half), 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-7f);
    EXPECT_NEAR(q.w, std::cos(half), 1e-6f);
    // The wait is 3 + 0.5 * (10 - 3) = 6.5 and is added to the old due time. Counted from the game
    // time of 1 it would give 7.5.
    EXPECT_EQ(eyes.mNextSaccadeTime, 6.5f);
    EXPECT_NEAR(eyes.mBlinkEndTime, 1.1f, 1e-6f);
    EXPECT_EQ(eyes.GetBlinkOffset(), -0.014f);
    // The stored end time is used, not a literal 1.1, because the test is about exact equality and
    // rounding could put a literal on the wrong side.
    gTotalTime = eyes.mBlinkEndTime; // the blink lasts through its end time
    EXPECT_EQ(eyes.GetBlinkOffset(), -0.014f);
    gTotalTime = 1.2f;
    EXPECT_EQ(eyes.GetBlinkOffset(), 0.0f);
    // Not yet due: the stored rotation, no draw.
    ScriptedDraws() = {0.0};
    EXPECT_EQ(eyes.ComputeEyeRotation().y, q.y);
    // The single scripted draw is still queued, which proves the call took the stored rotation. A
    // second saccade would have used it up.
    EXPECT_EQ(ScriptedDraws().size(), 1u);
}

TEST_F(ProceduralEyesTest, RangeZeroIsTheIdentityFrequencyZeroNeverBlinksAndALateScheduleCatchesUp) {
    ProceduralEyes eyes;
    // With equal minimum and maximum times each wait is exactly 1 s whatever is drawn, so the due
    // times are whole numbers and can be compared exactly.
    Configure(eyes, 0.0f, 1.0f, 1.0f, 0.0f);
    gTotalTime = 3.5f;
    // Due at 0, 1, 2 and 3: one saccade per evaluation until the schedule passes the game time.
    for (int32_t i = 0; i < 4; ++i) {
        // The draws are for angle, wait and blink. The angle is scaled by a range of 0, and 0.999
        // does not exceed the blink threshold of 1 - 0 = 1. No fourth draw is scripted, because it
        // would only set the length of a blink.
        ScriptedDraws() = {0.3, 0.0, 0.999};
        const Quaternion q = eyes.ComputeEyeRotation();
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
        EXPECT_EQ(q.w, 1.0f);
        // The due time moves 1, 2, 3, 4 over the four calls. After the third it is 3, still behind
        // the game time of 3.5, so a fourth saccade follows.
        EXPECT_EQ(eyes.mNextSaccadeTime, float(i + 1));
        // The blink end keeps its starting value, since no saccade here begins a blink.
        EXPECT_EQ(eyes.mBlinkEndTime, 0.0f);
    }
    // The schedule now stands at 4, ahead of 3.5, so this draw must be left over.
    ScriptedDraws() = {0.3};
    eyes.ComputeEyeRotation();
    EXPECT_EQ(eyes.mNextSaccadeTime, 4.0f);
    EXPECT_EQ(ScriptedDraws().size(), 1u);
}

TEST_F(ProceduralEyesTest, ValuesForTheEyeAndEyelidJointsTheSkeletonHas) {
    Skeleton skeleton;
    // A joint's bone length is the length of its offset from its parent: 0.2 for lidL and 0 for
    // lidFlat. The lid value divides by that length, which is why a joint without one gets no
    // value.
    skeleton.AddEntry("head", "", Vector3(0.0f, 1.5f, 0.0f), Quaternion());
    skeleton.AddEntry("eyeL", "head", Vector3(0.03f, 0.1f, 0.1f), Quaternion());
    skeleton.AddEntry("eyeR", "head", Vector3(-0.03f, 0.1f, 0.1f), Quaternion());
    skeleton.AddEntry("lidL", "head", Vector3(0.0f, 0.2f, 0.0f), Quaternion());
    skeleton.AddEntry("lidFlat", "head", Vector3(), Quaternion());
    SkeletonInstance *instance = Skeletonize(skeleton);
    ASSERT_EQ(instance->FindNodeData("lidFlat")->mBoneLength, 0.0f);

    ProceduralEyes eyes;
    // The names are listed with eyeR first although the values are expected with eyeL first: the
    // order comes from the sorted set. The ghost joint is not in the skeleton and has to be passed
    // over.
    Set<String> eyeNodes{String("eyeR"), String("eyeL"), String("ghost")};
    Set<String> lidNodes{String("lidL"), String("lidFlat")};
    // This first binding sees empty node sets. The sets are filled in afterwards, so the values
    // appear only with the second binding below.
    Configure(eyes, 10.0f, 3.0f, 10.0f, 1.0f);
    mResourceProps.SetKeyValue(ProceduralEyes::kEyeNodesKey, eyeNodes);
    mResourceProps.SetKeyValue(ProceduralEyes::kEyeLidNodesKey, lidNodes);
    // A changed node set waits for the next build.
    EXPECT_EQ(eyes.mValues.mSize, 0);
    eyes.BindToAgent(mAgent, &mResourceProps);
    // Eyes in the set's order, then the lids; a joint of no length has no lid value.
    ASSERT_EQ(eyes.mValues.mSize, 3);
    EXPECT_EQ(eyes.mValues.mpStorage[0]->mName, "eyeL");
    EXPECT_EQ(eyes.mValues.mpStorage[1]->mName, "eyeR");
    EXPECT_EQ(eyes.mValues.mpStorage[2]->mName, "lidL");
    EXPECT_EQ(eyes.mValues.mpStorage[0]->GetClassDescription(), Describe<ProceduralEyes_Eye_Value>());
    auto *lid = static_cast<ProceduralEyes_EyeLid_Value *>(eyes.mValues.mpStorage[2].get());
    EXPECT_EQ(lid->GetClassDescription(), Describe<ProceduralEyes_EyeLid_Value>());
    EXPECT_EQ(lid->mFlags, AnimationValueInterfaceBase::kHomogenized);
    EXPECT_NEAR(lid->mBoneLength, 0.2f, 1e-6f);
    // The rest offset is the joint's offset in units of its bone length: 0.2 / 0.2 = 1 along y.
    EXPECT_NEAR(lid->mRestOffset.y, 1.0f, 1e-6f);

    // Both eyes turn alike at one saccade; the lid drops by the translation during the blink.
    gTotalTime = 2.0f;
    // The first draw gives nearly the full +10 degrees, the second the shortest wait, so the next
    // saccade is due at 3. The third exceeds 1 - 1 = 0 and starts a blink, and the fourth gives it
    // the shortest length. The first eye takes all four. The second, evaluated at the same time,
    // is not due and reads the stored rotation.
    ScriptedDraws() = {1.0 - 1e-9, 0.0, 0.5, 0.0};
    eyes.mValues.mpStorage[0]->ComputeValue(0.0f);
    eyes.mValues.mpStorage[1]->ComputeValue(0.0f);
    const Quaternion &left = *static_cast<Quaternion *>(eyes.mValues.mpStorage[0]->GetValue());
    const Quaternion &right = *static_cast<Quaternion *>(eyes.mValues.mpStorage[1]->GetValue());
    EXPECT_GT(left.y, 0.0f);
    EXPECT_EQ(left.y, right.y);
    EXPECT_EQ(left.w, right.w);
    lid->ComputeValue(0.0f);
    // The translation is divided by the bone length as well: 1 - 0.014 / 0.2 = 0.93.
    EXPECT_NEAR(lid->mValue.y, 1.0f + -0.014f / 0.2f, 1e-5f);
    EXPECT_TRUE(std::isfinite(lid->mValue.y));
    // The short blink begun at 2 is over by now, so the lid is back at its rest offset without a
    // new saccade.
    gTotalTime = 2.06f;
    lid->ComputeValue(0.0f);
    EXPECT_NEAR(lid->mValue.y, 1.0f, 1e-6f);

    // A rebuild makes the values anew from the joints now wanted; those it had were given to no
    // chore instance and go.
    mResourceProps.SetKeyValue(ProceduralEyes::kEyeNodesKey, Set<String>{String("eyeL")});
    // Key changes are queued until this call. It has to come before the build, which would
    // otherwise still work from the old eye set.
    PropertySet::CallPendingCallbacks();
    eyes.BuildValues();
    ASSERT_EQ(eyes.mValues.mSize, 2);
    EXPECT_EQ(eyes.mValues.mpStorage[0]->mName, "eyeL");
    EXPECT_EQ(eyes.mValues.mpStorage[1]->mName, "lidL");
}

TEST_F(ProceduralEyesTest, InAChoreTheEyesGetAContributionCurveTheirKeysAndTheirValuesPerAgentInstance) {
    Skeleton skeleton;
    skeleton.AddEntry("head", "", Vector3(0.0f, 1.5f, 0.0f), Quaternion());
    skeleton.AddEntry("eyeL", "head", Vector3(0.03f, 0.1f, 0.1f), Quaternion());
    Skeletonize(skeleton);
    Chore chore;
    chore.mName = "eyes.chore";
    chore.mLength = 4.0f;
    const int32_t agentIndex = chore.AddAgent("hero", Set<String>());
    const int32_t id = chore.AddResource("eyes");
    ChoreResource *resource = chore.GetResource(id);
    // The plain pointer is kept so that the eyes' binding and values can be looked at after the
    // resource has taken part in an instance.
    auto *eyes = new ProceduralEyes;
    resource->SetEmbeddedObject(eyes, "eyes");
    // Only a contribution curve, and the seven keys.
    ASSERT_EQ(resource->mControlAnimation.mValues.mSize, 1);
    AnimationValueInterfaceBase *curve = resource->mControlAnimation.mValues.mpStorage[0];
    EXPECT_EQ(curve->mName, "contribution");
    // Only the one flag is compared, so other flags on the curve do not matter.
    EXPECT_EQ(curve->mFlags & AnimationValueInterfaceBase::kContributionCurve,
              AnimationValueInterfaceBase::kContributionCurve);
    EXPECT_EQ(static_cast<KeyframedValue<float> *>(curve)->mMaxVal, 1.0f);
    for (const char *key : {"Eye Nodes", "EyeLid Nodes", "Range", "Min Time", "Max Time", "Blink Frequency",
                            "Blink Translation"})
        EXPECT_NE(resource->mResourceProperties.GetKeyValuePtr(key, false), nullptr) << key;
    // The joint is named before the instance is created, because creation binds the eyes and
    // builds their values. The eyelid set stays empty, so eyeL is the only joint with a value.
    resource->mResourceProperties.SetKeyValue(ProceduralEyes::kEyeNodesKey, Set<String>{String("eyeL")});
    resource->AddBlock(0.0f, 0.25f);
    chore.GetAgent(agentIndex)->AddResource(id);

    Ptr<PlaybackController> controller = new PlaybackController;
    ChoreInst *instance = chore.CreateInstance(0, nullptr, controller);
    ASSERT_NE(instance, nullptr);
    // Creating the instance did the binding: the chore's agent name "hero" led to the fixture's
    // agent.
    EXPECT_EQ(eyes->mAgent.Get(), mAgent.get());
    EXPECT_EQ(eyes->mpProps, &resource->mResourceProperties);
    // The values went to the instance: they live as long as its resource controller.
    EXPECT_EQ(eyes->mValues.mSize, 0);
    ChoreAgentInst *agentInstance = instance->FindAgentInst("hero");
    ASSERT_NE(agentInstance, nullptr);
    EXPECT_TRUE(agentInstance->FindValue("eyeL"));
    controller->Kill();
}

// One eyes chore on two agents whose skeletons differ: the second agent's instance, which has no
// eyelid, must leave the first agent's eyelid value alone while the first agent's mixer uses it.
TEST_F(ProceduralEyesTest, EachAgentInstanceKeepsItsOwnValues) {
    // The skeletons differ in lidL alone, so any difference between the two instances comes from
    // the eyelid.
    Skeleton withLid, withoutLid;
    withLid.AddEntry("head", "", Vector3(0.0f, 1.5f, 0.0f), Quaternion());
    withLid.AddEntry("eyeL", "head", Vector3(0.03f, 0.1f, 0.1f), Quaternion());
    withLid.AddEntry("lidL", "head", Vector3(0.0f, 0.2f, 0.0f), Quaternion());
    withoutLid.AddEntry("head", "", Vector3(0.0f, 1.5f, 0.0f), Quaternion());
    withoutLid.AddEntry("eyeL", "head", Vector3(0.03f, 0.1f, 0.1f), Quaternion());
    Skeletonize(withLid);
    PropertySet otherProps;
    mOther = Agent::Create("other", nullptr);
    mOther->mhProps = Handle<PropertySet>(&otherProps, "other.prop", 0);
    // The second agent's skeleton instance is put together by hand: rest transforms first, then
    // the instance under the agent's node, then its links back to the agent and the skeleton.
    withoutLid.ComputeRestTransforms();
    SkeletonInstance *otherSkeleton = SkeletonInstance::Create(withoutLid, mOther->mpNode);
    otherSkeleton->mpAgent = mOther;
    otherSkeleton->mhSkeleton = Handle<Skeleton>(&withoutLid, "other.skl", 0);

    Chore chore;
    chore.mName = "eyes.chore";
    chore.mLength = 4.0f;
    const int32_t id = chore.AddResource("eyes");
    ChoreResource *resource = chore.GetResource(id);
    auto *eyes = new ProceduralEyes;
    resource->SetEmbeddedObject(eyes, "eyes");
    resource->mResourceProperties.SetKeyValue(ProceduralEyes::kEyeNodesKey, Set<String>{String("eyeL")});
    resource->mResourceProperties.SetKeyValue(ProceduralEyes::kEyeLidNodesKey, Set<String>{String("lidL")});
    resource->AddBlock(0.0f, 4.0f);
    // Both agents use the same resource, and so one eyes object is bound twice. The hero is added
    // first so that the other agent's build comes after the hero's values exist.
    chore.GetAgent(chore.AddAgent("hero", Set<String>()))->AddResource(id);
    chore.GetAgent(chore.AddAgent("other", Set<String>()))->AddResource(id);

    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(4.0f);
    ChoreInst *instance = chore.CreateInstance(0, nullptr, controller);
    ASSERT_NE(instance, nullptr);
    controller->Play();
    ChoreAgentInst *hero = instance->FindAgentInst("hero");
    ChoreAgentInst *other = instance->FindAgentInst("other");
    ASSERT_TRUE(hero && other);
    EXPECT_FALSE(other->FindValue("lidL"));
    AnimationValueInterfaceBase *lid = hero->FindValue("lidL");
    ASSERT_TRUE(lid);
    // The value the hero's lid mixer holds is alive and the hero's own: rest offset 1 (the joint's
    // own length), blinking or not.
    gTotalTime = 1.0f;
    int32_t entries = 0;
    // The mixer's second template argument is not known here, so both forms are tried. The cast
    // that does not fit yields null, and the visitor then walks an empty list.
    auto visit = [&](auto *mixer) {
        for (auto *entry = mixer ? mixer->mMixedValues.mpHead : nullptr; entry; entry = entry->mpNext) {
            ++entries;
            entry->mpAnimatedValue->ComputeValue(1.0f);
            const Vector3 &offset = *static_cast<const Vector3 *>(entry->mpAnimatedValue->GetValue());
            // The tolerance takes in a blink, which lowers the offset by 0.014 / 0.2 = 0.07 to
            // 0.93.
            EXPECT_NEAR(offset.y, 1.0f, 0.1f);
        }
    };
    visit(dynamic_cast<AnimationMixer<Vector3, true> *>(lid));
    visit(dynamic_cast<AnimationMixer<Vector3, false> *>(lid));
    // Without this count the test would pass even if neither cast fitted and no value was looked
    // at.
    EXPECT_EQ(entries, 1);
    controller->Kill();
    PlaybackController::KillAll();
    // The agent goes before the property set it names.
    Agent::Destroy(mOther);
    // Clearing the fixture's member leaves it with no reference to the destroyed agent.
    mOther = nullptr;
}

} // namespace
