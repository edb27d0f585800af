/*
 * Plays small hand-built animations on an agent and checks where AnimationManager sends each
 * curve: to a property key, to the agent's mover or to a skeleton joint. ApplyAnimation connects
 * the curves with a PlaybackController, PlaybackController::UpdateAll moves the time on, and the
 * manager's update then writes the mixed values. A mover needs its own Update before the node
 * moves. The manager lives on the agent's node and goes with it, while the tests hold the
 * controllers and may outlast it with them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "meta/InterpolateIntrinsic.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Mover.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/meta/StreamFixture.h"

namespace {

// An agent with a runtime property set of its own, and controllers the test holds.
class AnimationManagerTest : public StreamFixture {
protected:
    // The base fixture is set up first, then the agent is created and given its property set.
    void SetUp() override {
        StreamFixture::SetUp();
        RegisterIntrinsicObjectState();
        RegisterInterpolateMetaOps();
        mAgent = Agent::Create("hero", nullptr);
        // The handle refers to the fixture's own set, so a test puts keys into mProps and reads
        // back there what the manager wrote.
        mAgent->mhProps = Handle<PropertySet>(&mProps, "hero.prop", 0);
    }
    // Two tests destroy the agent themselves, hence the check. Killing the controllers afterwards
    // keeps one test's playback from being advanced by the next test's UpdateAll.
    void TearDown() override {
        if (mAgent)
            Agent::Destroy(mAgent);
        PlaybackController::KillAll();
    }
    // Passing true creates the manager if the node has none. The node owns it, so the pointer is
    // good only as long as the agent lives.
    AnimationManager *Manager() {
        auto *manager = mAgent->GetNode()->GetObjData<AnimationManager>(String(), true);
        manager->mpAgent = mAgent;
        return manager;
    }
    // The caller has to keep the returned Ptr for as long as it wants to steer the playback.
    static Ptr<PlaybackController> Playing(float length) {
        Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(length);
        controller->Play();
        return controller;
    }
    // The name selects the property key or joint, and the flags select the kind of target. The
    // animation is given the curve, so the test does not delete it and uses the pointer just to
    // add samples.
    template <class T> static KeyframedValue<T> *Curve(Animation &animation, const char *name, int32_t flags) {
        auto *curve = new KeyframedValue<T>();
        curve->mName = name;
        curve->mFlags = flags;
        animation.AddValue(curve);
        return curve;
    }
    // Passing false looks without creating, so null really means that no mover exists yet.
    Mover *FindMover() { return mAgent->GetNode()->GetObjData<Mover>(String(), false); }

    // Declared before mAgent and therefore destroyed after it, because the agent's handle points
    // here.
    PropertySet mProps;
    Ptr<Agent> mAgent;
};

TEST_F(AnimationManagerTest, AllTargetsOnABareAgentMakeAMoverAndFeedTheKey) {
    mProps.SetKeyValue("Glow", 0.0f);
    Animation animation;
    KeyframedValue<float> *glow = Curve<float>(animation, "Glow", 0x30);
    glow->SetValue(0.0f, 1.0f, d_bool(true));
    // The property set has no such key, so this curve is dropped and the count of animated
    // properties below is 1, not 2.
    Curve<float>(animation, "Missing", AnimationValueInterfaceBase::kPropertyValue)->SetValue(0.0f, 1.0f, d_bool(true));
    // This curve goes to the mover, into its mixer for absolute positions.
    KeyframedValue<Vector3> *place = Curve<Vector3>(animation, "absoluteNode", 0x10);
    place->SetValue(0.0f, Vector3(1.0f, 2.0f, 3.0f), d_bool(true));

    AnimationManager *manager = Manager();
    Ptr<PlaybackController> controller = Playing(1.0f);
    // Shows that the mover found below was made by ApplyAnimation.
    EXPECT_EQ(FindMover(), nullptr);
    manager->ApplyAnimation(controller, &animation, AnimationManager::kAllTargets);
    Mover *mover = FindMover();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mpAgent, mAgent.get());
    EXPECT_EQ(mover->mAbsolutePositionMixer.mMixedValues.mCount, 1);
    EXPECT_EQ(manager->mAnimatedProperties.mCount, 1);
    EXPECT_EQ(manager->mAnimatedProperties.mpHead->mpValue, glow);
    // Counts applied animations, not curves: three curves came in with this one.
    EXPECT_EQ(manager->mNumAnimations, 1);

    // Writes the key alone. The node gets its position only when the mover itself is updated.
    manager->Update(AnimationManager::kProperties);
    EXPECT_EQ(*mProps.GetKeyValue<float>("Glow", false), 1.0f);
    mover->Update(0.0f);
    EXPECT_TRUE(Same(mAgent->GetNode()->mLocalTransform.mTrans, Vector3(1.0f, 2.0f, 3.0f)));

    // Completion takes the values out again: the manager's and the mover's.
    controller->Kill();
    EXPECT_EQ(manager->mNumAnimations, 0);
    EXPECT_EQ(manager->mpControllers.size(), 0u);
    EXPECT_EQ(manager->mAnimatedProperties.mCount, 0);
    EXPECT_EQ(mover->mAbsolutePositionMixer.mMixedValues.mCount, 0);
    // The completion callbacks are gone as well, so the controller keeps no link to the manager or
    // the mover.
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 0);
}

// The curve is blended with the key's present value, which already holds the last result. Each
// update thus covers half of the remaining way to 8: 0 to 4, then 6, then 7. The number of updates
// decides the value, since the time is not moved on here.
TEST_F(AnimationManagerTest, HalfContributionMovesAFloatKeyHalfWayEachFrame) {
    mProps.SetKeyValue("Glow", 0.0f);
    Animation animation;
    Curve<float>(animation, "Glow", AnimationValueInterfaceBase::kPropertyValue)->SetValue(0.0f, 8.0f, d_bool(true));
    AnimationManager *manager = Manager();
    Ptr<PlaybackController> controller = Playing(1.0f);
    controller->mContribution = 0.5f;
    manager->ApplyAnimation(controller, &animation, AnimationManager::kProperties);
    for (float expected : {4.0f, 6.0f, 7.0f}) {
        manager->Update(AnimationManager::kProperties);
        EXPECT_EQ(*mProps.GetKeyValue<float>("Glow", false), expected);
    }
    // No weight: the key keeps its own value.
    controller->mContribution = 0.0f;
    manager->Update(AnimationManager::kProperties);
    EXPECT_EQ(*mProps.GetKeyValue<float>("Glow", false), 7.0f);
}

// A controller marked kUIOwned is one the manager may not remove.
TEST_F(AnimationManagerTest, UIOwnedControllersStayAndAreUnhookedWhenTheManagerGoes) {
    Animation animation;
    Curve<float>(animation, "Glow", AnimationValueInterfaceBase::kPropertyValue);
    AnimationManager *manager = Manager();
    Ptr<PlaybackController> held = Playing(1.0f);
    held->mFlags.mFlags |= PlaybackController::kUIOwned;
    manager->ApplyAnimation(held, &animation, AnimationManager::kProperties);
    // Applying with the same controller again counts as a second animation with a second callback,
    // yet mpControllers lists the controller once.
    manager->ApplyAnimation(held, &animation, AnimationManager::kProperties);
    EXPECT_EQ(manager->mNumAnimations, 2);
    EXPECT_EQ(held->mCompletedCallbacks.GetCount(), 2);

    manager->RemoveAllAnimations();
    // Counts the matching lines by adding the comparison as 0 or 1, so other console output does
    // not matter.
    int32_t messages = 0;
    for (const std::string &line : console.Lines())
        messages += line == "Can't remove all animations!";
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(manager->mpControllers.size(), 1u);
    EXPECT_EQ(manager->mNumAnimations, 2);

    // The manager goes with the agent; the controller it could not remove no longer names it.
    Agent::Destroy(mAgent);
    // A callback left behind would call into a destroyed manager at the Kill below.
    EXPECT_EQ(held->mCompletedCallbacks.GetCount(), 0);
    held->mFlags.mFlags &= ~PlaybackController::kUIOwned;
    held->Kill();
}

TEST_F(AnimationManagerTest, AnimationPlayedOnASkeletonPosesItsJoints) {
    Skeleton skeleton;
    // An empty parent name makes the hip the root, and the knee hangs from it. The rest transforms
    // are computed once both entries are in.
    skeleton.AddEntry("hip", "", Vector3(0.0f, 1.0f, 0.0f), Quaternion());
    skeleton.AddEntry("knee", "hip", Vector3(0.0f, -0.5f, 0.0f), Quaternion());
    skeleton.ComputeRestTransforms();
    SkeletonInstance *instance = SkeletonInstance::Create(skeleton, mAgent->mpNode);
    instance->mpAgent = mAgent;
    instance->mhSkeleton = Handle<Skeleton>(&skeleton, "legs.skl", 0);

    Animation animation;
    // With flags of 0 the curve is matched to a joint by its name.
    KeyframedValue<Vector3> *hip = Curve<Vector3>(animation, "hip", 0);
    hip->SetValue(0.0f, Vector3(0.0f, 1.0f, 0.0f), d_bool(true));
    hip->SetValue(1.0f, Vector3(0.2f, 1.1f, 0.0f), d_bool(true));
    hip->SetValue(2.0f, Vector3(0.0f, 1.0f, 0.0f), d_bool(true));
    KeyframedValue<Quaternion> *kneeTurn = Curve<Quaternion>(animation, "knee", 0);
    kneeTurn->SetValue(0.0f, Quaternion(), d_bool(true));
    // A turn of 45 degrees about x: the sine and cosine of the half angle, 22.5 degrees, are
    // 0.3827 and 0.9239.
    kneeTurn->SetValue(1.0f, Quaternion(0.38268343f, 0.0f, 0.0f, 0.9238795f), d_bool(true));
    kneeTurn->SetValue(2.0f, Quaternion(), d_bool(true));

    AnimationManager *manager = Manager();
    Ptr<PlaybackController> controller = Playing(2.0f);
    manager->ApplyAnimation(controller, &animation, AnimationManager::kAllTargets);
    PlaybackController::UpdateAll(0.0f); // the start frame
    // Separate curves with the same samples give the expected values without touching the results
    // of the curves being played.
    KeyframedValue<Vector3> hipProbe;
    KeyframedValue<Quaternion> kneeProbe;
    hipProbe.mSamples = hip->mSamples;
    kneeProbe.mSamples = kneeTurn->mSamples;
    // 120 steps of 1/60 second cover the two seconds of the animation. The controllers advance
    // before the manager poses, otherwise the pose would lag one frame behind the time read below.
    for (int32_t frame = 0; frame < 120; ++frame) {
        PlaybackController::UpdateAll(1.0f / 60.0f);
        AnimationManager::UpdateAll(AnimationManager::kSkeleton);
        const float time = controller->GetTime();
        hipProbe.ComputeValue(time);
        kneeProbe.ComputeValue(time);
        // Nodes follow the order of AddEntry: 0 is the hip, 1 the knee.
        const Transform &hipPose = instance->mNodes.mpStorage[0].mNode->mLocalTransform;
        const Transform &kneePose = instance->mNodes.mpStorage[1].mNode->mLocalTransform;
        EXPECT_NEAR(hipPose.mTrans.x, hipProbe.mValue.x, 1e-5f);
        EXPECT_NEAR(hipPose.mTrans.y, hipProbe.mValue.y, 1e-5f);
        EXPECT_NEAR(hipPose.mTrans.z, hipProbe.mValue.z, 1e-5f);
        // The mixer hands out unit rotations; the curve's slerp is close to unit between keys.
        Quaternion expected = kneeProbe.mValue;
        expected.Normalize();
        EXPECT_NEAR(kneePose.mRot.x, expected.x, 1e-5f);
        EXPECT_NEAR(kneePose.mRot.w, expected.w, 1e-5f);
    }
    // A hidden agent is not posed.
    mAgent->mbHidden = true;
    // A marker value: if the update posed the hidden agent, the curve's x would replace the 9.
    instance->mNodes.mpStorage[0].mNode->SetLocalPosition(Vector3(9.0f, 9.0f, 9.0f));
    AnimationManager::UpdateAll(AnimationManager::kSkeleton);
    EXPECT_EQ(instance->mNodes.mpStorage[0].mNode->mLocalTransform.mTrans.x, 9.0f);
    // The instance on the agent's node refers to the local skeleton, so the agent goes first.
    Agent::Destroy(mAgent);
}

// The update keeps the skeleton it found on the agent's node, and looks again when the node's object
// data changes or the manager is handed another agent.
TEST_F(AnimationManagerTest, TheUpdateFindsASkeletonAddedLaterAndAnotherAgentsSkeleton) {
    Skeleton skeleton;
    skeleton.AddEntry("hip", "", Vector3(0.0f, 1.0f, 0.0f), Quaternion());
    skeleton.ComputeRestTransforms();
    Animation animation;
    KeyframedValue<Vector3> *hip = Curve<Vector3>(animation, "hip", 0);
    // Both keys are equal, so x is 0.5 whatever the time.
    hip->SetValue(0.0f, Vector3(0.5f, 1.0f, 0.0f), d_bool(true));
    hip->SetValue(1.0f, Vector3(0.5f, 1.0f, 0.0f), d_bool(true));

    AnimationManager *manager = Manager();
    // Without this early update the search after the skeleton is added would be the first one, and
    // the test would not show that an empty result is given up again.
    AnimationManager::UpdateAll(AnimationManager::kSkeleton); // nothing to pose yet: found none
    const auto poseOf = [&](Ptr<Agent> &agent) {
        SkeletonInstance *instance = SkeletonInstance::Create(skeleton, agent->mpNode);
        instance->mpAgent = agent;
        instance->mhSkeleton = Handle<Skeleton>(&skeleton, "hip.skl", 0);
        return instance;
    };
    SkeletonInstance *instance = poseOf(mAgent);
    Ptr<PlaybackController> controller = Playing(1.0f);
    manager->ApplyAnimation(controller, &animation, AnimationManager::kSkeleton);
    PlaybackController::UpdateAll(0.0f);
    AnimationManager::UpdateAll(AnimationManager::kSkeleton);
    EXPECT_NEAR(instance->mNodes.mpStorage[0].mNode->mLocalTransform.mTrans.x, 0.5f, 1e-6f);

    Ptr<Agent> other = Agent::Create("other", nullptr);
    SkeletonInstance *otherInstance = poseOf(other);
    // Both hips are moved to places the curve does not produce, 7 and 3, so the next update shows
    // which of them it wrote.
    otherInstance->mNodes.mpStorage[0].mNode->SetLocalPosition(Vector3(7.0f, 0.0f, 0.0f));
    instance->mNodes.mpStorage[0].mNode->SetLocalPosition(Vector3(3.0f, 0.0f, 0.0f));
    // The manager still sits on the first agent's node, and the update follows mpAgent. The first
    // controller is still held, yet its agent's hip stays at 3.
    manager->mpAgent = other;
    Ptr<PlaybackController> otherController = Playing(1.0f);
    manager->ApplyAnimation(otherController, &animation, AnimationManager::kSkeleton);
    PlaybackController::UpdateAll(0.0f);
    AnimationManager::UpdateAll(AnimationManager::kSkeleton);
    EXPECT_EQ(instance->mNodes.mpStorage[0].mNode->mLocalTransform.mTrans.x, 3.0f) << "the first agent is left alone";
    EXPECT_NEAR(otherInstance->mNodes.mpStorage[0].mNode->mLocalTransform.mTrans.x, 0.5f, 1e-6f) << "the other is posed";
    // Handed back before the other agent is destroyed, so the manager does not go on naming it.
    manager->mpAgent = mAgent;
    Agent::Destroy(other);
}

} // namespace
