/*
 * Checks the camera component's view volume, its conversions between world and window, its pushing
 * onto the scene's layer and its copying. Each test gets a fresh scene with two camera agents and
 * one plain agent, and works mostly on the camera of "Cam", which sits at (1, 2, 3). The window
 * size comes from static values that the base fixture sets back to 640 x 480 for each test, so a
 * test may change them without restoring them. Key changes go through the agent's runtime set and
 * are delivered at once by the fixture's helper.
 */
#include <cmath>

#include "scene/CameraLayer.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class CameraTest : public ComponentTest {
protected:
    CameraTest() {
        // Named before the agents are added, because their class set files are named after the
        // scene, such as "view.scene_Cam.prop".
        mScene.mName = "view.scene";
        AddAgents(mScene, {{"Cam", {"module_camera.prop"}, Vector3(1, 2, 3)},
                           {"Pushed", {"module_camera.prop"}, Vector3()},
                           {"Plain", {}, Vector3()}});
        // Belongs between adding the agents and Initialize: the camera reads the key while it is
        // being set up.
        SetStartKey(mScene, "Pushed", "Camera Push", d_bool(true));
        mScene.Initialize();
        mCamera = Component<Camera>("Cam");
    }
    // Runs before the base fixture's destructor, so the cameras go while the client size source is
    // still in place.
    ~CameraTest() override { mScene.Shutdown(); }

    static void ExpectNear(const Vector3 &actual, const Vector3 &expected, const char *what) {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
    }

    Scene mScene;
    // Owned by the node of "Cam"; valid until the scene shuts down.
    Camera *mCamera = nullptr;
};

TEST_F(CameraTest, TheModuleGivesCamerasWithItsDefaultsAndSidePlanes) {
    ASSERT_NE(mCamera, nullptr);
    EXPECT_EQ(Component<Camera>("Plain"), nullptr);
    EXPECT_EQ(mCamera->mpAgent.get(), Agent::FindAgent("Cam"));
    EXPECT_FLOAT_EQ(mCamera->mHFOV, 60.0f);
    EXPECT_FLOAT_EQ(mCamera->mNearClip, 0.01f);
    EXPECT_FLOAT_EQ(mCamera->mFarClip, 200.0f);
    // 640 x 480 at 60 degrees: vFOV = 45 degrees.
    const Plane expected[] = {{-0.8660254f, 0, 0.5f, 0},
                              {0.8660254f, 0, 0.5f, 0},
                              {0, -0.9238795f, 0.3826834f, 0},
                              {0, 0.9238795f, 0.3826834f, 0}};
    // The normals point inward and are (cos, sin) of half the angle: 30 degrees gives 0.866 and
    // 0.5, 22.5 degrees gives 0.924 and 0.383. The vertical angle is the horizontal one scaled by
    // the sides, 60 x 480 / 640 = 45. The planes pass through the eye, hence d = 0.
    for (int i = 0; i < Camera::kPlaneCount; ++i) {
        EXPECT_NEAR(mCamera->mFrustumPlanes[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(mCamera->mFrustumPlanes[i].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(mCamera->mFrustumPlanes[i].z, expected[i].z, 1e-5f) << i;
        EXPECT_EQ(mCamera->mFrustumPlanes[i].d, 0.0f) << i;
    }
    // The clip distances leave the planes alone; points on them are inside.
    SetKey("Cam", "Clip Plane - Near", 1.0f);
    SetKey("Cam", "Clip Plane - Far", 10.0f);
    EXPECT_NEAR(mCamera->mFrustumPlanes[0].x, expected[0].x, 1e-5f);
    // The points are in camera space: the camera stands at (1, 2, 3), yet (0, 0, 1) counts as one
    // unit straight ahead.
    EXPECT_TRUE(mCamera->IsInViewVolume(Vector3(0, 0, 1)));
    EXPECT_TRUE(mCamera->IsInViewVolume(Vector3(0, 0, 10)));
    EXPECT_FALSE(mCamera->IsInViewVolume(Vector3(0, 0, 0.99f)));
    EXPECT_FALSE(mCamera->IsInViewVolume(Vector3(0, 0, 10.01f)));
    EXPECT_FALSE(mCamera->IsInViewVolume(Vector3(5, 0, 5))); // past the +x side (tan 30 x 5 = 2.9)
    // Against the first plane this gives -0.866 x 2.8 + 0.5 x 5 = 0.075, just inside; x = 5 gives
    // -1.83.
    EXPECT_TRUE(mCamera->IsInViewVolume(Vector3(2.8f, 0, 5)));
    EXPECT_FALSE(mCamera->IsInViewVolume(Vector3(0, -2.2f, 5))); // past the -y side (tan 22.5 x 5 = 2.07)
}

TEST_F(CameraTest, WorldAndScreenConvertBothWays) {
    Node *node = Agent::FindAgent("Cam")->GetNode();
    Quaternion turn;
    turn.SetEuler(0.0f, 0.7f, 0.0f);
    node->SetLocalRotation(turn);
    const Vector3 eye(1, 2, 3);
    const Vector3 ahead = Vector3(0, 0, 1) * turn;

    Vector3 screen = mCamera->WorldToScreen(eye);
    // A point at the eye has no depth to divide by, so z comes back as this fixed small negative
    // value, which is why the comparison is exact.
    EXPECT_EQ(screen.z, -1e-6f);
    screen = mCamera->WorldToScreen(eye + ahead * 5.0f);
    ExpectNear(screen, Vector3(0.5f, 0.5f, 5.0f), "straight ahead");
    // +x of camera space is the window's left, +y its top.
    screen = mCamera->WorldToScreen(eye + (Vector3(1, 1, 4) * turn));
    EXPECT_LT(screen.x, 0.5f);
    EXPECT_LT(screen.y, 0.5f);

    ExpectNear(mCamera->ScreenToWorldDirection(320, 240), ahead, "centre pixel");
    // A pixel turned into a world point and back lands on the same window fraction.
    const Vector3 world = mCamera->ScreenToWorldPos(100, 400, 8.0f);
    screen = mCamera->WorldToScreen(world);
    EXPECT_NEAR(screen.x, 100.0f / 640.0f, 1e-4f);
    EXPECT_NEAR(screen.y, 400.0f / 480.0f, 1e-4f);
    // The third argument of ScreenToWorldPos is not the resulting depth itself: the depth is the
    // camera-space z of the world point (0, 0, 8), which depends on where the camera stands and
    // how it is turned.
    EXPECT_NEAR(screen.z, mCamera->WorldToCamera(Vector3(0, 0, 8.0f)).z, 1e-4f);
    const Vector3 direction = mCamera->ScreenToWorldDirection(100, 400);
    EXPECT_NEAR(Length(direction), 1.0f, 1e-5f);
    const Vector3 toWorld = world - eye;
    ExpectNear(direction, toWorld / Length(toWorld), "the ray through the pixel");
}

TEST_F(CameraTest, NoWindowOrAnEmptyClientAreaGivesNoNaN) {
    struct Case {
        bool window;
        int32_t width, height;
        Vector3 screenToWorld;
    };
    // Without a window the result is the zero vector; with a window that has no area it is the
    // forward axis. WorldToScreen and GetDepthForPixelSize give zero in all four cases.
    const Case cases[] = {{false, 640, 480, Vector3()},
                          {true, 0, 480, Vector3(0, 0, 1)},
                          {true, 640, 0, Vector3(0, 0, 1)},
                          {true, 0, 0, Vector3(0, 0, 1)}};
    const Plane before = mCamera->mFrustumPlanes[0];
    for (const Case &c : cases) {
        sWindow = c.window;
        sWidth = c.width;
        sHeight = c.height;
        EXPECT_EQ(mCamera->ScreenToWorldDirection(10, 10), c.screenToWorld);
        EXPECT_EQ(mCamera->ScreenToWorldPos(10, 10, 5.0f), c.screenToWorld);
        EXPECT_EQ(mCamera->WorldToScreen(Vector3(1, 2, 10)), Vector3());
        EXPECT_EQ(mCamera->GetDepthForPixelSize(10), 0.0f);
        // The angle is stored; the planes keep what they were.
        mCamera->SetFOV(90.0f);
        EXPECT_EQ(mCamera->mHFOV, 90.0f);
        // Recomputed planes would show up here: at 90 degrees the x would be -0.707 instead of
        // -0.866.
        EXPECT_EQ(mCamera->mFrustumPlanes[0].x, before.x);
    }
    // A field of view of 0 has no focal length either.
    sWindow = true;
    sWidth = 640;
    sHeight = 480;
    // The tangent of half the angle is 0, and a focal length would need a division by it.
    mCamera->SetFOV(0.0f);
    const Vector3 screen = mCamera->WorldToScreen(Vector3(1, 2, 10));
    EXPECT_FALSE(std::isnan(screen.x) || std::isnan(screen.y));
    EXPECT_EQ(mCamera->ScreenToWorldDirection(10, 10), Vector3(0, 0, 1));
}

TEST_F(CameraTest, PushKeyPushesOnceAndPopsAndADestroyedCameraLeavesTheLayer) {
    Camera *pushed = Component<Camera>("Pushed");
    CameraLayer *own = mScene.GetCameraLayers().mpTail;
    // "Camera Push" true from the start pushed the camera while it was set up.
    EXPECT_TRUE(pushed->mbPushed);
    EXPECT_EQ(mScene.GetActiveCamera(), pushed);
    SetKey("Cam", "Camera Push", d_bool(true));
    // The camera is already pushed, so this second request adds nothing: the layer holds "Pushed"
    // and "Cam", two entries and not three.
    mCamera->SetPush(true);
    EXPECT_EQ(own->mCameras.size(), 2u);
    EXPECT_EQ(mScene.GetActiveCamera(), mCamera);
    SetKey("Cam", "Camera Push", d_bool(false));
    EXPECT_EQ(own->mCameras.size(), 1u);
    EXPECT_EQ(mScene.GetActiveCamera(), pushed);
    // Destroying the pushed camera's agent pops it.
    mScene.QueueAgentDestroy(Agent::FindAgent("Pushed"));
    // Queuing alone destroys nothing; the agent and its camera go here. The local pointer to that
    // camera is dead afterwards, so the checks look only at the layer and the scene.
    mScene.DestroyQueuedAgents();
    EXPECT_EQ(own->mCameras.size(), 0u);
    EXPECT_EQ(mScene.GetActiveCamera(), nullptr);
}

TEST_F(CameraTest, ACopyHasAWeakIdOfItsOwn) {
    Camera copy(*mCamera);
    EXPECT_NE(copy.GetWeakPointerID(), 0u);
    EXPECT_NE(copy.GetWeakPointerID(), mCamera->GetWeakPointerID());
    EXPECT_EQ(copy.mHFOV, mCamera->mHFOV);
    // The agent is shared with the original; only the weak id is the copy's own.
    EXPECT_EQ(copy.mpAgent.get(), mCamera->mpAgent.get());
    EXPECT_EQ(copy.mFrustumPlanes[2].y, mCamera->mFrustumPlanes[2].y);
    // Cleared while the copy still lives, so its destructor runs without an agent.
    copy.mpAgent = nullptr; // it registered no callbacks of its own
}

} // namespace
