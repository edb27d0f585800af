/*
 * Checks which agent a pick at one fixed screen point returns, across scenes of differing
 * priority, visibility and camera state. The tests open scenes whose camera sits at the origin, so
 * boxes placed along the z axis lie on the pick ray and the one with the nearest front face should
 * win. Agents are then moved, hidden or given new keys by name, and the pick is repeated. Scenes
 * stay in a list owned by the fixture, which shuts down whatever is left when a test ends.
 */
#include <memory>
#include <string>
#include <vector>

#include "scene/Selectable.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

const std::vector<std::string> kSelectable = {"module_selectable.prop"};

class SelectableTest : public ComponentTest {
protected:
    // Shutdown runs while the scenes still exist, before the member vector frees them. Tests that
    // shut scenes down themselves must also clear mScenes, or this would do it a second time.
    ~SelectableTest() override {
        for (std::unique_ptr<Scene> &scene : mScenes)
            scene->Shutdown();
    }

    // An active scene of that render priority seen through its camera agent "<name>Cam" at the
    // origin, looking along +z, with selectable agents of unit boxes at the given positions.
    Scene &MakeScene(const char *name, int32_t priority, const std::vector<AgentSpec> &agents) {
        // Each scene lives on the heap, so the returned reference stays valid when a later call
        // makes the vector grow.
        mScenes.push_back(std::make_unique<Scene>());
        Scene &scene = *mScenes.back();
        scene.mName = name;
        const std::string camera = std::string(name) + "Cam";
        AddAgents(scene, {{camera, {"module_camera.prop"}, Vector3()}});
        AddAgents(scene, agents);
        SetStartKey(scene, camera.c_str(), "Camera Push", d_bool(true));
        scene.SetRenderPriority(priority);
        scene.Initialize();
        return scene;
    }
    static AgentSpec Box(const char *name, const Vector3 &position) { return {name, kSelectable, position}; }

    // A pick that hits nothing comes back as "none", so no test agent may bear that name.
    static std::string Picked(bool gameSelectableOnly = true) {
        Selectable *picked = Selectable::PickAtScreenPos(320, 240, gameSelectableOnly);
        return picked ? picked->mpAgent->GetName().c_str() : "none";
    }

    std::vector<std::unique_ptr<Scene>> mScenes;
};

TEST_F(SelectableTest, TheModuleGivesBoxesFromItsKeys) {
    MakeScene("a.scene", 0, {Box("A", Vector3(0, 0, 5)), {"Plain", {}, Vector3()}});
    Selectable *box = Component<Selectable>("A");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Component<Selectable>("Plain"), nullptr);
    EXPECT_EQ(box->mBoundingBox.mMin, Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(box->mBoundingBox.mMax, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(box->mbGameSelectable);
    EXPECT_EQ(box->mSelectionColor.b, 0.0f);
    // Only the maximum changes: the box now spans z 4.5 to 8 in the world and the ray still enters
    // it.
    SetKey("A", "Extents Max", Vector3(1, 2, 3));
    EXPECT_EQ(box->mBoundingBox.mMax, Vector3(1, 2, 3));
    EXPECT_EQ(Picked(), "A");
}

TEST_F(SelectableTest, AnAgentKeptOutOfPickingIsPassedOverForTheOneBehindIt) {
    MakeScene("a.scene", 0, {Box("Near", Vector3(0, 0, 5)), Box("Far", Vector3(0, 0, 9))});
    EXPECT_EQ(Picked(), "Near");
    Agent::FindAgent("Near")->mbPickExcluded = true;
    EXPECT_EQ(Picked(), "Far");
    Agent::FindAgent("Far")->mbPickExcluded = true;
    EXPECT_EQ(Picked(), "none");
}

TEST_F(SelectableTest, AHigherSceneWinsOverANearerHitInEitherOrder) {
    // Both creation orders are tried, so the result cannot rest on which scene came first. Far's
    // front face is at 19.5 and Near's at 4.5, yet priority 5 beats 0.
    for (bool lowFirst : {true, false}) {
        if (lowFirst) {
            MakeScene("low.scene", 0, {Box("Near", Vector3(0, 0, 5))});
            MakeScene("high.scene", 5, {Box("Far", Vector3(0, 0, 20))});
        } else {
            MakeScene("high.scene", 5, {Box("Far", Vector3(0, 0, 20))});
            MakeScene("low.scene", 0, {Box("Near", Vector3(0, 0, 5))});
        }
        EXPECT_EQ(Picked(), "Far") << lowFirst;
        for (std::unique_ptr<Scene> &scene : mScenes)
            scene->Shutdown();
        // The second pass reuses the same agent names, so the first pass's scenes must be gone by
        // then.
        mScenes.clear();
    }
}

TEST_F(SelectableTest, AMissInAHigherSceneLeavesTheNearestHitBelowIt) {
    // The high scene's miss does not let a farther hit of the lower scenes replace the nearer one;
    // scenes below -1 are pickable too.
    for (int32_t low : {0, -5}) {
        MakeScene("low.scene", low, {Box("Near", Vector3(0, 0, 5))});
        // Aside is 50 units off the axis, so the ray misses it, and its scene is created between
        // the two that can be hit.
        MakeScene("high.scene", 3, {Box("Aside", Vector3(50, 0, 5))});
        MakeScene("later.scene", low, {Box("Farther", Vector3(0, 0, 9))});
        EXPECT_EQ(Picked(), "Near") << low;
        // Equal hits keep the selectable constructed first.
        Place("Farther", Vector3(0, 0, 5));
        EXPECT_EQ(Picked(), "Near") << low;
        // The front face is now at 3.5 against Near's 4.5, so distance decides again despite the
        // later construction.
        Place("Farther", Vector3(0, 0, 4));
        EXPECT_EQ(Picked(), "Farther") << low;
        for (std::unique_ptr<Scene> &scene : mScenes)
            scene->Shutdown();
        mScenes.clear();
    }
}

TEST_F(SelectableTest, WhatIsNeverPicked) {
    // Along z, Around spans -0.3 to 0.7 and so holds the camera, Behind ends at -4.5, Beyond
    // starts at 10001.5 and Target starts at 4.5.
    Scene &scene = MakeScene("a.scene", 0,
                             {Box("Around", Vector3(0, 0, 0.2f)), Box("Behind", Vector3(0, 0, -5)),
                              Box("Beyond", Vector3(0, 0, 10002)), Box("Target", Vector3(0, 0, 5))});
    // A box around the camera, one behind it and one past the ray's end are never hit.
    EXPECT_EQ(Picked(), "Target");
    // A box holding the ray's end is hit at its very end, behind every other hit.
    Place("Beyond", Vector3(0, 0, 10000));
    EXPECT_EQ(Picked(), "Target");
    // With Target hidden, the pick falling to Beyond proves that the far box really is hit and was
    // merely outranked before.
    Agent::FindAgent("Target")->Hide(true);
    EXPECT_EQ(Picked(), "Beyond");
    Agent::FindAgent("Target")->Hide(false);

    SetKey("Target", "Game Selectable", d_bool(false));
    EXPECT_EQ(Picked(true), "Beyond");
    EXPECT_EQ(Picked(false), "Target");

    scene.SetHidden(true);
    EXPECT_EQ(Picked(false), "none");
    // The scene is shown again first, so that the last miss can come from the lack of a camera
    // alone.
    scene.SetHidden(false);
    scene.PopCamera(scene.GetActiveCamera());
    EXPECT_EQ(Picked(false), "none");
}

TEST_F(SelectableTest, TheCameraAgentsOwnBoxIsNeverPicked) {
    mScenes.push_back(std::make_unique<Scene>());
    Scene &scene = *mScenes.back();
    scene.mName = "self.scene";
    AddAgents(scene, {{"Eye", {"module_camera.prop", "module_selectable.prop"}, Vector3()},
                      Box("Target", Vector3(0, 0, 5))});
    SetStartKey(scene, "Eye", "Camera Push", d_bool(true));
    // The default box would surround the camera and be missed anyway. Moved to z 1 to 2, it stands
    // in front of Target's face at 4.5 and would win if the camera's own agent were not left out.
    SetStartKey(scene, "Eye", "Extents Min", Vector3(-1, -1, 1));
    SetStartKey(scene, "Eye", "Extents Max", Vector3(1, 1, 2));
    scene.Initialize();
    EXPECT_EQ(Picked(), "Target");
    // Turned round, the node-space box is tested with the ray in its own space.
    Quaternion turn;
    turn.SetEuler(0.0f, 3.14159265f, 0.0f);
    Agent::FindAgent("Target")->GetNode()->SetLocalRotation(turn);
    // The box now reaches 4 units along the node's own +z, which the half turn points at the
    // camera: in the world it spans z 1 to 5.
    SetKey("Target", "Extents Min", Vector3(-0.5f, -0.5f, 0.0f));
    SetKey("Target", "Extents Max", Vector3(0.5f, 0.5f, 4.0f));
    EXPECT_EQ(Picked(), "Target");
    // From here the turned box spans z -5 to -1, wholly behind the camera.
    Place("Target", Vector3(0, 0, -1));
    EXPECT_EQ(Picked(), "none");
}

} // namespace
