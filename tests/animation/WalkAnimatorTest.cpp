/*
 * Drives a walk animator by hand: a test moves the agent's node, calls Update with a time step,
 * and reads the controllers the animator made. The idle and eyes clips simply loop, while the
 * forward clip's time and contribution are set from how far the node moved since the last update.
 * Small clips are built in memory, with or without a recorded velocity, to reach both ways of
 * clocking the walk. The remaining tests cover pathing, ignored moves, and the static list that a
 * walker leaves when its agent is destroyed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "animation/WalkAnimator.h"
#include "tests/animation/CharacterTestSupport.h"

namespace {

class WalkAnimatorTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // The walker is attached to the agent's node as object data and goes with the agent, so
        // the fixture keeps a plain pointer and does not delete it.
        mWalker = new WalkAnimator;
        mWalker->SetAgent(mAgent);
        mAgent->GetNode()->AddObjData(mWalker, String());
    }
    // A walk of one second whose recorded velocity is speed units per second along +z.
    static void MakeWalk(Animation &walk, float speed, bool withVelocity) {
        walk.mLength = 1.0f;
        // An ordinary value that is present in both variants, so a clip without velocity is still
        // not empty.
        auto *hip = new KeyframedValue<Vector3>();
        hip->mName = "hip";
        hip->SetValue(0.0f, Vector3(), d_bool(true));
        walk.AddValue(hip);
        if (!withVelocity)
            return;
        auto *velocity = new KeyframedValue<Vector3>();
        velocity->mName = "relativeNode";
        velocity->mFlags = AnimationValueInterfaceBase::kMoverValue;
        velocity->SetValue(0.0f, Vector3(0.0f, 0.0f, speed), d_bool(true));
        // The second key has the same speed, so the velocity is constant and the expected times do
        // not depend on where the clip is sampled.
        velocity->SetValue(1.0f, Vector3(0.0f, 0.0f, speed), d_bool(true));
        walk.AddValue(velocity);
    }
    // Moves the node without telling the walker, which has to find the step itself in its next
    // Update.
    void MoveBy(const Vector3 &step) {
        Node *node = mAgent->GetNode();
        node->SetLocalPosition(node->mLocalTransform.mTrans + step);
    }
    AnimationManager *Manager() { return mAgent->GetNode()->GetObjData<AnimationManager>(String(), false); }

    WalkAnimator *mWalker = nullptr;
};

TEST_F(WalkAnimatorTest, IdleAndEyesClipsLoopAtTheirPriorityFromARandomPointAtARandomScale) {
    Animation idle;
    idle.mLength = 2.0f;
    // The first draw sets the time scale and the second the starting point: 0.5 gives 0.85 + 0.3 x
    // 0.5, about 1.0, and 0.25 of the 2 second clip gives 0.5.
    ScriptedDraws() = {0.5, 0.25};
    mWalker->SetIdleAnimation(&idle);
    PlaybackController *first = mWalker->mpIdleController;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mPriority, -1000);
    EXPECT_NE(first->mFlags.mFlags & PlaybackController::kLooping, 0);
    EXPECT_EQ(first->GetLength(), 2.0f);
    EXPECT_EQ(first->mTimeScale, 0.85f + 0.29999995f * 0.5f);
    EXPECT_EQ(first->GetTime(), 0.5f);
    EXPECT_TRUE(first->GetActive());
    EXPECT_FALSE(first->GetPaused());
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(Manager()->mpAgent, mAgent.get());
    EXPECT_EQ(Manager()->mNumAnimations, 1);

    // Every call starts over, also with the clip that plays.
    ScriptedDraws() = {0.0, 0.0};
    mWalker->SetIdleAnimation(&idle);
    EXPECT_FALSE(first->GetActive());
    // A new controller is made even for the same clip, and the draws of 0 put its scale at the low
    // end, 0.85.
    ASSERT_NE(mWalker->mpIdleController.get(), first);
    EXPECT_EQ(mWalker->mpIdleController->mTimeScale, 0.85f);

    mWalker->SetEyesAnimation(&idle);
    ASSERT_NE(mWalker->mpEyeController, nullptr);
    EXPECT_EQ(mWalker->mpEyeController->mPriority, -1000);

    // No clip: the controller goes.
    PlaybackController *idleController = mWalker->mpIdleController;
    mWalker->SetIdleAnimation(nullptr);
    EXPECT_EQ(mWalker->mpIdleController, nullptr);
    EXPECT_FALSE(idleController->GetActive());
}

TEST_F(WalkAnimatorTest, TheWalkIsClockedByTheSpeedInTheNodesOwnFrameAndFadesAtTenPerSecond) {
    Animation walk;
    MakeWalk(walk, 2.0f, true);
    mWalker->SetForwardAnimation(&walk, "walk.anm");
    PlaybackController *controller = mWalker->mpForwardController;
    ASSERT_NE(controller, nullptr);
    // One above the idle clip's -1000.
    EXPECT_EQ(controller->mPriority, -999);
    // Setting the walk prepares the controller but does not start it; it stays inactive with no
    // contribution until the agent moves.
    EXPECT_EQ(controller->GetContribution(), 0.0f);
    EXPECT_FALSE(controller->GetActive());
    ASSERT_NE(mWalker->mpRelativeNodeValue, nullptr);
    EXPECT_EQ(mWalker->mpRelativeNodeValue->mName, "relativeNode");
    // The walk never moves the agent: no mover was made for it.
    EXPECT_EQ(Manager()->mpControllers.size(), 1u);

    // Facing +x (a quarter turn about y), walking one unit per second along +x: half the recorded
    // speed, so the clip runs at half speed.
    Node *node = mAgent->GetNode();
    node->SetLocalRotation(Quaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    mWalker->SetAgent(mAgent);
    const float dt = 0.02f;
    float expectedTime = 0.0f;
    // Each step adds 10 x 0.02 = 0.2 to the contribution. The speed is 0.02 / 0.02 = 1 against a
    // recorded 2, so the clip's time grows by 0.01 a step.
    for (float expectedContribution : {0.2f, 0.4f, 0.6f}) {
        MoveBy(Vector3(dt, 0.0f, 0.0f));
        mWalker->Update(dt);
        expectedTime += dt * 0.5f;
        EXPECT_TRUE(controller->GetActive());
        // Active but paused: the clip's time is set by the walker's Update.
        EXPECT_TRUE(controller->GetPaused());
        EXPECT_NEAR(controller->GetContribution(), expectedContribution, 1e-6f);
        EXPECT_NEAR(controller->GetTime(), expectedTime, 1e-6f);
    }
    // Turning in place is standing: the walk fades out, then stops a frame after it reached 0.
    node->SetLocalRotation(Quaternion());
    for (float expectedContribution : {0.4f, 0.2f, 0.0f}) {
        mWalker->Update(dt);
        EXPECT_NEAR(controller->GetContribution(), expectedContribution, 1e-6f);
        EXPECT_TRUE(controller->GetActive());
    }
    // The update that brought the contribution to 0 left the controller active. This one stops it
    // and rewinds its time.
    mWalker->Update(dt);
    EXPECT_FALSE(controller->GetActive());
    EXPECT_EQ(controller->GetTime(), 0.0f);

    // Walking backwards plays the clip backwards, wrapping into its length.
    MoveBy(Vector3(0.0f, 0.0f, -0.04f));
    // The node faces +z again, so the speed is -0.04 / 0.02 = -2 against a recorded 2. The clip
    // steps back by 0.02 from 0 and wraps to 0.98.
    mWalker->Update(dt);
    EXPECT_NEAR(controller->GetTime(), 1.0f - 0.02f, 1e-5f);
}

TEST_F(WalkAnimatorTest, AWalkWithoutRecordedVelocityIsReportedAndClockedByFrameTime) {
    Animation walk;
    MakeWalk(walk, 0.0f, false);
    // The name in the report is the one passed here; the clip itself was given none.
    mWalker->SetForwardAnimation(&walk, "walk.anm");
    EXPECT_EQ(mWalker->mpRelativeNodeValue, nullptr);
    bool reported = false;
    for (const std::string &line : console.Lines())
        reported |= line == "SetForwardAnimation: (hero) Animation \"walk.anm\" has no relative position animation!";
    EXPECT_TRUE(reported);

    // Half a unit in 0.1 s is walking at 5 units per second, yet with nothing to compare it to the
    // clip advances by the plain 0.1 s.
    MoveBy(Vector3(0.0f, 0.0f, 0.5f));
    mWalker->Update(0.1f);
    EXPECT_NEAR(mWalker->mpForwardController->GetTime(), 0.1f, 1e-6f);

    // A recorded velocity of 0 at the sampled time also falls back to frame time.
    Animation still;
    MakeWalk(still, 0.0f, true);
    // A new clip gets a new controller that starts at 0, which is why the time below is 0.1 and
    // not 0.2. A recorded speed of 0 cannot be used as a divisor.
    mWalker->SetForwardAnimation(&still, "still.anm");
    MoveBy(Vector3(0.0f, 0.0f, 0.5f));
    mWalker->Update(0.1f);
    EXPECT_NEAR(mWalker->mpForwardController->GetTime(), 0.1f, 1e-6f);
}

TEST_F(WalkAnimatorTest, WithoutBlendingTheWalkSwitchesAndAnIgnoredMoveStopsItAtOnce) {
    mProps.SetKeyValue(WalkAnimator::kBlendKey, d_bool(false));
    // The walker was already attached in SetUp, so it is given its agent again to take up the
    // changed property.
    mWalker->SetAgent(mAgent);
    EXPECT_FALSE(mWalker->mbBlendAnimations);
    Animation walk;
    MakeWalk(walk, 1.0f, true);
    mWalker->SetForwardAnimation(&walk, "walk.anm");
    PlaybackController *controller = mWalker->mpForwardController;

    MoveBy(Vector3(0.0f, 0.0f, 0.01f));
    mWalker->Update(0.1f);
    EXPECT_EQ(controller->GetContribution(), 1.0f);
    // Creeping at 0.00005 units per second is standing.
    MoveBy(Vector3(0.0f, 0.0f, 0.000005f));
    mWalker->Update(0.1f);
    EXPECT_EQ(controller->GetContribution(), 0.0f);
    // As with blending, the controller stays active for the update that reaches 0 and stops in the
    // next.
    EXPECT_TRUE(controller->GetActive());
    mWalker->Update(0.1f);
    EXPECT_FALSE(controller->GetActive());

    // Walking again, then a jump: stopped at once with its contribution as it was.
    MoveBy(Vector3(0.0f, 0.0f, 0.01f));
    mWalker->Update(0.1f);
    const float time = controller->GetTime();
    // The time has to be above 0 here, or the rewind checked after the jump would prove nothing.
    EXPECT_GT(time, 0.0f);
    // Must come before the Update that sees the jump. Five units in 0.1 s would otherwise count as
    // walking at 50 units per second.
    mWalker->IgnoreNextMove();
    MoveBy(Vector3(0.0f, 0.0f, 5.0f));
    mWalker->Update(0.1f);
    EXPECT_FALSE(controller->GetActive());
    EXPECT_EQ(controller->GetTime(), 0.0f);
    EXPECT_EQ(controller->GetContribution(), 1.0f);
    // The request covers one update and is used up by it.
    EXPECT_FALSE(mWalker->mbIgnoreNextMove);
    // The next update measures from where the jump ended.
    mWalker->Update(0.1f);
    EXPECT_FALSE(controller->GetActive());
}

TEST_F(WalkAnimatorTest, PathingActivatesTheWalkFullyAndPutsItBack) {
    mWalker->SetPathing(true); // no walk: nothing happens
    Animation walk;
    MakeWalk(walk, 1.0f, true);
    mWalker->SetForwardAnimation(&walk, "walk.anm");
    PlaybackController *controller = mWalker->mpForwardController;
    // Set beforehand to show that switching pathing on and off does not use up the request; no
    // Update runs in this test.
    mWalker->IgnoreNextMove();
    mWalker->SetPathing(true);
    EXPECT_TRUE(controller->GetActive());
    // Pathing goes straight to full contribution, with no fade and no movement needed.
    EXPECT_EQ(controller->GetContribution(), 1.0f);
    mWalker->SetPathing(false);
    // Back to the state that SetForwardAnimation left: inactive and with no contribution.
    EXPECT_FALSE(controller->GetActive());
    EXPECT_EQ(controller->GetContribution(), 0.0f);
    EXPECT_TRUE(mWalker->mbIgnoreNextMove);
}

TEST_F(WalkAnimatorTest, TheListUpdatesOldestFirstAndAWalkerLeavesItWithItsAgent) {
    // The list is static and shared between tests, so a count of 1 also shows that walkers of
    // earlier tests have left it.
    EXPECT_EQ(WalkAnimator::GetList().mCount, 1);
    Animation idle;
    idle.mLength = 1.0f;
    mWalker->SetIdleAnimation(&idle);
    // Kept aside because the walker cannot be asked for it once the agent is destroyed.
    PlaybackController *idleController = mWalker->mpIdleController;
    EXPECT_EQ(WalkAnimator::GetList().mpHead, mWalker);
    // Takes the walker down with the agent's node, so mWalker must not be used after this.
    Agent::Destroy(mAgent);
    EXPECT_EQ(WalkAnimator::GetList().mCount, 0);
    EXPECT_FALSE(idleController->GetActive());
}

} // namespace
