#include <string>
#include <vector>

#include "scene/Camera.h"
#include "render/RenderObjectInterface.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

class CameraLayerTest : public SceneTest {
protected:
    // An active scene whose agents A, B and L each carry a nameless camera.
    CameraLayerTest() {
        mScene.mName = "cams.scene";
        for (const char *name : {"A", "B", "L", "NoCamera"})
            mScene.AddAgentInfo(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
        mScene.Initialize();
        for (const char *name : {"A", "B", "L"})
            mCameras.push_back(Agent::FindAgent(name)->GetNode()->AddObjData(new Camera, String()));
    }
    ~CameraLayerTest() override { mScene.Shutdown(); }

    Camera *CameraOf(const char *name) { return Agent::FindAgent(name)->GetNode()->GetObjData<Camera>(String(), false); }
    CameraLayer *Layer(const char *name) {
        for (CameraLayer *layer = mScene.GetCameraLayers().mpHead; layer; layer = layer->mpNext)
            if (layer->mName == name)
                return layer;
        return nullptr;
    }

    Scene mScene;
    std::vector<Camera *> mCameras;
};

TEST_F(CameraLayerTest, ActiveCameraValuesChooseALayerAndAnAgent) {
    CameraLayer *own = Layer("cams.scene");
    ASSERT_NE(own, nullptr);
    CameraLayer *chore = mScene.AddCameraLayer("L");
    struct Step {
        const char *value;
        Camera *ownTop;
        Camera *layerTop;
    };
    const Step steps[] = {
        {"B", CameraOf("B"), nullptr},        // a bare agent name: the scene's own layer
        {"L:A", CameraOf("B"), CameraOf("A")}, // layer and agent
        {"", CameraOf("B"), CameraOf("A")},    // the empty value changes nothing
        {"L:", CameraOf("B"), nullptr},        // a layer and no agent empties the layer
        {"L", CameraOf("B"), CameraOf("L")},   // a bare name that names a layer chooses the layer
        {"Nobody:A", CameraOf("A"), CameraOf("L")}, // no such layer: the scene's own
        {"NoCamera", nullptr, CameraOf("L")},  // an agent without camera empties the own layer
    };
    for (const Step &step : steps) {
        mScene.OnActiveCameraChanged(step.value);
        EXPECT_EQ(own->GetTopCamera(), step.ownTop) << step.value;
        EXPECT_EQ(chore->GetTopCamera(), step.layerTop) << step.value;
    }
    // The newest layer with a camera wins; when it goes, the older one is seen through again.
    EXPECT_EQ(mScene.GetActiveCamera(), CameraOf("L"));
    mScene.RemoveCameraLayer("L");
    EXPECT_EQ(mScene.GetActiveCamera(), nullptr);
    mScene.OnActiveCameraChanged("A");
    EXPECT_EQ(mScene.GetActiveCamera(), CameraOf("A"));
    EXPECT_EQ(Agent::FindAgent("B")->GetViewCamera(), CameraOf("A"));
}

TEST_F(CameraLayerTest, PushAndPopOnTheScenesOwnLayer) {
    Camera *a = CameraOf("A");
    Camera *b = CameraOf("B");
    CameraLayer *own = Layer("cams.scene");
    mScene.PushCamera(a);
    mScene.PushCamera(a);
    EXPECT_EQ(own->mCameras.size(), 1u);
    mScene.PushCamera(b);
    mScene.PushCamera(a);
    EXPECT_EQ(own->mCameras.size(), 3u);
    mScene.PopCamera(a);
    EXPECT_EQ(own->mCameras.size(), 1u);
    EXPECT_EQ(mScene.GetActiveCamera(), b);
    mScene.ActivateCamera(a);
    EXPECT_EQ(own->mCameras.size(), 1u);
    EXPECT_EQ(mScene.GetActiveCamera(), a);
}

TEST_F(CameraLayerTest, ADestroyedCameraLeavesTheStack) {
    CameraLayer *own = Layer("cams.scene");
    mScene.PushCamera(CameraOf("A"));
    mScene.PushCamera(CameraOf("B"));
    Agent::FindAgent("B")->GetNode()->DeleteAllObjData();
    EXPECT_EQ(mScene.GetActiveCamera(), CameraOf("A"));
    EXPECT_EQ(own->mCameras.size(), 1u);
}

TEST_F(CameraLayerTest, AnInactiveSceneIgnoresCameras) {
    Scene idle;
    idle.PushCamera(CameraOf("A"));
    idle.OnActiveCameraChanged("A");
    EXPECT_EQ(idle.GetActiveCamera(), nullptr);
}

// Render objects that record the order they are drawn in.
struct Drawn : RenderObjectInterface {
    Drawn(Scene *scene, const char *name, int32_t layer, std::vector<std::string> &log)
        : RenderObjectInterface(scene), mName(name), mLog(log) {
        SetRenderLayer(layer);
    }
    void Render(int32_t pass) override { mLog.push_back(mName + std::to_string(pass)); }
    std::string mName;
    std::vector<std::string> &mLog;
};

TEST_F(CameraLayerTest, TheRenderListDrawsByPriorityInTwoPassesAndSkipsHiddenAgents) {
    std::vector<std::string> log;
    Drawn late(&mScene, "late", 5, log), first(&mScene, "first", 0, log), second(&mScene, "second", 0, log),
        hidden(&mScene, "hidden", 1, log);
    hidden.Init(Agent::FindAgent("A"));
    hidden.mpAgent->Hide(true);
    mScene.Render();
    EXPECT_EQ(log, (std::vector<std::string>{"first0", "second0", "late0", "first1", "second1", "late1"}));
    log.clear();
    mScene.SetHidden(true);
    mScene.Render();
    EXPECT_TRUE(log.empty());
}

} // namespace
