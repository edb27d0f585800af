// The camera functions and the camera helpers of scripted shots.
#include "animation/AnimOrChore.h"
#include "chore/Chore.h"
#include "scene/Camera.h"
#include "scene/NavCam.h"
#include "script/GameLogic.h"
#include "tests/scriptapi/LuaWorldViewSupport.h"

namespace {

using LuaCameraTest = LuaWorldViewTest;

// Drives the camera functions from Lua and checks the result in the Camera component, the scene's
// active camera, an agent's property set or the log. Cam has a camera and Plain has none, so the
// same call can be tried on both, and Nobody stands for an agent that does not exist. The Kyv
// helpers keep their distance, poses and path value between calls, so their tests set or reset
// these before relying on them. The last test needs the game logic started and shut down around
// it.
TEST_F(LuaCameraTest, FieldOfViewIsKeptInsideTheOpenRange) {
    Camera *camera = Component<Camera>("Cam");
    ASSERT_NE(camera, nullptr);
    const struct {
        const char *value;
        // Values end up between 0.01 and 179.99. Text counts as 0 and so gets the lower bound, as
        // does 0/0: that is NaN, which compares false with both bounds and would slip through a
        // clamp that did not allow for it.
        float expected;
    } cases[] = {{"45", 45.0f}, {"200", 179.99f}, {"'text'", 0.01f}, {"-5", 0.01f}, {"0/0", 0.01f}};
    for (const auto &c : cases) {
        Run((std::string("CameraSetFOV('Cam', ") + c.value + ")").c_str());
        EXPECT_FLOAT_EQ(camera->mHFOV, c.expected) << c.value;
    }
    // Both return 0, but just the agent that exists without a camera is reported.
    EXPECT_EQ(Run("return CameraGetFOV('Nobody'), CameraGetFOV('Plain')"), (Results{"0", "0"}));
    EXPECT_EQ(Errors(":(CameraGetFOV)Agent \"Plain\" is not a camera."), 1u);
    EXPECT_EQ(Errors("(CameraGetFOV)Agent \"Nobody\""), 0u);
}

TEST_F(LuaCameraTest, PushPopAndActivateChangeTheScenesOwnLayer) {
    // The scene has to be updated once before Cam shows up as its active camera.
    Scene::UpdateAll();
    EXPECT_EQ(mScene->GetActiveCamera(), Component<Camera>("Cam"));
    Run("CameraPop('Cam')");
    EXPECT_EQ(mScene->GetActiveCamera(), nullptr);
    // Pushing a camera twice does not stack it: one pop is enough to leave the scene without an
    // active camera.
    Run("CameraPush('Cam') CameraPush('Cam') CameraPop('Cam')");
    EXPECT_EQ(mScene->GetActiveCamera(), nullptr);
    // The refused push of Plain must not disturb Cam, which stays active.
    Run("CameraActivate('Cam') CameraPush('Plain')");
    EXPECT_EQ(mScene->GetActiveCamera(), Component<Camera>("Cam"));
    EXPECT_EQ(Errors("(CameraPush)Agent \"Plain\" is not a camera."), 1u);
}

TEST_F(LuaCameraTest, NavigationKeysAreWrittenWhateverTheAgentHas) {
    PropertySet *props = Agent::FindAgent("Plain")->GetProps().GetObject();
    const char *names[] = {"eNone", "eLookAt", "eOrbit", "eAnimation_Track", "eAnimation_Time",
                           "eAnimation_Pos_ProcedualLookAt"};
    for (int32_t i = 0; i < 6; ++i) {
        Run((std::string("CameraSetNavMode('Plain', '") + names[i] + "')").c_str());
        // The enum's values start at 1, so names[0], eNone, is stored as 1 and the last name as 6.
        const NavCam::EnumMode *mode = props->GetKeyValue<NavCam::EnumMode>("NavCam - Mode", false);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->mVal, i + 1) << names[i];
    }
    // A name in the wrong case, a number and a name the function does not accept all leave the key
    // at the 6 written last by the loop.
    Run("CameraSetNavMode('Plain', 'eorbit') CameraSetNavMode('Plain', 3) CameraSetNavMode('Plain', 'eScenePosition')");
    EXPECT_EQ(props->GetKeyValue<NavCam::EnumMode>("NavCam - Mode", false)->mVal, 6);

    // The unknown target does not overwrite Guy. The 0 for the reset key is stored as true,
    // because in Lua only nil and false are false.
    Run("CameraSetNavTarget('Plain', 'Guy') CameraSetNavTarget('Plain', 'Nobody') "
        "CameraSetNavHome('Plain', 1, 2, 3) CameraSetNavResetOnActivate('Plain', 0)");
    EXPECT_EQ(*props->GetKeyValue<String>("NavCam - Target Agent", false), "Guy");
    EXPECT_EQ(*props->GetKeyValue<Vector3>("NavCam - Home Position", false), Vector3(1, 2, 3));
    EXPECT_TRUE(*props->GetKeyValue<d_bool>("NavCam - Reset on Activate", false));

    // Without a navigation camera: settled, and settling says so.
    EXPECT_EQ(Run("return CameraGetSettled('Plain'), CameraGetSettled('Nobody')"), (Results{"true", "true"}));
    Run("CameraSettle('Plain', false, 1)");
    EXPECT_EQ(Errors("(CameraSettle)Agent \"Plain\" is not a navigation camera."), 1u);
}

TEST_F(LuaCameraTest, TheNavigationChoreIsWrittenAsTheAnimationKey) {
    Chore pan;
    pan.mName = "pan.chore";
    pan.AddAgent("Plain", {});
    // The handle makes the local chore findable by name. It is declared after pan and so goes away
    // before it.
    const Handle<Chore> handle(&pan, String("pan.chore"), 0);
    PropertySet *props = Agent::FindAgent("Plain")->GetProps().GetObject();
    Run("CameraSetNavChore('Plain', 'pan.chore') CameraSetNavChore('Nobody', 'pan.chore')");
    const AnimOrChore *value = props->GetKeyValue<AnimOrChore>("NavCam - Animation", false);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->mhChore.GetObjectName(), "pan.chore");
    EXPECT_TRUE(value->mhAnim.IsEmpty());
    Run("CameraSetNavChore('Plain', nil)");
    // Fetched again after the call, since the earlier pointer may not refer to the value now
    // stored.
    value = props->GetKeyValue<AnimOrChore>("NavCam - Animation", false);
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->IsEmpty()) << "no chore clears the key's value";
    // The agent's set must not be left referring to pan, which ends with this test.
    props->SetKeyValue("NavCam - Animation", AnimOrChore());
}

TEST_F(LuaCameraTest, RegisterStepsAreBoundedAndResetLeavesThePoses) {
    const struct {
        const char *steps;
        // The distance starts at 1 after a reset. Three steps of 0.5 would make 2.5 but stop at
        // 1.8, three of -0.5 would make -0.5 but stop at 0.6, and the last pair cancels out.
        float distance;
    } cases[] = {{"0.5,0.5,0.5", 1.8f}, {"-0.5,-0.5,-0.5", 0.6f}, {"0.51,-0.51", 1.0f}};
    Camera *camera = Component<Camera>("Cam");
    ASSERT_NE(camera, nullptr);
    for (const auto &c : cases) {
        Run((std::string("KyvResetReg() for _, a in ipairs({") + c.steps + "}) do KyvUpdateRegCameraDist(a) end").c_str());
        // The register camera's goal is that far along (0, 0.447, 0.894); from there it does not move.
        Run("AgentCreate('kyv_register', 'room.scene_Plain.prop', {x = 0, y = 0, z = 0})");
        Scene::UpdateAll();
        // Cam is put exactly on the expected goal, so an update that leaves it there proves the
        // distance; any other goal would pull it away.
        Agent::FindAgent("Cam")->GetNode()->SetLocalPosition(Vector3(0, 0.4472136f, 0.8944272f) * c.distance);
        Run("KyvUpdateRegCamera('Cam', 'anything')");
        const Vector3 at = Agent::FindAgent("Cam")->GetNode()->mLocalTransform.mTrans;
        EXPECT_NEAR(at.z, 0.8944272f * c.distance, 1e-5f) << c.steps;
    }
    gFrameTime = 1.0f;
    Run("KyvUpdateRegCameraRot(100)");
    Run("KyvSetCamera1Pos(1, 2, 3) KyvResetReg() KyvCaptureCamera1('Nobody')");
    // Capturing from an agent that does not exist prints no pose.
    EXPECT_EQ(CountLines("Pos1-----------------------------------------"), 0u);
    Agent::FindAgent("Cam")->GetNode()->SetLocalPosition(Vector3(1.5f, 2, 3));
    Agent::FindAgent("Cam")->GetNode()->SetLocalRotation(Quaternion());
    Run("KyvCaptureCamera2('Cam')");
    const std::vector<std::string> lines = Lines();
    // A capture prints a heading, the position and the rotation. They are counted from the end, as
    // other lines may come before them.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "Pos2-----------------------------------------");
    EXPECT_EQ(lines[lines.size() - 1], "0,0,0,1");
}

TEST_F(LuaCameraTest, ThePathCameraCentresTheTarget) {
    EXPECT_EQ(Global("KyvGetCameraTValue()"), "0");
    Run("KyvSetCamera1Pos(0, 0, 0) KyvSetCamera2Pos(10, 0, 0) KyvSetCamera1Rot(0, 0, 0, 1) "
        "KyvSetCamera2Rot(0, 0, 0, 1)");
    // The target is at x = 5, ahead of the middle of a path from x = 0 to x = 10, so it is centred
    // at a path value of 0.5.
    Agent::FindAgent("Plain")->GetNode()->SetLocalPosition(Vector3(5, 0, 10));
    Run("KyvUpdateEnvCamera('Cam', 'Plain')");
    EXPECT_NEAR(Number(Global("KyvGetCameraTValue()")), 0.5f, 1e-5f);
    // The path's point for 0.5 is x = 5, but the camera is at 0.5 after this call: a single update
    // does not take it all the way.
    EXPECT_NEAR(Agent::FindAgent("Cam")->GetNode()->mLocalTransform.mTrans.x, 0.5f, 1e-4f);
    // Equal poses: every sample is as good, the first wins.
    Run("KyvSetCamera2Pos(0, 0, 0) KyvUpdateEnvCamera('Cam', 'Plain')");
    EXPECT_EQ(Global("KyvGetCameraTValue()"), "0");
}

TEST_F(LuaCameraTest, TheStoryFlagIsServedInPlaceOnTheRuntimeSet) {
    PropertySet prefs;
    // Both files are written before the game logic starts, and logic.prop is then named as the set
    // its runtime properties inherit from.
    ASSERT_TRUE(WriteFile("prefs.prop", prefs));
    PropertySet designated;
    designated.SetKeyValue("Orla Venn Desk Warrant", String("Open"));
    ASSERT_TRUE(WriteFile("logic.prop", designated));
    InitGameLogic();
    SetGameLogicProps(Handle<PropertySet>(String("logic.prop")));
    Run("KyvHackDeskUnlocked()");
    PropertySet *runtime = GetGameLogicProps().GetObject();
    ASSERT_NE(runtime, nullptr);
    // The inherited key became the runtime set's own, and only it says "Served".
    EXPECT_EQ(*runtime->GetKeyValue<String>("Orla Venn Desk Warrant", false), "Served");
    // The designated set still says "Open", so the helper's change did not reach the resource that
    // other users of logic.prop would see.
    EXPECT_EQ(*Handle<PropertySet>(String("logic.prop")).GetObject()->GetKeyValue<String>("Orla Venn Desk Warrant",
                                                                                            false),
              "Open");
    // The game logic's set is global and would otherwise carry over into later tests.
    ShutdownGameLogic();
}

} // namespace
