#pragma once
// A room opened as an active scene for the screen-space, path and camera functions: a camera "Cam"
// at the origin looking along +z through a 640 x 480 game window, a selectable walker "Guy" 5
// units ahead, a selectable "Box" beside it, a "Plain" agent with no components, and a floor of
// walk boxes one unit below. The window's cursor and whether it is the active window are the
// test's to set.
#include <cmath>
#include <string>

#include "chore/PlaybackController.h"
#include "scene/GameWindowHooks.h"
#include "scene/Mover.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "scene/WalkBoxes.h"
#include "script/FrameTime.h"
#include "script/Periodic.h"
#include "tests/scene/ComponentTestSupport.h"

class LuaWorldViewTest : public ComponentTest {
protected:
    using Results = std::vector<std::string>;

    void SetUp() override {
        ASSERT_TRUE(OpenRoom({{"Cam", {"module_camera.prop"}, Vector3(0, 0, 0)},
                            {"Guy", {"module_selectable.prop", "module_path_to.prop"}, Vector3(0, 0, 5)},
                            {"Box", {"module_selectable.prop"}, Vector3(0.9f, 0, 5)},
                            {"Plain", {}, Vector3(3, 0, 5)}}));
        mScene = Scene::FindActiveScene("room.scene");
        ASSERT_NE(mScene, nullptr);
        mFloor.AddTri(Vector3(-2, -1, 0), Vector3(-2, -1, 10), Vector3(2, -1, 0), false);
        mFloor.AddTri(Vector3(2, -1, 10), Vector3(2, -1, 0), Vector3(-2, -1, 10), false);
        mScene->SetWalkBoxes(Handle<WalkBoxes>(&mFloor, String("floor.wbox"), 0));
        Run("CameraActivate('Cam')");
        PlaybackController::Init();
        GameWindowHooks &window = GameWindowHooks::Get();
        window.clientSize = &ClientSize;
        window.cursorClientPos = &Cursor;
        window.pickAgentAt = &Pick;
        sActive = true;
        sCursorX = 320;
        sCursorY = 240;
    }
    void TearDown() override {
        GameWindowHooks::Get() = GameWindowHooks();
        PlaybackController::KillAll();
        PlaybackController::Shutdown();
        gFrameTime = 0.0f;
    }

    static bool Cursor(int32_t &x, int32_t &y) {
        x = sCursorX;
        y = sCursorY;
        return sWindow;
    }
    static Agent *Pick(int32_t x, int32_t y, int32_t mask) {
        if (!sWindow || !sActive)
            return nullptr;
        Ptr<Selectable> selectable = Selectable::PickAtScreenPos(x, y, (mask & 1) != 0);
        return selectable ? selectable->mpAgent.get() : nullptr;
    }

    // One frame in the engine's order: controllers, movers, the Periodic objects, then the scripts.
    static void Frame(float dt) {
        gFrameTime = dt;
        PlaybackController::UpdateAll(dt);
        Mover::UpdateAll(dt);
        Periodic::UpdateAll();
        ScriptManager::Update(dt);
    }
    static Vector3 WorldPos(const char *agent) {
        return Agent::FindAgent(agent)->GetNode()->GetWorldTransform().mTrans;
    }
    size_t Errors(const std::string &text) const {
        size_t count = 0;
        for (const std::string &line : Lines("ScriptError"))
            count += line.find(text) != std::string::npos;
        return count;
    }
    // x, y and z of a Vector3 result, or "nil".
    static std::vector<std::string> XYZ(const std::string &call) {
        return Run(("local p = " + call + " if not p then return 'nil' end return p.x, p.y, p.z").c_str());
    }
    static float Number(const std::string &text) { return std::stof(text); }

    static inline bool sActive = true;
    static inline int32_t sCursorX = 320;
    static inline int32_t sCursorY = 240;
    Scene *mScene = nullptr;
    WalkBoxes mFloor;
};
