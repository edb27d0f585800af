// Screen space and picking, paths over walk boxes, and the walk boxes' script functions.
#include "scene/PathMover.h"
#include "tests/scriptapi/LuaWorldViewSupport.h"

namespace {

using LuaScreenAndPathTest = LuaWorldViewTest;

// x, y and z of a Vector3 result as numbers.
Vector3 VectorOf(const std::vector<std::string> &results) {
    if (results.size() != 3)
        return Vector3(-999, -999, -999);
    return Vector3(std::stof(results[0]), std::stof(results[1]), std::stof(results[2]));
}

TEST_F(LuaScreenAndPathTest, ScreenPositionsAndPixelScaleGoThroughTheViewCamera) {
    const Vector3 onAxis = VectorOf(XYZ("AgentGetScreenPos('Guy')"));
    EXPECT_NEAR(onAxis.x, 0.5f, 1e-6f);
    EXPECT_NEAR(onAxis.y, 0.5f, 1e-6f);
    EXPECT_NEAR(onAxis.z, 5.0f, 1e-6f);
    EXPECT_EQ(VectorOf(XYZ("AgentGetSelectionScreenPos('Guy')")).x, onAxis.x);
    // +x of the camera is toward the left edge of the screen.
    EXPECT_LT(VectorOf(XYZ("AgentGetScreenPos('Plain')")).x, 0.5f);
    EXPECT_NEAR(Number(Global("AgentGetPixelScale('Guy')")), std::tan(0.5f * 60.0f * 0.017453292f) * 5.0f * 0.2f,
                1e-6f);

    // The world position under the centre, at a depth or on the near plane (0.01 ahead).
    EXPECT_NEAR(VectorOf(XYZ("AgentGetWorldPosFromScreenPos('Guy', {x = 0.5, y = 0.5}, 5)")).z, 5.0f, 1e-5f);
    for (const char *call : {"AgentGetWorldPosFromScreenPos('Guy', {x = 0.5, y = 0.5})",
                             "AgentGetWorldPosFromScreenPos('Guy', {x = 0.5, y = 0.5}, nil)",
                             "AgentGetWorldPosFromScreenPos('Guy', {x = 0.5, y = 0.5}, -3, 'ignored')"})
        EXPECT_NEAR(VectorOf(XYZ(call)).z, 0.01f, 1e-6f) << call;

    // No agent: nil or 1; no window: the origin.
    EXPECT_EQ(XYZ("AgentGetScreenPos('Nobody')"), Results{"nil"});
    EXPECT_EQ(Global("AgentGetPixelScale('Nobody')"), "1");
    sWindow = false;
    EXPECT_EQ(VectorOf(XYZ("AgentGetScreenPos('Guy')")), Vector3(0, 0, 0));
    EXPECT_EQ(VectorOf(XYZ("AgentGetWorldPosFromScreenPos('Guy', {x = 0.5, y = 0.5}, 5)")), Vector3(0, 0, 0));
    EXPECT_EQ(Run("return AgentAtScreenPos({x = 0.5, y = 0.5}), AgentAtCursorPos()"), (Results{"nil", "nil"}));
}

TEST_F(LuaScreenAndPathTest, PickingNeedsTheActiveWindowAndCollisionNeedsTwoBoxes) {
    EXPECT_EQ(Run("return AgentGetName(AgentAtScreenPos({x = 0.5, y = 0.5})), AgentGetName(AgentAtCursorPos())"),
              (Results{"Guy", "Guy"}));
    EXPECT_EQ(Run("return AgentAtScreenPos({x = 0.05, y = 0.05})"), Results{"nil"});
    sActive = false;
    EXPECT_EQ(Run("return AgentAtScreenPos({x = 0.5, y = 0.5}), AgentAtCursorPos()"), (Results{"nil", "nil"}));
    Run("AgentAtCursorPos(1)");
    EXPECT_EQ(Errors("(AgentAtCursorPos)Expected 0 arguments, but received 1 arguments"), 1u);

    EXPECT_EQ(Run("return AgentCollide('Guy', 'Box'), AgentCollide('Guy', 'Guy'), AgentCollide('Guy', 'Plain'), "
                  "AgentCollide('Guy', 'Nobody')"),
              (Results{"true", "true", "false", "false"}));
}

TEST_F(LuaScreenAndPathTest, TheCursorPlacesAnAgentHeldToTheClientArea) {
    sCursorX = -40;
    sCursorY = -10;
    Run("AgentSetWorldPosFromCursorPos('Guy')");
    Camera *camera = mScene->GetActiveCamera();
    ASSERT_NE(camera, nullptr);
    const Vector3 expected = camera->ScreenToWorldPos(0, 0, 5.0f);
    const Vector3 placed = WorldPos("Guy");
    EXPECT_NEAR(placed.x, expected.x, 1e-4f);
    EXPECT_NEAR(placed.y, expected.y, 1e-4f);
    EXPECT_NEAR(placed.z, 5.0f, 1e-4f);
    EXPECT_GT(placed.x, 0.0f); // the left edge is on the camera's +x side
}

TEST_F(LuaScreenAndPathTest, AWaitingThreadWakesWhenTheMaximumLengthEndsThePath) {
    Run("PathAgentSetMaxPathLength('Guy', 2)");
    PropertySet::CallPendingCallbacks();
    Run("done = false ThreadStart(function() PathAgentToAndWait('Guy', {x = 0, y = -1, z = 10}) done = true end)");
    bool named = false;
    for (PlaybackController *c = PlaybackController::GetList().mpHead; c; c = c->mpNext)
        named |= c->mName == "Guy - Path mover controller";
    EXPECT_TRUE(named);
    EXPECT_EQ(Global("PathAgentIsPathing('Guy')"), "false"); // the controller plays from the next update on
    int frames = 0;
    while (Global("done") != "true" && frames < 200) {
        Frame(0.05f);
        ++frames;
    }
    EXPECT_EQ(Global("done"), "true");
    EXPECT_NEAR(WorldPos("Guy").z, 7.0f, 1e-3f);
    EXPECT_EQ(Global("PathAgentIsPathing('Guy')"), "false");

    // Outside a script thread (a file run straight through Lua) the wait functions return at once.
    lua_State *L = ScriptManager::GetLuaState();
    ASSERT_EQ(luaL_dostring(L, "PathAgentToAndWait('Guy', {x = 0, y = -1, z = 9}) PathAgentWait('Guy') back = 1"), 0);
    EXPECT_EQ(Global("back"), "1");
    // Without walk boxes no path starts.
    mScene->SetWalkBoxes(Handle<WalkBoxes>());
    EXPECT_EQ(Run("return PathAgentTo('Guy', {x = 0, y = 0, z = 9}), PathAgentIsPathing('Nobody')"),
              (Results{"nil", "false"}));
}

TEST_F(LuaScreenAndPathTest, AStoppedPathEndsWhereTheAgentIsAndTheSpeedScaleIsKept) {
    Run("PathAgentSetSpeedScale('Guy', 2.5) PathAgentSetSpeedScale('Nobody', 9)");
    PathMover *mover = Agent::FindAgent("Guy")->GetNode()->GetObjData<PathMover>(String(), false);
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mScale, 2.5f);
    Run("PathAgentTo('Guy', {x = 0, y = -1, z = 10})");
    Frame(0.05f);
    Frame(0.05f);
    ASSERT_EQ(Global("PathAgentIsPathing('Guy')"), "true");
    const Vector3 reached = WorldPos("Guy");
    Run("PathAgentStop('Guy') PathAgentStop('Nobody')");
    EXPECT_EQ(mover->mpPath.get(), nullptr);
    EXPECT_EQ(Global("PathAgentIsPathing('Guy')"), "false");
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.05f);
    EXPECT_EQ(WorldPos("Guy"), reached) << "nothing moves the agent on";
    EXPECT_EQ(mover->mScale, 2.5f);
}

TEST_F(LuaScreenAndPathTest, UsePositionAndLevelFacing) {
    // Guy has a path-to component with a zero use direction: the forward axis stands in.
    Agent::FindAgent("Guy")->GetProps()->SetKeyValue("Use Direction", Vector3(0, 0, 0));
    Agent::FindAgent("Guy")->GetProps()->SetKeyValue("Walk Radius", 2.0f);
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(VectorOf(XYZ("PathAgentGetUsePosition('Plain', 'Guy')")), Vector3(0, 0, 7));
    EXPECT_EQ(VectorOf(XYZ("PathAgentGetUsePosition('Plain', 'Box')")), Vector3(0.9f, 0, 5));
    EXPECT_EQ(VectorOf(XYZ("PathAgentGetUsePosition('Plain', 'Nobody')")), Vector3(0, 0, 0));

    // A target above and to the side turns the agent about its up axis only.
    Agent::FindAgent("Plain")->GetNode()->SetLocalPosition(Vector3(3, 4, 5));
    Run("PathAgentFaceAgent('Box', 'Plain')");
    const Vector3 forward = Vector3(0, 0, 1) * Agent::FindAgent("Box")->GetNode()->GetWorldTransform().mRot;
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
    Run("PathAgentFaceCamera('Box')");
    const Vector3 back = Vector3(0, 0, 1) * Agent::FindAgent("Box")->GetNode()->GetWorldTransform().mRot;
    EXPECT_LT(back.z, -0.9f);
    EXPECT_NEAR(back.y, 0.0f, 1e-5f);
}

TEST_F(LuaScreenAndPathTest, WalkBoxPointsAndTheClickPosition) {
    EXPECT_EQ(VectorOf(XYZ("WalkBoxesPosOnWalkBoxes({x = 1, y = 3, z = 4}, 0)")), Vector3(1, -1, 4));
    const Vector3 outside = VectorOf(XYZ("WalkBoxesPosOnWalkBoxes({x = 5, y = -1, z = 4}, 0.5)"));
    EXPECT_NEAR(outside.x, 1.5f, 1e-4f);
    // Below the centre of the window the cursor ray meets the floor ahead of the camera.
    sCursorY = 400;
    const Vector3 click = VectorOf(XYZ("WalkBoxesGetClickPos()"));
    EXPECT_NEAR(click.y, -1.0f, 1e-4f);
    EXPECT_GT(click.z, 0.0f);
    EXPECT_NEAR(click.x, 0.0f, 1e-4f);
    sWindow = false;
    EXPECT_EQ(XYZ("WalkBoxesGetClickPos()"), Results{"nil"});
}

} // namespace
