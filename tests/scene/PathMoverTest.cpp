/*
 * Walks an agent over a small floor and checks the whole course of a path: PathTo finds it and
 * returns a controller, each frame moves the agent on, and the end, a new request or
 * SetPath(nullptr) kills that controller. The fixture builds the floor, the scene and the
 * PathMover on the agent's node. Tests then advance time through Frame and read distance, speed
 * and world position. The last tests cover speed taken from an animation, and creation and
 * destruction through the type description.
 */
#include <cmath>

#include "animation/AnimOrChore.h"
#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "animation/WalkAnimator.h"
#include "scene/Mover.h"
#include "scene/PathMover.h"
#include "scene/PathTo.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "script/FrameTime.h"
#include "script/Periodic.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class PathMoverTest : public ComponentTest {
protected:
    // "Walker" stands at (0.5, 0, 0.5) on a floor of four unit squares along +x (y up).
    PathMoverTest() {
        for (int i = 0; i < 4; ++i) {
            const float x = float(i);
            // The two triangles of a square share the diagonal from (x, 0, 1) to (x + 1, 0, 0).
            // Both are wound the same way: for x = 0 the first has the edges (0, 0, 1) and (1, 0,
            // 0), whose cross product is (0, 1, 0), up.
            mFloor.AddTri(Vector3(x, 0, 0), Vector3(x, 0, 1), Vector3(x + 1, 0, 0), false);
            mFloor.AddTri(Vector3(x + 1, 0, 1), Vector3(x + 1, 0, 0), Vector3(x, 0, 1), false);
        }
        mScene.mName = "p.scene";
        AddAgents(mScene, {{"Walker", {"module_path_to.prop"}, Vector3(0.5f, 0, 0.5f)}});
        mScene.Initialize();
        mScene.SetWalkBoxes(Handle<WalkBoxes>(&mFloor, String("floor.wbox"), 0));
        // Made as a record of the agent's node, which owns it: mPathMover is a plain pointer that
        // dangles once the node's records are deleted.
        mPathMover = Node().GetObjData<PathMover>(String(), true);
        mPathMover->SetAgent(Agent::FindAgent("Walker"));
    }
    ~PathMoverTest() override {
        mScene.Shutdown();
        // Controllers and the frame time are global, so they are cleared for the next test.
        PlaybackController::KillAll();
        gFrameTime = 0.0f;
    }

    // The return type needs the leading :: because this function hides the class Node inside the
    // fixture.
    static ::Node &Node() { return *Agent::FindAgent("Walker")->GetNode(); }
    static Vector3 Position() { return Node().GetWorldTransform().mTrans; }
    // One frame in the engine's order: controllers, movers, then the Periodic objects.
    static void Frame(float dt) {
        // Set before the updates, as Periodic::UpdateAll is not given a time.
        gFrameTime = dt;
        PlaybackController::UpdateAll(dt);
        Mover::UpdateAll(dt);
        Periodic::UpdateAll();
    }
    // What PathAgentIsPathing answers.
    bool IsPathing() const {
        PlaybackController *controller = mPathMover->mpController;
        // Having a controller is not enough: right after PathTo it is neither active nor started,
        // and the answer is still false.
        return controller && (controller->GetActive() || (controller->mFlags.mFlags & PlaybackController::kStarted));
    }
    // Frames until the path ends; the number of frames.
    int WalkToEnd(float dt) {
        int frames = 0;
        // The end of the path clears mpController, which ends the loop. The limit keeps a path
        // that never ends from hanging the test; 1000 is returned then.
        while (mPathMover->mpController && frames < 1000) {
            Frame(dt);
            ++frames;
        }
        return frames;
    }

    // Declared before mScene and therefore destroyed after it, because the scene is given a handle
    // to this object.
    WalkBoxes mFloor;
    Scene mScene;
    PathMover *mPathMover = nullptr;
};

TEST_F(PathMoverTest, TheAgentWalksToTheGoalExactlyAndFacesItsWay) {
    const PathTo *settings = Component<PathTo>("Walker");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->mMaxPathLength, 1000.0f);
    EXPECT_EQ(settings->mUseDir, Vector3(0, 0, 1));

    Ptr<PlaybackController> controller = mPathMover->PathTo(Vector3(3.5f, 2.0f, 0.5f));
    ASSERT_NE(controller.get(), nullptr);
    EXPECT_EQ(controller->mName, "Walker - Path mover controller");
    EXPECT_EQ(controller.get(), mPathMover->mpController.get());
    EXPECT_FALSE(IsPathing()); // stopped until the next update plays it
    Frame(0.1f);
    EXPECT_TRUE(IsPathing());
    ASSERT_NE(mPathMover->mpPath.get(), nullptr);
    // From x = 0.5 to x = 3.5; the goal's height of 2 adds nothing.
    EXPECT_NEAR(mPathMover->mpPath->GetTotalLength(), 3.0f, 1e-5f);

    const int frames = WalkToEnd(0.1f);
    // Three units in about thirty frames of 0.1 means one unit per second. The range leaves room
    // for the frame already run and for rounding in the summed steps.
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 32);
    ExpectNear(Position(), Vector3(3.5f, 0, 0.5f)); // the goal, put onto the floor
    Quaternion facing;
    facing.SetDirection(Vector3(1, 0, 0));
    // Turning +z onto +x is a turn about y alone, so y and w hold the whole rotation, about 0.707
    // each.
    EXPECT_NEAR(Node().GetWorldTransform().mRot.y, facing.y, 1e-5f);
    EXPECT_NEAR(Node().GetWorldTransform().mRot.w, facing.w, 1e-5f);
    // The path's end killed the controller: the mover holds nothing of it any more.
    EXPECT_FALSE(controller->GetActive());
    EXPECT_EQ(mPathMover->mpPath.get(), nullptr);
    const Mover *mover = Component<Mover>("Walker");
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mAbsolutePositionMixer.mMixedValues.mCount, 0);
    EXPECT_TRUE(mover->mControllers.empty());
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 0);
}

TEST_F(PathMoverTest, TheMaxPathLengthLimitsTheWalk) {
    struct Case {
        float maxLength;
        float endX;
    };
    // A limit of 0 keeps the agent at 0.5; a limit of 1.5 ends the walk at 0.5 + 1.5 = 2, short of
    // the goal at 3.5.
    for (const Case &c : {Case{0.0f, 0.5f}, Case{1.5f, 2.0f}}) {
        Place("Walker", Vector3(0.5f, 0, 0.5f));
        // Must come before PathTo, which takes the limit over into mMaxDistanceToTravel.
        SetKey("Walker", "Max Path Length", c.maxLength);
        EXPECT_EQ(Component<PathTo>("Walker")->mMaxPathLength, c.maxLength);
        Ptr<PlaybackController> controller = mPathMover->PathTo(Vector3(3.5f, 0, 0.5f));
        EXPECT_EQ(mPathMover->mMaxDistanceToTravel, c.maxLength);
        const int frames = WalkToEnd(0.1f);
        if (c.maxLength == 0.0f) {
            EXPECT_EQ(frames, 1); // ended in its first update
        }
        EXPECT_FALSE(controller->GetActive());
        ExpectNear(Position(), Vector3(c.endX, 0, 0.5f));
    }
}

TEST_F(PathMoverTest, ANewRequestEndsTheRunningPath) {
    Ptr<PlaybackController> first = mPathMover->PathTo(Vector3(3.5f, 0, 0.5f));
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_GT(mPathMover->mDistanceAlongPath, 0.0f);
    // The agent has moved past x = 0.5 at z = 0.5, so it is beyond the first square's diagonal x +
    // z = 1, in the same triangle as (0.9, 0.8).
    Ptr<PlaybackController> second = mPathMover->PathTo(Vector3(0.9f, 0, 0.8f));
    // The test's own pointer keeps the first controller readable after it was killed.
    EXPECT_FALSE(first->GetActive());
    EXPECT_EQ(first->mCompletedCallbacks.GetCount(), 0);
    ASSERT_NE(second.get(), nullptr);
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->mName, first->mName);
    EXPECT_EQ(mPathMover->mDistanceAlongPath, 0.0f);
    // A goal in the agent's own triangle: one straight segment from where the agent stands.
    ASSERT_NE(mPathMover->mpPath.get(), nullptr);
    EXPECT_EQ(mPathMover->mpPath->mPath.mCount, 1);
    ExpectNear(mPathMover->mpPath->mPath.mpHead->GetStart(), Position());

    // Stopping ends the path and kills its controller.
    mPathMover->SetPath(nullptr);
    EXPECT_FALSE(second->GetActive());
    EXPECT_EQ(mPathMover->mpController.get(), nullptr);
}

TEST_F(PathMoverTest, WithoutWalkBoxesThereIsNoPath) {
    mScene.SetWalkBoxes(Handle<WalkBoxes>());
    // No path means a null controller, so callers must test the result before using it.
    EXPECT_EQ(mPathMover->PathTo(Vector3(3.5f, 0, 0.5f)).get(), nullptr);
    EXPECT_EQ(mPathMover->mpPath.get(), nullptr);
    EXPECT_FALSE(IsPathing());
}

TEST_F(PathMoverTest, TheSpeedScaleStopsOrHoldsTheWalk) {
    // A negative scale holds the agent just as 0 does and does not walk it backwards. The second
    // round also replaces a path that is still running.
    for (const float scale : {0.0f, -1.0f}) {
        mPathMover->mScale = scale;
        Ptr<PlaybackController> controller = mPathMover->PathTo(Vector3(3.5f, 0, 0.5f));
        for (int i = 0; i < 5; ++i)
            Frame(0.1f);
        EXPECT_EQ(mPathMover->mDistanceAlongPath, 0.0f);
        EXPECT_TRUE(IsPathing()); // the path stays until stopped or replaced
        ExpectNear(Position(), Vector3(0.5f, 0, 0.5f));
    }
}

TEST_F(PathMoverTest, TheForwardAnimationSetsTheSpeedOncePerFrame) {
    // A root velocity whose forward component equals the time: the speed shows the time sampled.
    Animation walk;
    walk.mLength = 1.0f;
    auto *velocity = new KeyframedValue<Vector3>;
    velocity->mName = "relativeNode";
    // With (0, 0, 0) at time 0 and (0, 0, 1) at time 1, the value at time 0.1 is (0, 0, 0.1).
    velocity->SetValue(0.0f, Vector3(0, 0, 0), d_bool(true));
    velocity->SetValue(1.0f, Vector3(0, 0, 1), d_bool(true));
    walk.AddValue(velocity);
    mPathMover->SetForwardAnimation(&walk);
    PlaybackController *clock = mPathMover->mpForwardVelocityController;
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->mName, "Walker - Path mover forward velocity controller");
    EXPECT_EQ(mPathMover->mpForwardVelocityValue, velocity);

    mPathMover->PathTo(Vector3(3.5f, 0, 0.5f));
    float walked = 0.0f;
    float first = 0.0f;
    for (int i = 0; i < 3; ++i) {
        Frame(0.1f);
        EXPECT_NEAR(mPathMover->mSpeed, clock->GetTime(), 1e-5f);
        walked += mPathMover->mSpeed * 0.1f;
        // The time after the first frame is recorded rather than assumed; the two frames that
        // follow must add exactly 0.2. A clock advanced twice per frame would add 0.4.
        if (i == 0)
            first = clock->GetTime();
    }
    EXPECT_NEAR(clock->GetTime(), first + 0.2f, 1e-5f); // one frame time per frame
    EXPECT_GT(walked, 0.0f);
    EXPECT_NEAR(mPathMover->mDistanceAlongPath, walked, 1e-5f);

    // Unbinding kills the clock.
    mPathMover->SetForwardAnimation(nullptr);
    EXPECT_EQ(mPathMover->mpForwardVelocityController.get(), nullptr);
    EXPECT_EQ(mPathMover->mpForwardVelocityValue, nullptr);
    mPathMover->SetPath(nullptr);
}

TEST_F(PathMoverTest, TheWalkAnimatorsForwardClipGivesTheSpeed) {
    Animation walk;
    walk.mLength = 1.0f;
    auto *velocity = new KeyframedValue<Vector3>;
    velocity->mName = "relativeNode";
    // A single key gives a constant velocity: 2 along +z, hence 0.2 units in a frame of 0.1.
    velocity->SetValue(0.0f, Vector3(0, 0, 2), d_bool(true));
    walk.AddValue(velocity);
    Ptr<Agent> walker = Agent::FindAgent("Walker");
    // Added before SetAgent is called on the mover below, which picks the animator up from the
    // agent's node.
    auto *animator = Node().AddObjData(new WalkAnimator, String());
    animator->SetAgent(walker);
    Handle<Animation> walkHandle(&walk, String("walk.anm"), 0);
    AnimOrChore clip;
    clip.SetAnimation(walkHandle.GetHandleObjectInfo());
    animator->SetForwardAnimation(clip);
    PathMover mover;
    mover.SetAgent(walker);
    EXPECT_EQ(mover.mpWalkAnimator, animator);
    mover.PathTo(Vector3(3.5f, 0, 0.5f));
    Frame(0.1f);
    EXPECT_EQ(mover.mpForwardAnimation, &walk);
    EXPECT_EQ(mover.mpForwardVelocityValue, velocity);
    EXPECT_NEAR(mover.mSpeed, 2.0f, 1e-5f);
    EXPECT_NEAR(mover.mDistanceAlongPath, 0.2f, 1e-5f);
    // The walk animator's clip is back as it was after the sampling.
    EXPECT_FALSE(animator->mpForwardController->GetActive());
    mover.SetPath(nullptr);
    mover.SetForwardAnimation(nullptr);
    // The animator belongs to the agent's node and outlives walk, so its controllers are killed
    // while the clip still exists.
    animator->KillControllers();
}

TEST_F(PathMoverTest, ThePathMoverIsDescribedAndMadeByItsDescription) {
    MetaClassDescription *description = Describe<PathMover>();
    EXPECT_STREQ(description->mpTypeName, "class PathMover");
    const char *names[] = {"Baseclass_Animation", "mpAgent", "mpPath", "mpController", "mbRun", "mScale",
                           "mSpeed", "mDistanceAlongPath", "mMaxDistanceToTravel"};
    int i = 0;
    for (MetaMemberDescription *member = description->mpFirstMember; member; member = member->mpNextMember, ++i) {
        // Guards the index into names; the count after the loop catches a member that is missing.
        ASSERT_LT(i, 9);
        EXPECT_STREQ(member->mpName, names[i]);
    }
    EXPECT_EQ(i, 9);
    // Destroying a pathing path mover kills its controller while the mover still holds its values.
    Ptr<PlaybackController> controller = mPathMover->PathTo(Vector3(3.5f, 0, 0.5f));
    Frame(0.1f);
    const int32_t before = Periodic::List().mCount;
    auto *other = static_cast<PathMover *>(description->New());
    ASSERT_NE(other, nullptr);
    // A path mover enters the Periodic list when it is made and leaves it when deleted, so the
    // count must return to its old value.
    EXPECT_EQ(Periodic::List().mCount, before + 1);
    EXPECT_EQ(other->mValues.mSize, 2);
    description->Delete(other);
    EXPECT_EQ(Periodic::List().mCount, before);
    // Destroys the fixture's path mover in mid-walk. mPathMover dangles from here on and must not
    // be used again.
    Agent::FindAgent("Walker")->GetNode()->DeleteAllObjData();
    EXPECT_FALSE(controller->GetActive());
    EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), 0);
}

} // namespace
