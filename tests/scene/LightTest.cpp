#include <algorithm>
#include <string>
#include <vector>

#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class LightTest : public ComponentTest {
protected:
    LightTest() {
        mConsole.mLevel = 1;
        mScene.mName = "lit.scene";
        AddAgents(mScene, {{"Near", {"module_light.prop"}, Vector3(1, 0, 0)},
                           {"Far", {"module_light.prop"}, Vector3(3, 0, 0)},
                           {"Sun", {"module_light.prop"}, Vector3(0, 2, 0)},
                           {"Odd", {"module_light.prop"}, Vector3(0, 0.5f, 0)},
                           {"Dark", {}, Vector3()}});
        SetStartKey(mScene, "Sun", "Light Type", LightType(LightType::eDirectional));
        SetStartKey(mScene, "Odd", "Light Type", LightType(2));
        for (const char *name : {"Near", "Far", "Sun", "Odd"})
            SetStartKey(mScene, name, "Light Bump Light", d_bool(false));
        mScene.Initialize();
        mGroup = mScene.GetLightGroup("default", false);
    }
    ~LightTest() override { mScene.Shutdown(); }

    LightInstance *Light(const char *name) { return Component<LightInstance>(name); }

    struct Selection {
        LightInstance *first = nullptr, *second = nullptr, *directional = nullptr, *bump = nullptr;
    };
    Selection Select(const Vector3 &position) {
        Selection s;
        mGroup->SelectLights(position, s.first, s.second, s.directional, s.bump);
        return s;
    }

    Scene mScene;
    LightGroup *mGroup = nullptr;
};

TEST_F(LightTest, TheModuleGivesLightsWithItsDefaultsInTheDefaultGroup) {
    LightInstance *light = Light("Near");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Light("Dark"), nullptr);
    EXPECT_EQ(light->mColor.r, 1.0f);
    EXPECT_EQ(light->mMaxDistance, 2.0f);
    EXPECT_EQ(light->mLightType.mLightType, LightType::ePoint);
    EXPECT_EQ(light->mGroups, (Set<String>{String("default")}));
    ASSERT_NE(mGroup, nullptr);
    EXPECT_EQ(mGroup->mLights.size(), 4u);
    EXPECT_EQ(mScene.GetLightInstances().mCount, 4);
    SetKey("Near", "Light Dimmer", 0.25f);
    EXPECT_EQ(light->mDimmer, 0.25f);
}

TEST_F(LightTest, SelectionPicksTheNearestOfEachKindAndPutsTheBumpLightFirst) {
    Selection s = Select(Vector3());
    EXPECT_EQ(s.first, Light("Near"));
    EXPECT_EQ(s.second, Light("Far"));
    EXPECT_EQ(s.directional, Light("Sun"));
    EXPECT_EQ(s.bump, nullptr); // "Odd" (type 2) is nearest but never chosen

    // The second-nearest point light as bump light becomes the first; the nearest one stays.
    SetKey("Far", "Light Bump Light", d_bool(true));
    s = Select(Vector3());
    EXPECT_EQ(s.first, Light("Far"));
    EXPECT_EQ(s.second, Light("Near"));
    EXPECT_EQ(s.bump, Light("Far"));
    SetKey("Far", "Light Bump Light", d_bool(false));
    SetKey("Near", "Light Bump Light", d_bool(true));
    s = Select(Vector3());
    EXPECT_EQ(s.first, Light("Near"));
    EXPECT_EQ(s.second, Light("Far"));

    // A point bump light wins over a nearer directional bump light.
    SetKey("Sun", "Light Bump Light", d_bool(true));
    Place("Near", Vector3(50, 0, 0));
    s = Select(Vector3());
    EXPECT_EQ(s.bump, Light("Near"));
    SetKey("Near", "Light Bump Light", d_bool(false));
    EXPECT_EQ(Select(Vector3()).bump, Light("Sun"));
}

TEST_F(LightTest, EquidistantLightsKeepTheirOrderAndTheFarOnesAreLeftOut) {
    Place("Far", Vector3(-1, 0, 0)); // as far as "Near", added after it
    Selection s = Select(Vector3());
    EXPECT_EQ(s.first, Light("Near"));
    EXPECT_EQ(s.second, Light("Far"));

    // At 1,000,000 or farther no light is chosen, but a bump light still is.
    Place("Near", Vector3(1000000, 0, 0));
    Place("Far", Vector3(0, 0, 2000000));
    Place("Sun", Vector3(0, -1000000, 0));
    SetKey("Far", "Light Bump Light", d_bool(true));
    s = Select(Vector3());
    EXPECT_EQ(s.first, nullptr);
    EXPECT_EQ(s.second, nullptr);
    EXPECT_EQ(s.directional, nullptr);
    EXPECT_EQ(s.bump, Light("Far"));

    // Results keep what the caller put in them until a light replaces them.
    LightInstance *kept = Light("Odd");
    LightInstance *second = kept;
    LightInstance *first = kept;
    mGroup->GetNearestPointLights(Vector3(), first, second);
    EXPECT_EQ(first, kept);
    EXPECT_EQ(second, kept);

    // One point light in reach: it is first and there is no second.
    Place("Near", Vector3(0, 0, 1));
    s = Select(Vector3());
    EXPECT_EQ(s.first, Light("Near"));
    EXPECT_EQ(s.second, nullptr);
}

TEST_F(LightTest, RegroupingMovesTheLightBetweenGroupsAndSaysSo) {
    Set<String> both{String("default"), String("Other")};
    SetKey("Near", "Light Groups", both);
    LightGroup *other = mScene.GetLightGroup("Other", false);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->mLights.back().get(), Light("Near"));
    EXPECT_EQ(CountLines("RemoveLight:Near"), 1u);

    SetKey("Far", "Light Groups", Set<String>{String("Other")});
    SetKey("Near", "Light Groups", Set<String>{String("Other")});
    EXPECT_EQ(CountLines("RemoveLight:Near"), 3u);
    EXPECT_EQ(std::count(mGroup->mLights.begin(), mGroup->mLights.end(), Light("Near")), 0);
    // One entry, now behind "Far".
    ASSERT_EQ(other->mLights.size(), 2u);
    EXPECT_EQ(other->mLights.front().get(), Light("Far"));
    EXPECT_EQ(other->mLights.back().get(), Light("Near"));

    // Removing a light a group does not hold writes nothing; an empty set leaves every group.
    const size_t lines = Lines().size();
    mGroup->RemoveLight(Light("Near"));
    EXPECT_EQ(Lines().size(), lines);
    SetKey("Odd", "Light Groups", Set<String>());
    EXPECT_EQ(std::count(mGroup->mLights.begin(), mGroup->mLights.end(), Light("Odd")), 0);
    // The line is of level 1: a console at level 0 drops it.
    EXPECT_EQ(CountLines("RemoveLight:Odd"), 1u);
    mConsole.mLevel = 0;
    SetKey("Sun", "Light Groups", Set<String>());
    EXPECT_EQ(CountLines("RemoveLight:Sun"), 0u);
}

TEST_F(LightTest, ShutdownTakesLightsOutBeforeTheGroupsGo) {
    mScene.QueueAgentDestroy(Agent::FindAgent("Near"));
    mScene.DestroyQueuedAgents();
    EXPECT_EQ(mGroup->mLights.size(), 3u);
    EXPECT_EQ(mScene.GetLightInstances().mCount, 3);
    mScene.Shutdown();
    EXPECT_EQ(mScene.GetLightGroups().mCount, 0);
    EXPECT_EQ(mScene.GetLightInstances().mCount, 0);
    // A new scene starts with its "default" group.
    Scene fresh;
    ASSERT_NE(fresh.GetLightGroup("default", false), nullptr);
    EXPECT_EQ(fresh.GetLightGroups().mCount, 1);
    // The next initialization brings the lights of the records left, and their groups, back.
    mScene.Initialize();
    mGroup = mScene.GetLightGroup("default", false);
    ASSERT_NE(mGroup, nullptr);
    EXPECT_EQ(mGroup->mLights.size(), 3u);
}

} // namespace
