// The render switches: drawing on and off, the present delay and the lighting mode keys.
#include "meta/d_bool.h"
#include "render/RenderDevice.h"
#include "tests/render/RecordingDevice.h"
#include "tests/script/GameLogicTestSupport.h"

namespace {

// Drives the render switches from Lua and reads their effect in RenderDevice's static members, in
// the device calls recorded by mD3D, and in the keys of the preferences set. The statics outlive a
// test, so SetUp puts them in a known state and TearDown resets the device pointer, the delay and
// the enabled flag.
class LuaRenderTest : public GameLogicTest {
protected:
    void SetUp() override {
        GameLogicTest::SetUp();
        RenderDevice::mpDevice = &mD3D.Device();
        RenderDevice::mbDeviceValid = true;
        RenderDevice::mbRecreateDevice = false;
        RenderDevice::mbRenderEnabled = true;
        RenderDevice::mRenderDelay = 0;
    }
    void TearDown() override {
        // The pointer leads into mD3D, a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        RenderDevice::mpDevice = nullptr;
        RenderDevice::mRenderDelay = 0;
        RenderDevice::mbRenderEnabled = true;
        GameLogicTest::TearDown();
    }
    // The device presents among n calls of the render device's Present.
    size_t PresentsOf(int32_t n) {
        // Drops the calls recorded earlier, so that only presents from this loop are counted.
        mD3D.Device().Forget();
        for (int32_t i = 0; i < n; ++i)
            RenderDevice::Present();
        return mD3D.Device().Matching("Present").size();
    }

    RenderTest::RecordingDirect3D mD3D;
};

TEST_F(LuaRenderTest, TheDelayCountsWholeFramesAndSaturates) {
    // The fraction is cut off, not rounded: 2.9 adds 2.
    Run("RenderDelay(2.9)");
    EXPECT_EQ(RenderDevice::mRenderDelay, 2);
    EXPECT_EQ(PresentsOf(3), 1u) << "two presents skipped, the third shown";

    // Calls add to the counter, which the three presents above brought down to 0: 0 + 3 - 1 = 2.
    Run("RenderDelay(3) RenderDelay(-1)");
    EXPECT_EQ(RenderDevice::mRenderDelay, 2);
    // Neither call changes the count: a string that is no number adds nothing, and -0.9 is cut to
    // 0.
    Run("RenderDelay('x') RenderDelay(-0.9)");
    EXPECT_EQ(RenderDevice::mRenderDelay, 2);

    // While drawing is off the counter stands still.
    Run("RenderEnable(false)");
    EXPECT_EQ(PresentsOf(5), 0u);
    EXPECT_EQ(RenderDevice::mRenderDelay, 2);

    // A delay beyond what the counter holds stops at its top instead of wrapping to a negative count.
    Run("RenderDelay(1e30) RenderDelay(5)");
    EXPECT_EQ(RenderDevice::mRenderDelay, INT32_MAX);
    // The lower end holds in the same way, at INT32_MIN instead of wrapping to a positive count.
    Run("RenderDelay(-1e30) RenderDelay(-1e30)");
    EXPECT_EQ(RenderDevice::mRenderDelay, INT32_MIN);

    Take("ScriptError");
    // The argument has no default; leaving it out is an error that names the function.
    Run("RenderDelay()");
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(RenderDelay)Expected 1 arguments, but received 0 arguments"), std::string::npos);
}

TEST_F(LuaRenderTest, EnablingFollowsLuaTruth) {
    // In Lua only nil and false are false, so 0 and the string 'no' both switch drawing on.
    const struct {
        const char *argument;
        bool enabled;
    } cases[] = {{"nil", false}, {"0", true}, {"false", false}, {"'no'", true}};
    for (const auto &c : cases) {
        // Starts from the opposite state, so a call that did nothing would fail the check.
        RenderDevice::mbRenderEnabled = !c.enabled;
        Run((std::string("RenderEnable(") + c.argument + ")").c_str());
        EXPECT_EQ(RenderDevice::mbRenderEnabled, c.enabled) << c.argument;
    }
}

TEST_F(LuaRenderTest, LightmapsSwitchBetweenTheBaseTextureAndItsLightmappedForm) {
    PropertySet prefs;
    // This key starts as true, so finding it false after the first call shows that the call
    // cleared it.
    prefs.SetKeyValue("Lightmaps only", d_bool(true));
    ASSERT_TRUE(Stream("prefs.prop", prefs, MetaStream::eMode_Write));
    Handle<PropertySet> hPrefs{String("prefs.prop")};
    ASSERT_NE(hPrefs.GetObject(), nullptr);
    // The result is dereferenced directly, so the key must exist. "Base Texture only" is not in
    // the file written above; it is there to read only once RenderLightmaps has run.
    const auto key = [&](const char *name) { return bool(*hPrefs->GetKeyValue<d_bool>(name, false)); };

    Run("RenderLightmaps(false)");
    EXPECT_TRUE(key("Base Texture only"));
    EXPECT_FALSE(key("Lightmaps only"));
    // The lightmapped form is the state with both keys false; turning lightmaps on does not set
    // "Lightmaps only".
    Run("RenderLightmaps(true)");
    EXPECT_FALSE(key("Base Texture only"));
    EXPECT_FALSE(key("Lightmaps only"));
}

} // namespace
