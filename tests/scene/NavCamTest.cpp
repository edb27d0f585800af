/*
 * Tests the NavCam component, which works out where a camera should stand and look and writes that
 * into animation values on a controller of its own, for the agent's Mover to apply. Tests set keys
 * on the "Cam" agent or write the component's members, run one update or settle, and read the
 * value objects instead of the node. A pending reset snaps to the goal, a moving camera eases
 * toward it, and a settled one waits until its target leaves the trigger box. The frame time and
 * the skip hook are globals, so the fixture restores them after each test.
 */
#include <cmath>
#include <cstddef>
#include <string>

#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "scene/Mover.h"
#include "scene/NavCam.h"
#include "scene/SingleValue.h"
#include "script/FrameTime.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

// The tolerance applies to each component separately and not to the distance between the two
// points.
void ExpectWithinTenThousandth(const Vector3 &a, const Vector3 &b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Keeps its count from one test to the next, so a test sets it to zero before counting.
int gSkips = 0;
void CountSkip() { ++gSkips; }

class NavCamTest : public ComponentTest {
protected:
    // "Cam" at the origin looking along +z, the scene's current camera; "Hero" 5 ahead of it.
    NavCamTest() {
        mScene.mName = "n.scene";
        AddAgents(mScene, {{"Cam", {"module_camera.prop", "module_nav_cam.prop"}, Vector3()},
                           {"Hero", {}, Vector3(0, 0, 5)}});
        mScene.Initialize();
        Component<Camera>("Cam")->Activate();
        // Fifty frames a second. With the module's dampen of 5 one update covers 0.02 * 5 = 0.1 of
        // the way, the tenth on which the easing tests rely.
        gAverageFrameTime = 0.02f;
    }
    ~NavCamTest() override {
        // The scene is shut down before the controllers that are left get killed.
        mScene.Shutdown();
        PlaybackController::KillAll();
        gAverageFrameTime = 0.0f;
        NavCam::SetPresentSkipHook(nullptr);
    }

    // Looks the component up on each call and does not check for null, so it must not be used once
    // the camera's object data is deleted.
    static NavCam &Cam() { return *Component<NavCam>("Cam"); }
    static Vector3 PositionValue() { return Cam().mpPositionValue->mValue; }
    // A settled camera whose reset is done, in the mode.
    static void Settled(NavCam::Mode mode) {
        // Written straight into the members and not through the keys, so no key callback runs and
        // changes the state being set up.
        Cam().mMode = mode;
        Cam().mbResetPending = false;
        Cam().mbMoving = false;
    }

    Scene mScene;
};

TEST_F(NavCamTest, TheModuleBindsTheCameraToItsAgent) {
    NavCam *navCam = Component<NavCam>("Cam");
    ASSERT_NE(navCam, nullptr);
    EXPECT_EQ(Component<NavCam>("Hero"), nullptr);
    // The agent lists only the camera and nav cam modules, so the mover has to come with the
    // latter.
    EXPECT_NE(Component<Mover>("Cam"), nullptr);
    EXPECT_EQ(navCam->mpCamera, Component<Camera>("Cam"));
    PlaybackController *controller = navCam->mpController;
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mName, "Cam - Internal NavCam conroller");
    EXPECT_EQ(controller->mPriority, -1000);
    EXPECT_EQ(controller->GetLength(), 1.0f);
    EXPECT_TRUE(controller->mFlags.mFlags & PlaybackController::kLooping);
    EXPECT_FALSE(controller->GetActive());
    // The module's values arrived through the key callbacks.
    EXPECT_EQ(navCam->mMode.mVal, NavCam::eLookAt);
    EXPECT_EQ(navCam->mHorizontalTriggerPercentage, 0.4f);
    EXPECT_EQ(navCam->mTargetOffset, Vector3(0, 0, 0.5f));
    EXPECT_EQ(navCam->mOrbitMax.mR, 9999.0f);
    // The three values: two for the mover, the field of view disabled until an animation has one.
    const Mover *mover = Component<Mover>("Cam");
    EXPECT_EQ(mover->mAbsolutePositionMixer.mMixedValues.mCount, 1);
    EXPECT_EQ(mover->mAbsoluteRotationMixer.mMixedValues.mCount, 1);
    EXPECT_TRUE(navCam->mpFieldOfViewValue->mFlags & AnimationValueInterfaceBase::kDisabled);
    EXPECT_EQ(NavCam::GetNavCamList().mCount, 1);

    SetKey("Cam", "NavCam - Mode", NavCam::EnumMode(NavCam::eOrbit));
    EXPECT_EQ(navCam->mMode.mVal, NavCam::eOrbit);
    SetKey("Cam", "NavCam - Target Agent", String("Nobody"));
    EXPECT_FALSE(navCam->mbTargetResolved);
    // The key change only marks the target as unresolved; the lookup waits for an update. A failed
    // lookup counts as resolved too, so the second update neither searches nor reports again.
    NavCam::UpdateAll();
    NavCam::UpdateAll();
    EXPECT_EQ(CountLines("PeriodicCall: Unable to find \"Nobody\""), 1u);
    EXPECT_TRUE(navCam->mbTargetResolved);

    // The orbit offset is clamped into the limits in force; the maximum wins.
    SetKey("Cam", "NavCam - Orbit Min", Polar(1, -10, -10));
    SetKey("Cam", "NavCam - Orbit Max", Polar(5, 10, 10));
    // The limits are set first because the clamp uses those in force when the offset arrives. Here
    // 7 becomes 5 and 20 becomes 10, while -3 already lies between -10 and 10 and stays.
    SetKey("Cam", "NavCam - Orbit Offset", Polar(7, 20, -3));
    EXPECT_EQ(navCam->mOrbitPos.mR, 5.0f);
    EXPECT_EQ(navCam->mOrbitPos.mTheta, 10.0f);
    EXPECT_EQ(navCam->mOrbitPos.mPhi, -3.0f);

    // Once the camera is gone, its keys call nothing.
    Agent::FindAgent("Cam")->GetNode()->DeleteAllObjData();
    EXPECT_EQ(NavCam::GetNavCamList().mCount, 0);
    EXPECT_FALSE(controller->GetActive());
    // There is no result to compare: the change just has to pass without reaching the deleted
    // component.
    SetKey("Cam", "NavCam - Mode", NavCam::EnumMode(NavCam::eNone));
}

TEST_F(NavCamTest, OnlyATargetOutsideTheTriggerBoxMovesASettledCamera) {
    SetKey("Cam", "NavCam - Target Agent", String("Hero"));
    SetKey("Cam", "NavCam - Target Offset", Vector3());
    NavCam &cam = Cam();
    NavCam::UpdateAll(); // the first update snaps and resolves the target
    Camera *camera = Component<Camera>("Cam");
    struct Case {
        Vector3 hero;
        bool moves;
    };
    // (0, 0, 5) is seen at the centre; the others well left of it and below it.
    const Vector3 left = camera->ScreenToWorldPos(128, 240, 5.0f);
    const Vector3 low = camera->ScreenToWorldPos(320, 384, 5.0f);
    for (const Case &c : {Case{Vector3(0, 0, 5), false}, Case{left, true}, Case{low, true}}) {
        Place("Hero", c.hero);
        Settled(NavCam::eLookAt);
        cam.mHorizontalTriggerPercentage = 0.25f;
        cam.mVerticalTriggerPercentage = 0.25f;
        // A marker that no case here would compute. If it survives the update, the gate held the
        // camera still; if it is gone, a new position was written, even though the look-at mode
        // only turns the camera.
        cam.mpPositionValue->mValue = Vector3(7, 7, 7);
        NavCam::UpdateAll();
        EXPECT_EQ(cam.mpPositionValue->mValue == Vector3(7, 7, 7), !c.moves) << c.hero.x << " " << c.hero.y;
    }
    // A point exactly on the box's edge is inside.
    Place("Hero", left);
    const float edge = camera->WorldToScreen(left).x;
    // With the margin equal to the point's own screen x the camera stays, and the next larger
    // float already puts the point outside. The point is centred vertically, so the vertical
    // margin left from the loop above does not interfere.
    for (const float margin : {edge, std::nextafter(edge, 1.0f)}) {
        Settled(NavCam::eLookAt);
        cam.mHorizontalTriggerPercentage = margin;
        cam.mpPositionValue->mValue = Vector3(7, 7, 7);
        NavCam::UpdateAll();
        EXPECT_EQ(cam.mpPositionValue->mValue == Vector3(7, 7, 7), margin == edge);
    }
}

TEST_F(NavCamTest, EasingMovesATenthAtDampenFiveAndFiftyFramesASecond) {
    NavCam &cam = Cam();
    SetKey("Cam", "NavCam - Home Position", Vector3(0, 0, 10));
    Settled(NavCam::eNone);
    cam.mbMoving = true; // past the gate
    // One step covers a tenth of the 10 units to the home position, hence z = 1, and the camera
    // counts as still moving.
    cam.Update();
    ExpectWithinTenThousandth(PositionValue(), Vector3(0, 0, 1));
    EXPECT_TRUE(cam.mbMoving);
    // Without a mode the controller stays inactive although the position value changes; the
    // look-at part below expects it active.
    EXPECT_FALSE(cam.mpController->GetActive());

    // Turning toward a target: a tenth of the way, from the world rotation.
    SetKey("Cam", "NavCam - Home Position", Vector3());
    SetKey("Cam", "NavCam - Target Agent", String("Hero"));
    SetKey("Cam", "NavCam - Target Offset", Vector3());
    Place("Hero", Vector3(5, 0, 0));
    cam.mMode = NavCam::eLookAt;
    // The pending reset makes the next update snap, which puts the full goal rotation into the
    // value.
    cam.mbResetPending = true;
    NavCam::UpdateAll(); // resolves the target and snaps
    EXPECT_FALSE(cam.mbMoving);
    Quaternion goal;
    goal.SetDirection(Vector3(1, 0, 0));
    EXPECT_NEAR(cam.mpRotationValue->mValue.y, goal.y, 1e-5f);
    cam.mbMoving = true;
    cam.Update();
    Quaternion expected;
    // The value already holds the goal, but the step starts from the node, which is still
    // unturned. A tenth of 90 degrees is 9, so y is the sine of 4.5 degrees, about 0.078.
    Quaternion().Slerp(goal, 0.1f, expected);
    EXPECT_NEAR(cam.mpRotationValue->mValue.y, expected.y, 1e-5f);
    EXPECT_NEAR(cam.mpRotationValue->mValue.w, expected.w, 1e-5f);
    EXPECT_TRUE(cam.mbMoving);
    EXPECT_TRUE(cam.mpController->GetActive());

    // A huge rate never carries the camera past its goal.
    gAverageFrameTime = 1.0f;
    cam.mbMoving = true;
    cam.Update();
    EXPECT_NEAR(cam.mpRotationValue->mValue.y, goal.y, 1e-5f);
    EXPECT_FALSE(cam.mbMoving);
}

TEST_F(NavCamTest, ResetsSnapAndSettleEasesOneStep) {
    NavCam &cam = Cam();
    // The square of 0.005 is 0.000025, below the limit, so the goal stays at the camera's own
    // place, the origin. The square of 0.02 is 0.0004 and the home position counts.
    struct Case {
        Vector3 home;
        Vector3 goal;
    };
    // A home position of squared length up to 0.0001 is ignored.
    for (const Case &c : {Case{Vector3(0, 0, 0.005f), Vector3()}, Case{Vector3(0, 0, 0.02f), Vector3(0, 0, 0.02f)},
                          Case{Vector3(3, 0, 0), Vector3(3, 0, 0)}}) {
        Place("Cam", Vector3());
        SetKey("Cam", "NavCam - Home Position", c.home);
        Settled(NavCam::eNone);
        cam.Settle(true); // snaps: the goal at once, settled
        ExpectWithinTenThousandth(PositionValue(), c.goal);
        EXPECT_FALSE(cam.mbMoving);
    }
    // Without reset on activation a settle still eases one step.
    SetKey("Cam", "NavCam - Reset on Activate", d_bool(false));
    Settled(NavCam::eNone);
    cam.Settle(true);
    // The home position is still (3, 0, 0) from the last case above and the camera stands at the
    // origin, so a tenth of the way is 0.3.
    ExpectWithinTenThousandth(PositionValue(), Vector3(0.3f, 0, 0));
    EXPECT_TRUE(cam.mbMoving);
    cam.mpPositionValue->mValue = Vector3(7, 7, 7);
    // Clears the pending reset but writes no position, which the marker shows.
    cam.Settle(false); // no update
    EXPECT_EQ(PositionValue(), Vector3(7, 7, 7));
    EXPECT_FALSE(cam.mbResetPending);

    // A camera that is not current waits, and snaps when it is current again.
    SetKey("Cam", "NavCam - Reset on Activate", d_bool(true));
    Settled(NavCam::eNone);
    NavCam::SetPresentSkipHook(&CountSkip);
    gSkips = 0;
    // Only marks the camera and calls the skip hook once; the position is written by the next
    // update.
    NavCam::ResetAll();
    EXPECT_TRUE(cam.mbResetPending);
    EXPECT_EQ(gSkips, 1);
    NavCam::UpdateAll();
    // The full 3 and not an eased 0.3 shows that the pending reset led to a snap.
    ExpectWithinTenThousandth(PositionValue(), Vector3(3, 0, 0));
    EXPECT_FALSE(cam.mbResetPending);
}

TEST_F(NavCamTest, OrbitingPutsTheGoalAroundTheTargetAndFacesIt) {
    NavCam &cam = Cam();
    SetKey("Cam", "NavCam - Target Agent", String("Hero"));
    // The radius of 10 is well below the module's maximum of 9999, so the clamp leaves this offset
    // as it is.
    SetKey("Cam", "NavCam - Orbit Offset", Polar(10, 0, 0));
    SetKey("Cam", "NavCam - Mode", NavCam::EnumMode(NavCam::eOrbit));
    Place("Hero", Vector3(2, 0, 5));
    NavCam::UpdateAll(); // snaps
    // The orbit is centred on the agent's position alone, while the camera looks at that position
    // plus the target offset. That is why z is 5 here and 5.5 in the direction below.
    const Vector3 goal = Vector3(2, 0, 5) + Polar(10, 0, 0).ToVector3();
    ExpectWithinTenThousandth(PositionValue(), goal);
    Vector3 toTarget = Vector3(2, 0, 5.5f) - goal; // the target offset is half the forward axis
    toTarget.Normalize();
    // Comparing the turned forward axis instead of the quaternions avoids a false mismatch, since
    // a quaternion and its negative are the same rotation.
    const Vector3 facing = Vector3(0, 0, 1) * cam.mpRotationValue->mValue;
    ExpectWithinTenThousandth(facing, toTarget);
    EXPECT_TRUE(cam.mpController->GetActive());
}

// A camera animation of length 4 standing at the origin and turning from -90 to +90 degrees
// about y: straight ahead at time 2.
class NavCamAnimationTest : public NavCamTest {
protected:
    NavCamAnimationTest() {
        mAnimation.mLength = 4.0f;
        auto *position = new KeyframedValue<Vector3>;
        position->mName = "absoluteNode";
        position->SetValue(0.0f, Vector3(0, 0, 0), d_bool(true));
        position->SetValue(4.0f, Vector3(0, 0, 0), d_bool(true));
        auto *rotation = new KeyframedValue<Quaternion>;
        rotation->mName = "absoluteNode";
        // One key a second, 45 degrees apart: -90, -45, 0, 45 and 90. With just the two outer keys
        // the rotations would be 180 degrees apart and the way between them ambiguous.
        for (int i = 0; i <= 4; ++i) {
            Quaternion turn;
            turn.SetEuler(0, (float(i) - 2.0f) * 0.7853982f, 0);
            rotation->SetValue(float(i), turn, d_bool(true));
        }
        mAnimation.AddValue(position);
        mAnimation.AddValue(rotation);
        SetKey("Cam", "NavCam - Target Agent", String("Hero"));
        Cam().BindAnimation(&mAnimation, String("turn.anm"));
    }
    // Runs before the member animation is destroyed and before the base fixture shuts the scene
    // down, so the camera does not keep a pointer to an animation that is gone.
    ~NavCamAnimationTest() override { Cam().BindAnimation(nullptr, String()); }

    Animation mAnimation;
};

TEST_F(NavCamAnimationTest, TheBestTimeFramesTheTargetAndTheTimeModeClamps) {
    NavCam &cam = Cam();
    EXPECT_EQ(cam.mpController->GetLength(), 4.0f);
    ASSERT_NE(cam.mpAnimPosition, nullptr);
    ASSERT_NE(cam.mpAnimRotation, nullptr);
    EXPECT_EQ(cam.mpAnimFieldOfView, nullptr);
    NavCam::UpdateAll(); // resolves the target
    cam.mpController->Play();
    EXPECT_NEAR(cam.FindBestAnimationTime(Vector3(0, 0, 10)), 2.0f, 1e-3f);
    // Seen first at the very start: the narrowed windows stay inside the animation.
    const float early = cam.FindBestAnimationTime(Vector3(-10, 0, 0.01f));
    EXPECT_GE(early, 0.0f);
    EXPECT_LT(early, 0.1f);
    // Never in view: the time from before the search.
    cam.mpController->SetTime(1.5f);
    // The point is straight behind, and the camera turns no further than 90 degrees to either
    // side. With no time found, the search gives back the 1.5 set above.
    EXPECT_EQ(cam.FindBestAnimationTime(Vector3(0, 0, -10)), 1.5f);

    cam.mMode = NavCam::eAnimation_Track;
    Place("Hero", Vector3(0, 0, 10));
    cam.Settle(true);
    // In this mode a settle runs the search itself and stores the time it found.
    EXPECT_NEAR(cam.mAnimationTime, 2.0f, 1e-3f);

    struct Case {
        float time;
        float used;
    };
    cam.mMode = NavCam::eAnimation_Time;
    for (const Case &c : {Case{-1.0f, 0.0f}, Case{9.0f, 4.0f}, Case{1.0f, 1.0f}}) {
        cam.mAnimationTime = c.time;
        cam.Settle(true);
        // The limited time is written back to the member: -1 becomes 0, 9 becomes the length 4,
        // and 1 is kept.
        EXPECT_EQ(cam.mAnimationTime, c.used);
        Quaternion expected;
        expected.SetEuler(0, (c.used - 2.0f) * 0.7853982f, 0);
        const Vector3 facing = Vector3(0, 0, 1) * cam.mpRotationValue->mValue;
        ExpectWithinTenThousandth(facing, Vector3(0, 0, 1) * expected);
    }
}

TEST_F(NavCamAnimationTest, AnAnimationWithoutPlacementIsReported) {
    Animation empty;
    Cam().BindAnimation(&empty, String("empty.anm"));
    EXPECT_EQ(CountLines("SetAnimation:\"empty.anm\" does not have absoulte position and rotations data!"), 1u);
    // The animation is bound in spite of the message, but its placement pointers stay null, so the
    // update below has to cope with both.
    EXPECT_EQ(Cam().mpNavAnimation, &empty);
    EXPECT_EQ(Cam().mpAnimPosition, nullptr);
    // Length 0: no sample, the time from before.
    NavCam::UpdateAll();
    Cam().BindAnimation(&mAnimation, String("turn.anm"));
    mAnimation.mLength = 0.0f;
    Cam().mpController->Play();
    // The same target gave time 2 with a length of 4. Now the search has nothing to sample and
    // must return this 0.
    Cam().mpController->SetTime(0.0f);
    EXPECT_EQ(Cam().FindBestAnimationTime(Vector3(0, 0, 10)), 0.0f);
}

TEST_F(NavCamAnimationTest, TheAnimationKeyBindsAnAnimationOrTheCamerasPartOfAChore) {
    NavCam &cam = Cam();
    const MetaClassDescription *instanceClass = Describe<ChoreAgentInst>();
    // Counts the chore instances attached to the camera by comparing class descriptions by
    // address.
    auto instances = [&] {
        int count = 0;
        for (const ObjOwner::ObjData *record = cam.GetObjDataList().mpHead; record; record = record->mpNext)
            count += record->mpClassDescription == instanceClass;
        return count;
    };
    // A chore without the camera agent leaves the camera unbound.
    Chore other;
    other.mName = "other.chore";
    other.AddAgent("Hero", {});
    // The handle refers to a chore on the stack, which is declared before it and so outlives it.
    const Handle<Chore> otherHandle(&other, String("other.chore"), 0);
    AnimOrChore value;
    value.SetChore(otherHandle.GetHandleObjectInfo());
    SetKey("Cam", "NavCam - Animation", value);
    EXPECT_EQ(CountLines("SetAnimation: \"other.chore\" does not have an agent \"Cam\"."), 1u);
    // The fixture had bound its own animation, so null shows that a chore without the agent also
    // drops the earlier binding.
    EXPECT_EQ(cam.mpNavAnimation, nullptr);

    // An animation resource with both placement values binds and gives the controller its length.
    const Handle<Animation> animationHandle(&mAnimation, String("turn.anm"), 0);
    value.SetAnimation(animationHandle.GetHandleObjectInfo());
    SetKey("Cam", "NavCam - Animation", value);
    EXPECT_EQ(cam.mpNavAnimation, &mAnimation);
    EXPECT_EQ(cam.mpController->GetLength(), 4.0f);
    EXPECT_TRUE(cam.mpFieldOfViewValue->mFlags & AnimationValueInterfaceBase::kDisabled);

    // A chore with the camera agent binds the camera's instance of it; a second chore replaces it.
    Chore first, second;
    first.mName = "first.chore";
    second.mName = "second.chore";
    first.AddAgent("Cam", {});
    // Lower case on purpose: the second chore must bind too, so agent names are matched without
    // regard to case.
    second.AddAgent("cam", {});
    first.SetLength(3.0f);
    second.SetLength(2.0f);
    const Handle<Chore> firstHandle(&first, String("first.chore"), 0);
    const Handle<Chore> secondHandle(&second, String("second.chore"), 0);
    value.SetChore(firstHandle.GetHandleObjectInfo());
    SetKey("Cam", "NavCam - Animation", value);
    ASSERT_NE(cam.mpNavAnimation, nullptr);
    EXPECT_EQ(instances(), 1);
    EXPECT_EQ(cam.mpController->GetLength(), 3.0f);
    value.SetChore(secondHandle.GetHandleObjectInfo());
    SetKey("Cam", "NavCam - Animation", value);
    // Still one and not two: the first chore's instance is taken away when the second is bound,
    // and the controller's length follows from 3 to 2.
    EXPECT_EQ(instances(), 1);
    EXPECT_EQ(cam.mpController->GetLength(), 2.0f);
    // An empty value unbinds and removes the instance, and it does so while both local chores
    // still exist.
    SetKey("Cam", "NavCam - Animation", AnimOrChore());
    EXPECT_EQ(instances(), 0);
    EXPECT_EQ(cam.mpNavAnimation, nullptr);
}

TEST_F(NavCamTest, TheModeIsAnEnumerationWithAKeyframedForm) {
    MetaClassDescription *description = Describe<NavCam::EnumMode>();
    EXPECT_STREQ(description->mpTypeName, "class NavCam::EnumMode");
    // Compared with the full mask because a plain truth test would pass with only one of the two
    // bits set.
    EXPECT_EQ(description->mFlags & 0x8008u, 0x8008u);
    MetaMemberDescription *member = description->mpFirstMember;
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->mpName, "mVal");
    EXPECT_TRUE(member->mFlags & 0x40);
    NavCam::EnumMode mode(NavCam::eOrbit);
    // Starts as null so that the check after the call can tell whether the operation filled it in.
    AnimationValueInterfaceBase *curve = nullptr;
    ASSERT_NE(description->mMetaOperations[Meta_CreateKeyFramedValue], nullptr);
    description->mMetaOperations[Meta_CreateKeyFramedValue]->mpOpFn(&mode, description, nullptr, &curve);
    ASSERT_NE(curve, nullptr);
    // The curve is evaluated before GetValue is read, and the enumeration is then read through its
    // int storage. The curve belongs to the test, which deletes it.
    curve->ComputeValue(0.0f);
    EXPECT_EQ(*static_cast<const int *>(curve->GetValue()), NavCam::eOrbit);
    delete curve;
    EXPECT_STREQ(Describe<NavCam>()->mpTypeName, "class NavCam");
}

TEST_F(NavCamTest, TheTargetIsReflectedByItsWeakIdUnderTheDataName) {
    MetaMemberDescription *target = Describe<NavCam>()->GetMemberDescription("mpTarget");
    ASSERT_NE(target, nullptr);
    MetaClassDescription *weak = target->GetMemberClassDescription();
    ASSERT_EQ(weak, Describe<WeakPtr<Agent>>());
    EXPECT_STREQ(weak->mpTypeName, "class WeakPtr<class Agent,4096>");
    MetaMemberDescription *id = weak->mpFirstMember;
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id->mpName, "mWeakPointerID");
    EXPECT_EQ(id->mOffset, int32_t(offsetof(WeakPtr<Agent>, mWeakPointerID)));
    EXPECT_STREQ(id->GetMemberClassDescription()->mpTypeName, "unsigned long");
    EXPECT_EQ(id->mpNextMember, nullptr);

    // Made empty and copied member by member through the description.
    auto *made = static_cast<WeakPtr<Agent> *>(weak->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mWeakPointerID, 0u);
    EXPECT_EQ(made->mpObject, nullptr);
    Ptr<Agent> hero = Agent::FindAgent("Hero");
    *made = hero;
    WeakPtr<Agent> copy;
    // The declaration has already constructed this object, so it is destroyed first and
    // CopyConstruct builds into bare storage. The copy is then a live object again when its
    // destructor runs at the end of the test.
    weak->Destroy(&copy);
    weak->CopyConstruct(&copy, made);
    EXPECT_EQ(copy.mWeakPointerID, hero->GetWeakPointerID());
    EXPECT_EQ(copy.Get(), static_cast<Agent *>(hero));
    // Made by the description's New, so it is released by the same description's Delete and not by
    // a plain delete.
    weak->Delete(made);
}

} // namespace
