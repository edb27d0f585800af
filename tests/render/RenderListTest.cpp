// Render objects in their scene's render list: layer order, re-sorting, the two passes and leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/RenderObjectInterface.h"
#include "scene/Scene.h"

namespace {

class Drawn : public RenderObjectInterface {
public:
    Drawn(Scene *scene, std::string name, int32_t layer, std::vector<std::string> &log)
        : RenderObjectInterface(scene), mName(std::move(name)), mLog(log) {
        if (layer != 0)
            SetRenderLayer(layer);
    }
    void Render(int32_t pass) override { mLog.push_back(mName + ":" + std::to_string(pass)); }

    std::string mName;
    std::vector<std::string> &mLog;
};

// The names in the order the scene draws its first pass.
std::vector<std::string> Order(Scene &scene, std::vector<std::string> &log) {
    log.clear();
    scene.Render();
    std::vector<std::string> names;
    for (const std::string &entry : log)
        if (entry.ends_with(":0"))
            names.push_back(entry.substr(0, entry.size() - 2));
    return names;
}

} // namespace

TEST(RenderList, ObjectsDrawByLayerInTwoPasses) {
    Scene scene;
    std::vector<std::string> log;
    Drawn a(&scene, "5a", 5, log), zero(&scene, "0", 0, log), b(&scene, "5b", 5, log), minus(&scene, "-1", -1, log);
    scene.Render();
    EXPECT_EQ(log, (std::vector<std::string>{"-1:0", "0:0", "5a:0", "5b:0", "-1:1", "0:1", "5a:1", "5b:1"}));

    // Setting the layer it has moves an object behind the others of that layer.
    a.SetRenderLayer(5);
    EXPECT_EQ(Order(scene, log), (std::vector<std::string>{"-1", "0", "5b", "5a"}));
    minus.SetRenderLayer(7);
    EXPECT_EQ(Order(scene, log), (std::vector<std::string>{"0", "5b", "5a", "-1"}));
    {
        Drawn gone(&scene, "gone", 5, log);
        EXPECT_EQ(Order(scene, log), (std::vector<std::string>{"0", "5b", "5a", "gone", "-1"}));
    }
    EXPECT_EQ(Order(scene, log), (std::vector<std::string>{"0", "5b", "5a", "-1"}));
}

TEST(RenderList, AnObjectWithoutASceneIsInNoList) {
    std::vector<std::string> log;
    Drawn loose(nullptr, "loose", 3, log);
    EXPECT_EQ(loose.mpScene, nullptr);
    EXPECT_EQ(loose.mRenderLayer, 3);
    EXPECT_EQ(loose.mpNext, nullptr);

    // An object that outlives its scene is left in no list.
    auto *scene = new Scene;
    Drawn survivor(scene, "survivor", 0, log);
    delete scene;
    EXPECT_EQ(survivor.mpScene, nullptr);
}
