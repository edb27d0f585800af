// The render device's exact calls on a recording Direct3D device: the state caches, the alpha
// modes, the frame with its present delay, and device creation from the capabilities.
#include <gtest/gtest.h>

#include <cmath>

#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "Shared/WindowsCompat/WinWindows.h"
#include "render/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/render/RecordingDevice.h"

using Calls = std::vector<std::string>;

namespace {

// Each test runs the static RenderDevice against recording objects, so the exact call strings it
// makes can be compared. SetUp installs only the recording Direct3D. A test then either goes
// through CreateDevice, which seeds the caches and picks options from the capabilities, or puts
// the recording device in directly with UseDevice. The RenderDevice state is shared by every test
// in the process, so the recording pointers must be taken out again and the chosen options put
// back at the end.
class RenderDeviceTest : public ::testing::Test {
protected:
    // Both pointers are cleared before Shutdown, so that it cannot reach through them to an object
    // that an earlier test owned.
    void SetUp() override {
        // The device's state as at a first start, whatever an earlier test left.
        RenderDevice::mpDevice = nullptr;
        RenderDevice::mpD3D = nullptr;
        RenderDevice::Shutdown();
        RenderDevice::mpD3D = &d3d;
    }
    void TearDown() override {
        // The recording objects belong to the test.
        RenderDevice::mpDevice = nullptr;
        RenderDevice::mpD3D = nullptr;
        // The rest of what the device left goes as at the engine's shutdown.
        RenderDevice::Shutdown();
        // What creation chose from the capabilities outlives the device: back to what the test found.
        RenderDevice::mBumpMapOp = foundBumpMapOp;
        RenderDevice::mBumpMapFormat = foundBumpMapFormat;
        RenderDevice::mMinFilter = foundMinFilter;
        RenderDevice::mMagFilter = foundMagFilter;
    }
    // Skips CreateDevice, so no cache is seeded and no creation call is logged. Forget empties the
    // log, and comparisons start from nothing.
    void UseDevice() {
        RenderDevice::mpDevice = &device;
        device.Forget();
    }
    // Compares whole lines, so the expected text must match to the last character.
    bool Logged(const std::string &line) const {
        for (const std::string &logged : console.Lines())
            if (logged == line)
                return true;
        return false;
    }

    // These initialisers run when the fixture is constructed, before SetUp and before any creation
    // can choose other values. TearDown writes them back.
    const int32_t foundBumpMapOp = RenderDevice::mBumpMapOp;
    const int32_t foundBumpMapFormat = RenderDevice::mBumpMapFormat;
    const int32_t foundMinFilter = RenderDevice::mMinFilter;
    const int32_t foundMagFilter = RenderDevice::mMagFilter;
    TestConsole console;
    RenderTest::RecordingDirect3D d3d;
    // Must stay declared after d3d, because members are initialised in declaration order and this
    // one calls into it. It is the same object that a successful CreateDevice stores in mpDevice.
    RenderTest::RecordingDevice &device = d3d.Device();
};

} // namespace

TEST_F(RenderDeviceTest, TheStateCachesCallTheDeviceOnlyForChangedValues) {
    UseDevice();
    RenderDevice::SetRenderState(10, 0); // never seeded nor set: counts as 0
    EXPECT_TRUE(device.calls.empty());
    RenderDevice::SetRenderState(10, 1);
    RenderDevice::SetRenderState(10, 1);
    EXPECT_EQ(device.calls, Calls{"SetRenderState 10 1"});

    device.Forget();
    // Three of these five calls stop at the cache: 0 equals the value an empty cache stands for,
    // the second 4 is a repeat and stage 4 is out of range. Stages 1 and 2 have separate entries,
    // so the same state and value is sent once for each.
    RenderDevice::SetTextureStageState(1, 1, 0);
    RenderDevice::SetTextureStageState(1, 1, 4);
    RenderDevice::SetTextureStageState(1, 1, 4);
    RenderDevice::SetTextureStageState(2, 1, 4);
    RenderDevice::SetTextureStageState(4, 1, 4); // no such stage
    EXPECT_EQ(device.calls, (Calls{"SetTextureStageState 1 1 4", "SetTextureStageState 2 1 4"}));

    // Creation seeds the render-state cache from the device and empties the stage caches.
    device.renderStates[27] = 1;
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    EXPECT_EQ(device.Matching("GetRenderState").size(), 68u);
    device.Forget();
    // State 27 was 1 on the device before creation, so setting 1 is silent. Stage 1 state 1 was
    // cached as 4 further up and is sent again only because creation emptied that cache.
    RenderDevice::SetRenderState(27, 1);
    RenderDevice::SetTextureStageState(1, 1, 4);
    EXPECT_EQ(device.calls, Calls{"SetTextureStageState 1 1 4"});
}

TEST_F(RenderDeviceTest, AlphaModesSetTheirStatesInOrder) {
    UseDevice();
    // With every state cached at another value, each mode's states all reach the device.
    const std::vector<Calls> expected = {
        {"SetRenderState 15 0", "SetRenderState 27 0"},
        {"SetRenderState 15 0", "SetRenderState 27 1", "SetRenderState 171 1", "SetRenderState 19 5",
         "SetRenderState 20 6"},
        {"SetRenderState 27 1", "SetRenderState 15 1", "SetRenderState 25 5", "SetRenderState 24 127"},
        {"SetRenderState 27 0", "SetRenderState 15 1", "SetRenderState 25 5", "SetRenderState 24 127"},
        {"SetRenderState 27 0", "SetRenderState 15 1", "SetRenderState 25 2", "SetRenderState 24 128"},
        {"SetRenderState 15 0", "SetRenderState 27 1", "SetRenderState 171 1", "SetRenderState 19 2",
         "SetRenderState 20 2"},
        {"SetRenderState 15 0", "SetRenderState 27 1", "SetRenderState 171 1", "SetRenderState 19 9",
         "SetRenderState 20 1"},
        {"SetRenderState 15 0", "SetRenderState 27 1", "SetRenderState 171 1", "SetRenderState 19 1",
         "SetRenderState 20 4"},
        {"SetRenderState 15 0", "SetRenderState 27 1", "SetRenderState 171 1", "SetRenderState 19 5",
         "SetRenderState 20 2"},
        {"SetRenderState 15 0", "SetRenderState 27 1", "SetRenderState 171 3", "SetRenderState 19 5",
         "SetRenderState 20 2"},
    };
    // The mode number is the index into the expected lists, and the order inside a list counts
    // too. The value 99 appears in no list, so no call is swallowed as a repeat. Without it mode 1
    // would lose its first call, since mode 0 already leaves state 15 at 0.
    for (int32_t mode = 0; mode < 10; ++mode) {
        SCOPED_TRACE(mode);
        for (int32_t state : {15, 27, 171, 19, 20, 25, 24})
            RenderDevice::mRenderStates[state] = 99;
        device.Forget();
        RenderDevice::SetAlphaMode(mode);
        EXPECT_EQ(device.calls, expected[mode]);
        EXPECT_EQ(RenderDevice::mCurrentAlphaMode, mode);
    }

    // Mode 2 after mode 5 blends with ONE/ONE and alpha-tests GREATER 127.
    RenderDevice::SetAlphaMode(5);
    device.Forget();
    // Mode 5 left state 27 at 1, so mode 2's own setting of it is dropped and three of its four
    // calls remain.
    RenderDevice::SetAlphaMode(2);
    EXPECT_EQ(device.calls, (Calls{"SetRenderState 15 1", "SetRenderState 25 5", "SetRenderState 24 127"}));
    // Mode 2 does not touch states 171, 19 and 20, so they still hold the 1, 2 and 2 of mode 5.
    // What mode 2 looks like therefore depends on the mode before it.
    for (auto [state, value] : {std::pair{27u, 1u}, {15u, 1u}, {25u, 5u}, {24u, 127u}, {171u, 1u}, {19u, 2u}, {20u, 2u}})
        EXPECT_EQ(device.renderStates[state], value) << "state " << state;

    device.Forget();
    // A number outside the ten modes changes no state but is still stored as the current mode.
    RenderDevice::SetAlphaMode(12);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(RenderDevice::mCurrentAlphaMode, 12);
}

TEST_F(RenderDeviceTest, TheFrameClearsAndPresentsAfterTheDelay) {
    UseDevice();
    // The alpha of 0.5 does not reach the device: the clear colour arrives as 0x00FF0000.
    RenderDevice::mClearColor = Color(1.0f, 0.0f, 0.0f, 0.5f);
    // Starts at a value other than 0, so that the 0 below proves the frame resets the count.
    RenderDevice::mStatDrawCalls = 5;
    RenderDevice::BeginScene();
    RenderDevice::Clear();
    RenderDevice::ClearZBuffer();
    RenderDevice::EndScene();
    EXPECT_EQ(RenderDevice::mStatDrawCalls, 0);
    EXPECT_EQ(device.calls, (Calls{"BeginScene", "Clear 0 3 0x00FF0000 1 0", "Clear 0 2 0x00FF0000 1 0", "EndScene"}));

    device.Forget();
    // A delay of 3 swallows exactly three Present calls, and the fourth reaches the device. The
    // parity moves only with a frame that is really presented, so it is still 0 after the
    // swallowed ones.
    RenderDevice::mRenderDelay = 3;
    for (int32_t frame = 0; frame < 3; ++frame)
        RenderDevice::Present();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(RenderDevice::mFrameParity, 0);
    RenderDevice::Present();
    EXPECT_EQ(device.calls, Calls{"Present"});
    EXPECT_EQ(RenderDevice::mFrameParity, 1);

    // With rendering switched off nothing is cleared or presented, and the delay waits.
    device.Forget();
    RenderDevice::mbRenderEnabled = false;
    RenderDevice::mRenderDelay = 1;
    RenderDevice::Clear();
    RenderDevice::Present();
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(RenderDevice::mRenderDelay, 1);
    RenderDevice::mbRenderEnabled = true;

    // A lost device stops presenting until it can be reset.
    RenderDevice::mRenderDelay = 0;
    device.presentResult = static_cast<Windows::HRESULT>(0x88760868u);
    // A failed present marks the device invalid and leaves the parity at the 1 of the last good
    // frame.
    RenderDevice::Present();
    EXPECT_FALSE(RenderDevice::mbDeviceValid);
    EXPECT_EQ(RenderDevice::mFrameParity, 1);
    device.Forget();
    // While the device is invalid, Present only asks for its cooperative level. It neither
    // presents nor resets until the answer is the one set below.
    RenderDevice::Present();
    EXPECT_EQ(device.calls, Calls{"TestCooperativeLevel"});
    device.cooperativeLevel = static_cast<Windows::HRESULT>(0x88760869u);
    device.Forget();
    RenderDevice::Present();
    EXPECT_TRUE(RenderDevice::mbDeviceValid);
    EXPECT_EQ(device.Matching("Reset").size(), 1u);
}

TEST_F(RenderDeviceTest, ADeviceWithoutShadersIsCreatedForSoftwareProcessing) {
    // The low word of each value holds the shader version, here 0.0, which counts as no support.
    d3d.deviceCaps.VertexShaderVersion = 0xFFFE0000u;
    d3d.deviceCaps.PixelShaderVersion = 0xFFFF0000u;
    device.renderStates[137] = 1; // lighting on until the creation's last step
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    EXPECT_EQ(RenderDevice::mpDevice, &device);
    EXPECT_TRUE(Logged("Display adapter does not support pixel shaders. Using fixed pipeline."));
    EXPECT_TRUE(Logged("Display adapter does not support vertex shaders. Using software processing."));
    EXPECT_TRUE(Logged("Selected: test driver, test card"));
    // Which adapter was taken only helps to follow a run: a clean run does not show it.
    for (const std::string &line : console.LinesAboveDebug())
        EXPECT_EQ(line.rfind("Selected: ", 0), std::string::npos) << line;
    EXPECT_EQ(d3d.Matching("CreateDevice"), Calls{"CreateDevice 0 0x00000020"});
    EXPECT_TRUE(RenderDevice::mbSoftwareVertexProcessing);
    EXPECT_FALSE(RenderDevice::mbPixelShaders);
    // The first and the last device call of the creation are fixed. The last one shows up only
    // because state 137 was preset to 1: the cache is seeded from the device, and a seeded 0 would
    // have swallowed it.
    EXPECT_EQ(device.calls.front(), "SetRenderState 153 1");
    EXPECT_EQ(device.calls.back(), "SetRenderState 137 0");
    // The present parameters: 800 x 600 in the display's format, full screen at once.
    const D3DPRESENT_PARAMETERS &p = d3d.createParameters;
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 600u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 1u);
    EXPECT_EQ(p.SwapEffect, 1u);
    EXPECT_EQ(p.Windowed, 0);
    EXPECT_EQ(p.EnableAutoDepthStencil, 1);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.FullScreen_PresentationInterval, 0x80000000u);
    // The built-in quad's buffers are asked for.
    EXPECT_EQ(device.Matching("CreateVertexBuffer"),
              (Calls{"CreateVertexBuffer 48 0x00000018 0 1", "CreateVertexBuffer 32 0x00000018 0 1"}));

    // A second creation resets the device it has.
    d3d.Forget();
    device.Forget();
    RenderDevice::mbWindowed = true;
    // mpDevice is still set from the first creation, and that makes CreateDevice take the reset
    // path with freshly built parameters.
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    EXPECT_TRUE(d3d.Matching("CreateDevice").empty());
    EXPECT_EQ(device.Matching("Reset").size(), 1u);
    EXPECT_EQ(device.lastParameters.Windowed, 1);
    // The presentation interval applies to full screen only, so a windowed device gets 0 here
    // instead of 0x80000000.
    EXPECT_EQ(device.lastParameters.FullScreen_PresentationInterval, 0u);
}

TEST_F(RenderDeviceTest, CapabilitiesChooseProcessingBumpMapsAndFilters) {
    // One row pairs what the adapter offers with what creation must choose from it: the behaviour
    // flag, the bump operation with its format, and the two filters.
    struct Case {
        const char *what;
        Windows::DWORD vertexShaders, textureOps, filters;
        std::vector<D3DFORMAT> formats;
        Windows::DWORD behaviour;
        int32_t bumpOp, bumpFormat, minFilter, magFilter;
    };
    // The rows separate the choices. Filter bit 0x400 alone raises the minifying filter from 2 to
    // 3, and 0x4000000 alone does so for the magnifying one. Operation 23 needs bit 0x400000 and
    // prefers format 62 to 61. In the third row 62 is supported but that bit is missing, so the
    // choice falls to 22 with format 60. The last row has both operation bits but no format, which
    // leaves 3 and 22, and its shader version 1.0 is too low for 0x80.
    const Case cases[] = {
        {"vertex shaders, luminance bumps, anisotropy", 0xFFFE0101u, 0x400000, 0x4000400, {62, 61, 60}, 0x80, 23, 62, 3,
         3},
        {"the second luminance format", 0xFFFE0101u, 0x400000, 0x400, {61, 60}, 0x80, 23, 61, 3, 2},
        {"plain bumps", 0xFFFE0101u, 0x200000, 0, {62, 60}, 0x80, 22, 60, 2, 2},
        {"no bumps", 0xFFFE0100u, 0x600000, 0x4000000, {}, 0x20, 3, 22, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second row would reset the device of the first, and no CreateDevice
        // call would be logged.
        RenderDevice::mpDevice = nullptr;
        d3d.Forget();
        // The capabilities, like the formats below, are wiped so that nothing from the row before
        // can decide this one.
        d3d.deviceCaps = {};
        d3d.deviceCaps.VertexShaderVersion = c.vertexShaders;
        d3d.deviceCaps.TextureOpCaps = c.textureOps;
        d3d.deviceCaps.TextureFilterCaps = c.filters;
        d3d.supportedFormats.clear();
        for (D3DFORMAT format : c.formats)
            d3d.supportedFormats[format] = true;
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        EXPECT_EQ(d3d.Matching("CreateDevice"), Calls{"CreateDevice 0 " + RenderTest::CallLog::Hex(c.behaviour)});
        EXPECT_EQ(RenderDevice::mBumpMapOp, c.bumpOp);
        EXPECT_EQ(RenderDevice::mBumpMapFormat, c.bumpFormat);
        EXPECT_EQ(RenderDevice::mMinFilter, c.minFilter);
        EXPECT_EQ(RenderDevice::mMagFilter, c.magFilter);
    }
}

TEST_F(RenderDeviceTest, CapabilitiesOfAFailedQueryCountAsNone) {
    // A record full of ones would claim every capability, so the choices below can only come out
    // this low if the query's result is heeded.
    d3d.capsResult = -2020; // and the query leaves its record filled with ones
    // Even with a supported luminance format the bump operation stays at 3, because its capability
    // bit counts as missing.
    d3d.supportedFormats[62] = true;
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    for (const std::string &line : console.Lines())
        EXPECT_EQ(line.rfind("Selected: ", 0), std::string::npos) << line;
    EXPECT_EQ(d3d.Matching("CreateDevice"), Calls{"CreateDevice 0 0x00000020"});
    EXPECT_EQ(RenderDevice::mBumpMapOp, 3);
    EXPECT_EQ(RenderDevice::mMinFilter, 2);
    EXPECT_EQ(d3d.Matching("CheckDeviceMultiSampleType"), Calls{});
}

TEST_F(RenderDeviceTest, CreationFailures) {
    // Without a display mode there is no back buffer format to ask for, so creation gives up
    // before it calls Direct3D's CreateDevice.
    d3d.displayModeResult = -2020;
    EXPECT_FALSE(RenderDevice::CreateDevice(nullptr));
    EXPECT_TRUE(d3d.Matching("CreateDevice").empty());

    d3d.displayModeResult = 0;
    // Now the call is made and fails itself: the device pointer stays null and the failure is
    // logged.
    d3d.createResult = -2020;
    EXPECT_FALSE(RenderDevice::CreateDevice(nullptr));
    EXPECT_EQ(RenderDevice::mpDevice, nullptr);
    EXPECT_TRUE(Logged("Failed to create D3D device!"));
}

TEST_F(RenderDeviceTest, WindowModeAndAntiAliasingRequestOneRecreation) {
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    EXPECT_FALSE(RenderDevice::mbWindowed);
    // An odd number of toggles ends on windowed. Each one changes the stored mode at once, but the
    // device is left alone and only a single request flag is raised.
    RenderDevice::ToggleWindowed();
    RenderDevice::ToggleWindowed();
    RenderDevice::ToggleWindowed();
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    RenderDevice::OnWindowedChanged(true); // the value just stored: nothing
    device.Forget();
    // Present serves the request: three toggles cost one reset, which uses the last mode, and the
    // flag is cleared.
    RenderDevice::Present();
    EXPECT_EQ(device.Matching("Reset").size(), 1u);
    EXPECT_EQ(device.lastParameters.Windowed, 1);
    EXPECT_FALSE(RenderDevice::mbRecreateDevice);

    RenderDevice::OnAntiAliasingChanged(true);
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    RenderDevice::OnAntiAliasingChanged(false); // the old value does not cancel the request
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
}

TEST_F(RenderDeviceTest, DrawingCallsPassThroughAndCount) {
    UseDevice();
    RenderDevice::SetVertexShaderHandle(0x142);
    // The vector and the separate fourth value fill one constant register, hence the count of 1 in
    // the expected call.
    RenderDevice::SetVertexShaderConstant(4, Vector3(1, 2, 3), 4);
    EXPECT_EQ(std::vector<float>(device.lastConstant, device.lastConstant + 4), (std::vector<float>{1, 2, 3, 4}));
    RenderDevice::SetStreamSource(0, nullptr);
    D3DVertexBuffer buffer;
    // Three vertices of 8 bytes make the 24 bytes in the expected list. The buffer is created on
    // the same recording device, so its creation is logged between the stream calls.
    buffer.Create(3, 8, D3DVertexBuffer::eType_TexCoord);
    // The recording device hands out no real buffer, so null is bound, but the stride of 8 still
    // comes from the wrapper.
    RenderDevice::SetStreamSource(1, &buffer);
    RenderDevice::SetIndices(nullptr);
    RenderDevice::DrawIndexedPrimitive(4, 0, 6, 0, 2);
    // The vertex count of 4 is used for the statistics only and is not passed to the device.
    // Together with the indexed draw this gives 6 + 4 = 10 vertices and 2 + 2 = 4 primitives.
    RenderDevice::DrawPrimitive(5, 0, 4, 2);
    EXPECT_EQ(RenderDevice::mStatDrawCalls, 2);
    EXPECT_EQ(RenderDevice::mStatPrimitives, 4);
    EXPECT_EQ(RenderDevice::mStatVertices, 10);
    const Calls expected = {"SetVertexShader 0x00000142", "SetVertexShaderConstant 4 1", "SetStreamSource 0 null 0",
                            "CreateVertexBuffer 24 0x00000008 0 1", "SetStreamSource 1 null 8", "SetIndices null 0",
                            "DrawIndexedPrimitive 4 0 6 0 2", "DrawPrimitive 5 0 2"};
    EXPECT_EQ(device.calls, expected);

    device.Forget();
    RenderDevice::SetWorldTransform(Vector3(1, 2, 3), Quaternion(), 2.0f);
    EXPECT_EQ(device.calls, Calls{"SetTransform 256"});
    // With no rotation the scale of 2 stands on the diagonal, while the translation in the fourth
    // row is not scaled: z stays 3.
    EXPECT_EQ(RenderDevice::mWorld.m[0][0], 2.0f);
    EXPECT_EQ(RenderDevice::mWorld.m[3][2], 3.0f);
}

TEST_F(RenderDeviceTest, ColoursPackAsTheDeviceTakesThem) {
    // Channels are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and so 0x7F, 0.25
    // gives 63.75 and so 0x3F.
    EXPECT_EQ(RenderDevice::ColorToD3DColor(Color(1.0f, 0.5f, 0.25f, 1.0f)), 0xFFFF7F3Fu);
    // Nothing is clamped: 2.0 gives 510 = 0x1FE, which keeps 0xFE, and -1.0 gives -255, whose low
    // byte is 0x01.
    EXPECT_EQ(RenderDevice::ColorToD3DColor(Color(2.0f, -1.0f, 0.0f, 0.0f)), 0x00FE0100u) << "masked to 8 bits";
    EXPECT_EQ(RenderDevice::ColorToD3DColor(Color(1e30f, 0.0f, 0.0f, 0.0f)), 0u);
}

TEST_F(RenderDeviceTest, TheCameraSetsViewAndProjectionAndAnEmptyClientAreaKeepsTheProjection) {
    UseDevice();
    Ptr<Agent> agent = Agent::Create("Cam", nullptr);
    agent->GetNode()->SetLocalPosition(Vector3(1, 2, 3));
    Camera camera;
    camera.mpAgent = agent;
    camera.mHFOV = 90.0f;
    RenderDevice::SetCamera(nullptr);
    EXPECT_TRUE(device.calls.empty());

    // No client area (no window): the view is set, the projection stays.
    RenderDevice::mProjection.m[1][1] = 7.0f;
    // The 7 is a marker that no projection computed here would give, so finding it again proves
    // the matrix was not written.
    RenderDevice::SetCamera(&camera);
    EXPECT_EQ(device.calls, Calls{"SetTransform 2"});
    EXPECT_EQ(RenderDevice::mEyePosition.z, 3.0f);
    EXPECT_EQ(RenderDevice::mView.m[3][0], 1.0f) << "looking along +z from (1, 2, 3), right-handed: x turns";
    EXPECT_EQ(RenderDevice::mView.m[3][2], 3.0f);
    EXPECT_EQ(RenderDevice::mProjection.m[1][1], 7.0f);

    // The client area of a window may differ from the size asked for, so the branch below goes by
    // the measured height and not by the loop value.
    for (int32_t height : {0, 100}) {
        BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(200, height, "Camera");
        if (!window)
            GTEST_SKIP() << "no window";
        Windows::RECT client{};
        Windows::GetClientRect(window, &client);
        RenderDevice::mhDeviceWindow = window;
        device.Forget();
        RenderDevice::SetCamera(&camera);
        if (client.bottom - client.top == 0) {
            EXPECT_EQ(device.calls, Calls{"SetTransform 2"});
            EXPECT_EQ(RenderDevice::mProjection.m[1][1], 7.0f);
        } else {
            // Aspect 2: a vertical field of 45 degrees.
            EXPECT_EQ(device.calls, (Calls{"SetTransform 2", "SetTransform 3"}));
            // The vertical field is the horizontal angle divided by the aspect, 90 / 2 = 45
            // degrees, and not derived from the tangents, which would give about 53. Half of it is
            // 0.3926991 radians, so the entry is about 2.414 and the horizontal one about 1.207.
            EXPECT_NEAR(RenderDevice::mProjection.m[1][1], 1.0f / std::tan(0.3926991f), 1e-4f);
            EXPECT_NEAR(RenderDevice::mProjection.m[0][0], RenderDevice::mProjection.m[1][1] / 2.0f, 1e-4f);
        }
        // The static handle is cleared before the window closes, so that RenderDevice never holds
        // a closed one.
        RenderDevice::mhDeviceWindow = nullptr;
        window->close();
        window->release();
    }
    Agent::Destroy(agent);
}
