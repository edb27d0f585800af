/*
 * Tests how a Mover applies the animated values of playback controllers to its agent's node.
 * Values named "relativeNode" are velocities scaled by the frame time, while those named
 * "absoluteNode" pull the node toward a fixed place or rotation by the controller's contribution.
 * The fixture supplies an agent, a playing controller and a mover. A test adds the controller,
 * then its values, calls Update and reads the node's local transform. The remaining checks count
 * the completion hooks a mover leaves on a controller.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/KeyframedValue.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "scene/Agent.h"
#include "scene/Mover.h"

namespace {

class MoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Descriptions take their engine names when they are built.
        NameTable::SetFileName(OwnNameTable());
        NameTable::Enable();
        mAgent = Agent::Create("walker", nullptr);
        mController = new PlaybackController;
        mController->SetLength(1.0f);
        mController->Play();
        mMover.SetAgent(mAgent);
    }
    void TearDown() override {
        // The keyframed values are locals of the test body and are already gone here, so no Update
        // may run from this point on. The mover lets go of its controllers before they are killed,
        // and the agent goes last.
        mMover.RemoveAllControllers();
        mController = nullptr;
        PlaybackController::KillAll();
        Agent::Destroy(mAgent);
    }
    Node &AgentNode() { return *mAgent->GetNode(); }

    Ptr<Agent> mAgent;
    Ptr<PlaybackController> mController;
    Mover mMover;
};

TEST_F(MoverTest, RelativeVelocitiesMoveInTheNodesOwnFrame) {
    KeyframedValue<Vector3> velocity;
    velocity.mName = "relativeNode";
    // A single key at time 0 makes the value constant, so the result does not depend on the
    // controller's time.
    velocity.SetValue(0.0f, Vector3(1.0f, 0.0f, 0.0f), d_bool(true));
    mMover.AddController(mController);
    mMover.AddAnimatedValue(mController, &velocity);
    Quaternion quarter;
    quarter.SetEuler(0.0f, 1.5707964f, 0.0f); // a quarter turn about y
    AgentNode().SetLocalRotation(quarter);
    // Half a second at speed 1 is a step of 0.5 along the node's own x, which the quarter turn
    // lays along the z axis. The last check of the three below confirms that axis without using
    // this product.
    const Vector3 expected = Vector3(0.5f, 0.0f, 0.0f) * quarter;

    mMover.Update(0.0f); // no frame time: no relative motion
    EXPECT_EQ(AgentNode().mLocalTransform.mTrans.x, 0.0f);
    mMover.Update(0.5f);
    const Vector3 &moved = AgentNode().mLocalTransform.mTrans;
    EXPECT_NEAR(moved.x, expected.x, 1e-6f);
    EXPECT_NEAR(moved.z, expected.z, 1e-6f);
    EXPECT_NEAR(std::fabs(moved.z), 0.5f, 1e-6f);

    // A controller's completion takes its values and its hook away.
    mController->Kill();
    // The fixture's pointer still refers to the controller after Kill, so its callback list can be
    // read.
    EXPECT_EQ(mMover.mRelativePositionMixer.mMixedValues.mCount, 0);
    EXPECT_EQ(mController->mCompletedCallbacks.GetCount(), 0);
    EXPECT_TRUE(mMover.mControllers.empty());
}

TEST_F(MoverTest, OnlyMoverNamesAndTypesAreTaken) {
    KeyframedValue<Vector3> other;
    // Fails by its name, whereas the next value has a known name but the wrong type for it.
    other.mName = "hips";
    KeyframedValue<Quaternion> turn;
    turn.mName = "relativeNode"; // relative rotations are not used
    KeyframedValue<Quaternion> place;
    place.mName = "absoluteNode";
    place.SetValue(0.0f, Quaternion(0.0f, 0.6f, 0.0f, 0.8f), d_bool(true));
    mMover.AddController(mController);
    // The casts give the braced list one element type, which it could not deduce from pointers to
    // different classes.
    for (AnimationValueInterfaceBase *value : {static_cast<AnimationValueInterfaceBase *>(&other),
                                               static_cast<AnimationValueInterfaceBase *>(&turn),
                                               static_cast<AnimationValueInterfaceBase *>(&place)})
        mMover.AddAnimatedValue(mController, value);
    EXPECT_EQ(mMover.mAbsolutePositionMixer.mMixedValues.mCount, 0);
    EXPECT_EQ(mMover.mRelativePositionMixer.mMixedValues.mCount, 0);
    EXPECT_EQ(mMover.mAbsoluteRotationMixer.mMixedValues.mCount, 1);
    // A partial contribution turns the node part of the way from where it stands.
    mController->mContribution = 0.5f;
    mMover.Update(0.0f);
    Quaternion expected;
    // The value is a turn of about 73.7 degrees and the node starts unturned, so half of it is
    // about 36.9 degrees: y is near 0.316 and w near 0.949. The zero frame time does not matter to
    // an absolute value.
    Quaternion().Slerp(Quaternion(0.0f, 0.6f, 0.0f, 0.8f), 0.5f, expected);
    const Quaternion &rotation = AgentNode().mLocalTransform.mRot;
    EXPECT_NEAR(rotation.y, expected.y, 1e-6f);
    EXPECT_NEAR(rotation.w, expected.w, 1e-6f);
}

TEST_F(MoverTest, AQuarterTurnSendsAForwardVelocityAlongTheParentsX) {
    KeyframedValue<Vector3> velocity;
    velocity.mName = "relativeNode";
    velocity.SetValue(0.0f, Vector3(0.0f, 0.0f, 1.0f), d_bool(true));
    mMover.AddController(mController);
    mMover.AddAnimatedValue(mController, &velocity);
    // The sine and cosine of 45 degrees are both the root of 0.5, which makes this a turn of 90
    // degrees about y. The expected numbers are plain literals, so the direction of the turn is
    // fixed here: +z goes to +x.
    const float half = std::sqrt(0.5f);
    AgentNode().SetLocalRotation(Quaternion(0.0f, half, 0.0f, half));
    mMover.Update(0.25f);
    const Vector3 &moved = AgentNode().mLocalTransform.mTrans;
    EXPECT_NEAR(moved.x, 0.25f, 1e-6f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-6f);
}

TEST_F(MoverTest, OnlyAContributionAboveTheFullWeightReplaces) {
    KeyframedValue<Vector3> place;
    place.mName = "absoluteNode";
    place.SetValue(0.0f, Vector3(10.0f, 0.0f, 0.0f), d_bool(true));
    mMover.AddController(mController);
    mMover.AddAnimatedValue(mController, &place);
    struct Case {
        float contribution;
        float x;
    };
    // The first contribution still blends and gives 9.99999, the second counts as full and gives
    // exactly 10. EXPECT_FLOAT_EQ allows four units in the last place, about 0.0000038 near 10, so
    // a blended 9.999995 would not pass as 10.
    for (const Case &c : {Case{0.999999f, 10.0f * 0.999999f}, Case{0.9999995f, 10.0f}}) {
        // A blend starts from where the node stands, so each case has to begin at the origin
        // again.
        AgentNode().SetLocalPosition(Vector3());
        mController->mContribution = c.contribution;
        mMover.Update(0.0f);
        EXPECT_FLOAT_EQ(AgentNode().mLocalTransform.mTrans.x, c.x) << c.contribution;
    }
    // A disabled mover leaves the node alone.
    mMover.mbEnabled = false;
    AgentNode().SetLocalPosition(Vector3(1.0f, 2.0f, 3.0f));
    // The controller and its value are still attached with a nearly full contribution, so an
    // enabled mover would pull x to 10 here.
    mMover.Update(0.1f);
    EXPECT_EQ(AgentNode().mLocalTransform.mTrans, Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(MoverTest, EachControllerIsHookedOnceAndUnhookedWhenTheMoverGoes) {
    // On the heap so that it can be deleted in the middle of the test while the fixture's mover
    // stays hooked to the same controller.
    auto *mover = new Mover;
    mover->SetAgent(mAgent);
    mover->AddController(mController);
    // Adding the same controller again must change nothing; a second hook would run the completion
    // twice.
    mover->AddController(mController);
    EXPECT_EQ(mController->mCompletedCallbacks.GetCount(), 1);
    EXPECT_EQ(mover->mControllers.size(), 1u);
    mMover.AddController(mController);
    EXPECT_EQ(mController->mCompletedCallbacks.GetCount(), 2); // one per mover
    delete mover;
    EXPECT_EQ(mController->mCompletedCallbacks.GetCount(), 1);
    // The remaining hook is the other mover's, and the kill runs it safely.
    mController->Kill();
    EXPECT_EQ(mController->mCompletedCallbacks.GetCount(), 0);
    EXPECT_TRUE(mMover.mControllers.empty());
}

} // namespace
