// The splash sequence on a recording device: the intro movie groups around the numbered splash
// images, each image drawn over the whole window and held for 2.5 s of a test clock.
#include <gtest/gtest.h>

#include <cstring>

#include "Shared/Elements/MovieHooks.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "render/D3DPixelShader.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/render/RecordingDevice.h"

using Calls = std::vector<std::string>;

namespace {

// Also records the user-pointer draws with their vertices.
class SplashDevice : public RenderTest::RecordingDevice {
public:
    Windows::HRESULT DrawPrimitiveUP(Windows::D3DPRIMITIVETYPE type, Windows::UINT primitiveCount, const void *vertices,
                                     Windows::UINT stride) override {
        Record("DrawPrimitiveUP " + Text(type) + " " + Text(primitiveCount) + " " + Text(stride));
        // Copies a fixed 144 bytes, six vertices of 24 bytes, so a draw must supply two whole
        // triangles. A later draw overwrites an earlier one.
        std::memcpy(lastQuad, vertices, sizeof(lastQuad));
        return 0;
    }
    // One row per vertex: x, y, z, the packed colour as raw bits, u, v.
    float lastQuad[6][6] = {};
};

// The hooks are lambdas without captures, so they reach the device and the clock through these
// globals.
SplashDevice *gSplashDevice = nullptr;
// Milliseconds. Only the wait hook moves it on, so the tests check the holding times without
// really waiting.
uint32_t gClock = 0;

class SplashSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The caches are registered before a test adds its splash textures to the manager.
        caches.RegisterCaches(manager);
        // The frame's switches as at the start of a run.
        RenderDevice::mbRecreateDevice = false;
        RenderDevice::mbDeviceValid = true;
        RenderDevice::mbRenderEnabled = true;
        RenderDevice::mRenderDelay = 0;
        RenderDevice::mRenderStates.clear();
        for (auto &stage : RenderDevice::mTextureStageStates)
            stage.clear();
        gSplashDevice = &device;
        gClock = 0;
        RenderDevice::mpDevice = &device;
        // The device's own drawing sets the stages of the pixel shader "Default".
        RenderDevice::mpDefaultPixelShader = nullptr;
        // Needs the device installed above. The calls it makes are forgotten right after, so that
        // a test's record begins with the splash sequence itself.
        D3DPixelShader::CreateAll();
        device.Forget();
        RenderDevice::mpSplashWait = [](uint32_t milliseconds) {
            // The time is recorded before the clock moves, so the first image waits "at 0" and the
            // second "at 2500".
            gSplashDevice->Record("wait " + std::to_string(milliseconds) + " at " + std::to_string(gClock));
            gClock += milliseconds;
        };
        // The flag tells the two movie groups apart: true for the one before the images, false for
        // the one after them.
        Tovik::MovieHooks::Set(nullptr,
                               [](bool first) { gSplashDevice->Record(first ? "intro 1-4" : "intro 5-8"); });
    }
    // Hooks, shaders, caches and pointers are all static. They are reset while the fixture's
    // device still exists, so that nothing points to a destroyed device, window or texture in the
    // next test.
    void TearDown() override {
        Tovik::MovieHooks::Clear();
        D3DPixelShader::DeleteAll();
        RenderDevice::mpDefaultPixelShader = nullptr;
        RenderDevice::mpSplashWait = nullptr;
        RenderDevice::mpDevice = nullptr;
        RenderDevice::mhDeviceWindow = nullptr;
        RenderDevice::mRenderStates.clear();
        for (auto &stage : RenderDevice::mTextureStageStates)
            stage.clear();
        for (D3DTexture *&texture : RenderDevice::mTextures)
            texture = nullptr;
        gSplashDevice = nullptr;
    }
    // Puts an empty texture into the cache under the name the sequence will look for. The pointer
    // is returned for comparison; the test does not delete it.
    D3DTexture *Splash(const char *name) {
        auto *texture = new D3DTexture;
        manager.AddCachedObject(name, texture, MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription());
        return texture;
    }

    TestConsole console;
    ResourceCaches caches;
    ObjCacheMgr manager;
    SplashDevice device;
};

TEST_F(SplashSequenceTest, ImagesShowInOrderUntilTheFirstMissingNumberBetweenTheMovieGroups) {
    // A client area of 200 x 100 gives simple numbers in the projection, 2 / 200 and 2 / 100, and
    // differs in width and height so that swapped axes would show.
    BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(200, 100, "Splash");
    if (!window)
        GTEST_SKIP() << "no window";
    RenderDevice::mhDeviceWindow = window;
    D3DTexture *first = Splash("qvk_splash1.d3dtx");
    D3DTexture *second = Splash("qvk_splash2.d3dtx");
    Splash("qvk_splash4.d3dtx"); // after the gap: never shown
    // Not the usual value, so that the filter in the recorded calls can be seen to come from this
    // setting.
    RenderDevice::mMinFilter = 3;

    D3DTexture *shown[2] = {};
    static D3DTexture **sShown = shown;
    RenderDevice::mpSplashWait = [](uint32_t milliseconds) {
        gSplashDevice->Record("wait " + std::to_string(milliseconds) + " at " + std::to_string(gClock));
        // The index is taken before the clock moves: 0 / 2500 is 0 for the first image, 2500 /
        // 2500 is 1 for the second. The test textures have no device texture, so both are recorded
        // as "SetTexture 0 null" and the images can be told apart only here.
        sShown[gClock / 2500] = RenderDevice::mTextures[0];
        gClock += milliseconds;
    };
    RenderDevice::ShowSplashScreens();

    // 256, 2 and 3 are the world, view and projection transforms.
    const Calls image = {"BeginScene", "SetTransform 256", "SetTransform 2", "SetTransform 3"};
    // The default stages, set on the device every time: texture times diffuse colour, stage 1 off.
    const Calls stages = {"SetTextureStageState 0 1 4", "SetTextureStageState 0 2 2", "SetTextureStageState 0 3 0",
                          "SetTextureStageState 0 4 4", "SetTextureStageState 0 5 2", "SetTextureStageState 0 6 0",
                          "SetTextureStageState 1 1 1", "SetTextureStageState 1 4 1"};
    Calls expected = {"intro 1-4"};
    expected.insert(expected.end(), image.begin(), image.end());
    // Alpha blending, then clipping, no culling and no depth writes; states already at their
    // values reach the device no more.
    expected.insert(expected.end(), {"SetRenderState 27 1", "SetRenderState 171 1", "SetRenderState 19 5",
                                     "SetRenderState 20 6", "SetRenderState 136 1", "SetRenderState 22 1",
                                     "SetRenderState 23 4"});
    expected.insert(expected.end(), stages.begin(), stages.end());
    // Filters and addressing follow the default stages. Like the render states they are cached, so
    // they are missing from the second image's calls below. The vertex format 0x142 is position,
    // diffuse colour and one pair of texture coordinates: 12 + 4 + 8 = 24 bytes, the stride of the
    // draw.
    expected.insert(expected.end(),
                    {"SetTextureStageState 0 17 3", "SetTextureStageState 0 16 2", "SetTextureStageState 0 18 2",
                     "SetTextureStageState 0 13 3", "SetTextureStageState 0 14 3", "SetTexture 0 null",
                     "SetVertexShader 0x00000142", "DrawPrimitiveUP 4 2 24", "EndScene", "Present",
                     "wait 2500 at 0"});
    expected.insert(expected.end(), image.begin(), image.end());
    expected.insert(expected.end(), stages.begin(), stages.end());
    expected.insert(expected.end(), {"SetTexture 0 null", "SetVertexShader 0x00000142", "DrawPrimitiveUP 4 2 24",
                                     "EndScene", "Present", "wait 2500 at 2500", "intro 5-8"});
    EXPECT_EQ(device.calls, expected);
    EXPECT_EQ(gClock, 5000u);
    EXPECT_EQ(shown[0], first);
    EXPECT_EQ(shown[1], second);

    // The quad covers the client area, the image's top (v = 0) at the window's top; every vertex white.
    const float quad[6][6] = {{0, 0, 1, 0, 0, 1},     {0, 100, 1, 0, 0, 0}, {200, 100, 1, 0, 1, 0},
                              {200, 100, 1, 0, 1, 0}, {200, 0, 1, 0, 1, 1}, {0, 0, 1, 0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        uint32_t color = 0;
        // The colour is compared as bits. Read as a float, 0xFFFFFFFF is not a number and would
        // not even equal itself, which is why the loop below leaves out index 3.
        std::memcpy(&color, &device.lastQuad[i][3], 4);
        EXPECT_EQ(color, 0xFFFFFFFFu) << i;
        for (int j : {0, 1, 2, 4, 5})
            EXPECT_EQ(device.lastQuad[i][j], quad[i][j]) << i << "," << j;
    }
    // An orthographic projection of the client area, y upwards; the renderer's own matrices stay.
    EXPECT_FLOAT_EQ(device.transforms[D3DTS_PROJECTION].m[0][0], 0.01f);
    EXPECT_FLOAT_EQ(device.transforms[D3DTS_PROJECTION].m[1][1], 0.02f);
    // With the scale of 0.02 this takes y = 0 to -1 and y = 100 to 1, so the window's top edge has
    // the larger y.
    EXPECT_FLOAT_EQ(device.transforms[D3DTS_PROJECTION].m[3][1], -1.0f);
    EXPECT_EQ(device.transforms[D3DTS_VIEW].m[0][0], 1.0f);
    EXPECT_EQ(RenderDevice::mCurrentAlphaMode, 1);
    EXPECT_EQ(RenderDevice::mpCurrentVertexShader, nullptr);

    // The filter is a static setting that the fixture does not reset.
    RenderDevice::mMinFilter = 2;
    window->close();
    window->release();
}

TEST_F(SplashSequenceTest, WithoutTheFirstImageOnlyTheMoviesPlay) {
    // The search starts at number 1 and ends at the first gap, so an existing second image is not
    // reached.
    Splash("qvk_splash2.d3dtx");
    RenderDevice::ShowSplashScreens();
    EXPECT_EQ(device.calls, (Calls{"intro 1-4", "intro 5-8"}));
    EXPECT_EQ(gClock, 0u);
}

TEST_F(SplashSequenceTest, APendingPresentDelayHoldsBackTheImageButNotItsTime) {
    Splash("qvk_splash1.d3dtx");
    // A delay of 1 covers exactly one frame: the image is drawn but not presented, the counter
    // drops to 0, and the full 2500 ms still pass.
    RenderDevice::mRenderDelay = 1;
    RenderDevice::ShowSplashScreens();
    EXPECT_TRUE(device.Matching("Present").empty());
    EXPECT_EQ(device.Matching("DrawPrimitiveUP").size(), 1u);
    EXPECT_EQ(RenderDevice::mRenderDelay, 0);
    EXPECT_EQ(gClock, 2500u);
}

} // namespace
