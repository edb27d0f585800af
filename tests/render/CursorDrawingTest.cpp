// The cursor pass, billboards, the debug line queue and the immediate debug primitives, through a
// recording Direct3D device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/D3DPixelShader.h"
#include "render/D3DShader.h"
#include "render/D3DTexture.h"
#include "render/RenderDevice.h"
#include "scene/CursorRollover.h"
#include "scene/GameWindowHooks.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/render/RecordingDevice.h"

using Calls = std::vector<std::string>;

namespace {

// Drives the static RenderDevice against a fixture-owned recorder, with hooks that stand in for
// the window. Each test starts with empty caches and an empty call log, so what it reads back
// comes from its own draws.
class CursorDrawingTest : public ::testing::Test {
protected:
    // The caches are emptied before the shaders are created, so nothing left by an earlier test
    // hides a call. The log is forgotten last: creating shaders and setting the cursor texture may
    // talk to the device, and some tests expect no calls at all.
    void SetUp() override {
        ClearCaches();
        RenderDevice::mpDevice = &device;
        D3DShader::CreateAll();
        D3DPixelShader::CreateAll();
        GameWindowHooks &window = GameWindowHooks::Get();
        // The hooks capture nothing and read their answers from the static members, which is why
        // SetUp has to reset those for each test.
        window.clientSize = [](int32_t &w, int32_t &h) {
            w = 800;
            h = 600;
            return true;
        };
        window.cursorClientPos = [](int32_t &x, int32_t &y) {
            x = sX;
            y = sY;
            return true;
        };
        // Reports no agent under the cursor, but counts the query and keeps its mask, so a test
        // can tell whether the rollover ran even when nothing was drawn.
        window.pickAgentAt = [](int32_t, int32_t, int32_t mask) -> Agent * {
            ++sPicks;
            sMask = mask;
            return nullptr;
        };
        window.mouseOutside = [] { return sOutside; };
        sX = 100;
        sY = 50;
        sPicks = 0;
        sOutside = false;
        RenderDevice::mbCursorVisible = true;
        RenderDevice::SetCursorTexture(Handle<D3DTexture>(&mTexture, String("cursor.d3dtx"), 0));
        device.Forget();
    }
    // RenderDevice's statics outlive the fixture, while the texture and recorder are its members.
    // The handle and the device pointer must therefore be dropped here, the pointer last, after
    // the shaders made on that device are deleted.
    void TearDown() override {
        GameWindowHooks::Get() = GameWindowHooks();
        RenderDevice::mbCursorVisible = false;
        RenderDevice::mhCursorTexture.ClearHandle();
        CursorRollover::Shutdown();
        D3DShader::DeleteAll();
        D3DPixelShader::DeleteAll();
        ClearCaches();
        RenderDevice::mpDevice = nullptr;
    }
    // A state or texture equal to its cached value is not sent again. Without this, a value left
    // by the previous test would keep an expected SetRenderState or SetTextureStageState out of
    // the log.
    static void ClearCaches() {
        RenderDevice::mRenderStates.clear();
        for (int32_t stage = 0; stage < RenderDevice::kNumTextureStages; ++stage) {
            RenderDevice::mTextureStageStates[stage].clear();
            RenderDevice::mTextures[stage] = nullptr;
        }
        RenderDevice::mpCurrentVertexShader = nullptr;
        RenderDevice::mpDefaultPixelShader = nullptr;
    }
    std::vector<float> Constant(Windows::DWORD reg) { return device.constants[reg]; }
    // The vertices of the last DrawPrimitiveUP.
    std::vector<RenderDevice::DebugVertex> UserVertices() const {
        // A vertex takes 16 bytes, the stride seen in the DrawPrimitiveUP calls: three floats and
        // a packed colour. The 400 lines of the sphere test thus give 12800 bytes and 800
        // vertices.
        std::vector<RenderDevice::DebugVertex> vertices(device.lastUserVertices.size() / 16);
        std::memcpy(vertices.data(), device.lastUserVertices.data(), vertices.size() * 16);
        return vertices;
    }

    static inline int32_t sX = 0, sY = 0, sPicks = 0, sMask = 0;
    static inline bool sOutside = false;
    TestConsole console;
    RenderTest::RecordingDevice device;
    D3DTexture mTexture;
};

// The mouse counts y from the top and the billboard from the bottom. Mouse y 50 becomes 600 - 50 =
// 550, the offset lifts it to 551, and taking off the 24 pixel size gives the lower edge, 527. In
// x it is just 100 + 1 = 101.
TEST_F(CursorDrawingTest, TheCursorIsABillboardAtTheHotSpotMovedByTheOffsets) {
    RenderDevice::SetCursorSize(24.0f);
    RenderDevice::SetCursorOffset(1.0f, 1.0f);
    RenderDevice::SetCursorColor(Color(0.5f, 1.0f, 1.0f, 0.25f));
    // The counters are static as well, so they start from zero here for the exact totals below.
    RenderDevice::ResetStats();
    RenderDevice::DrawCursor();
    EXPECT_EQ(sPicks, 1);
    EXPECT_EQ(sMask, 1);

    // x 101 to 125, and from the bottom y 527 to 551.
    EXPECT_EQ(Constant(10), (std::vector<float>{101.0f, 527.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Constant(11), (std::vector<float>{24.0f, 24.0f, 1.0f, 0.0f}));
    EXPECT_EQ(Constant(12), (std::vector<float>{0.5f, 1.0f, 1.0f, 0.25f}));
    // The projection, transposed: 0..800 and 0..600 onto -1..1.
    EXPECT_EQ(Constant(0), (std::vector<float>{2.0f / 800.0f, 0.0f, 0.0f, -1.0f}));
    // With these two rows a position is scaled and then moved by -1: x 400 gives 400 * 2 / 800 - 1
    // = 0, the middle of the screen.
    EXPECT_EQ(Constant(1), (std::vector<float>{0.0f, 2.0f / 600.0f, 0.0f, -1.0f}));

    // The trailing space keeps DrawPrimitiveUP calls out of the match. Type 6 is a triangle fan,
    // so two triangles need the four vertices counted below.
    EXPECT_EQ(device.Matching("DrawPrimitive "), Calls{"DrawPrimitive 6 0 2"});
    EXPECT_EQ(RenderDevice::mStatDrawCalls, 1);
    EXPECT_EQ(RenderDevice::mStatPrimitives, 2);
    EXPECT_EQ(RenderDevice::mStatVertices, 4);
    // The quad's streams go again after the draw.
    const Calls streams = device.Matching("SetStreamSource");
    // Two calls bind the quad's streams and two clear them, so the order in the log matters as
    // well as the number.
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[2], "SetStreamSource 0 null 0");
    EXPECT_EQ(streams[3], "SetStreamSource 1 null 0");
    for (const char *state : {"SetRenderState 136 1", "SetRenderState 22 1", "SetTextureStageState 0 13 3",
                              "SetTextureStageState 0 14 3"})
        EXPECT_EQ(device.Matching(state).size(), 1u) << state;
    // Depth test and writes off (the cache reaches the device only for changed values).
    EXPECT_EQ(RenderDevice::mRenderStates[7], 0);
    EXPECT_EQ(RenderDevice::mRenderStates[14], 0);

    // The pixel is held to the client area.
    sX = -30;
    // The mouse is clamped before the offsets are applied: x -30 becomes 0 and then 1, while y 700
    // becomes 600, which gives 600 - 600 + 1 - 24 = -23. The square itself may therefore hang
    // outside the window.
    sY = 700;
    RenderDevice::DrawCursor();
    EXPECT_EQ(Constant(10), (std::vector<float>{1.0f, -23.0f, 0.0f, 0.0f}));
}

// Checks how far DrawCursor gets in each case. Visibility, the outside check and the client size
// come before the pick; the texture matters only after it, so hover handling keeps working with no
// cursor image.
TEST_F(CursorDrawingTest, NothingHappensWhileHiddenOrAwayAndWithoutTextureOnlyTheRolloverRuns) {
    RenderDevice::mbCursorVisible = false;
    RenderDevice::DrawCursor();
    sOutside = true;
    RenderDevice::mbCursorVisible = true;
    RenderDevice::DrawCursor();
    EXPECT_EQ(sPicks, 0);
    EXPECT_TRUE(device.calls.empty());

    sOutside = false;
    RenderDevice::mhCursorTexture.ClearHandle();
    RenderDevice::DrawCursor();
    EXPECT_EQ(sPicks, 1);
    EXPECT_TRUE(device.calls.empty());

    // Without a window nothing happens either.
    GameWindowHooks::Get().clientSize = nullptr;
    RenderDevice::DrawCursor();
    // Still the one pick from the draw before, so the missing client size stopped this call ahead
    // of the rollover.
    EXPECT_EQ(sPicks, 1);
}

// Only draws are checked, not state calls. Here the pattern has no trailing space, so it would
// catch DrawPrimitiveUP too.
TEST_F(CursorDrawingTest, ABillboardWithoutItsShaderDrawsNothing) {
    D3DShader::DeleteAll();
    const float screen[2] = {800.0f, 600.0f};
    RenderDevice::DrawBillboard(screen, Vector3(), Vector3(1, 1, 1), Color(1, 1, 1, 1));
    EXPECT_TRUE(device.Matching("DrawPrimitive").empty());
}

TEST_F(CursorDrawingTest, AWireSphereQueuesItsLinesForTheNextDrawLines) {
    // Zero segments must queue nothing; ten segments give the 400 lines expected below.
    RenderDevice::DrawWireSphere(Sphere(1, 2, 3, 2), Color(1, 0, 0, 1), 0);
    EXPECT_EQ(RenderDevice::mLines.mSize, 0);
    RenderDevice::DrawWireSphere(Sphere(1, 2, 3, 2), Color(1, 0, 0, 1), 10);
    ASSERT_EQ(RenderDevice::mLines.mSize, 400);
    // The first line runs along the top ring, which is the top pole.
    const RenderDevice::Line &first = RenderDevice::mLines.mpStorage[0];
    EXPECT_NEAR(first.mStart.y, 4.0f, 1e-5f);
    for (int32_t i = 0; i < 400; ++i) {
        // Each line's end must lie on the sphere, at distance 2 from the centre (1, 2, 3). The top
        // pole is at y 2 + 2 = 4.
        const Vector3 d = RenderDevice::mLines.mpStorage[i].mEnd - Vector3(1, 2, 3);
        ASSERT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 2.0f, 1e-5f) << i;
    }
    EXPECT_TRUE(device.calls.empty());

    // Kept because the counter is not reset in this test; only its staying unchanged matters.
    const int32_t drawCalls = RenderDevice::mStatDrawCalls;
    RenderDevice::DrawLines();
    EXPECT_EQ(RenderDevice::mLines.mSize, 0);
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"), Calls{"DrawPrimitiveUP 2 400 16"});
    // The whole queue goes out as one line list, two vertices to a line: 400 * 2 = 800.
    EXPECT_EQ(device.userVertexCounts, std::vector<Windows::UINT>{800});
    EXPECT_EQ(UserVertices()[0].color, 0xFFFF0000u);
    EXPECT_EQ(device.Matching("SetTransform"), Calls{"SetTransform 256"});
    // 0x42 is the fixed-function format of an untransformed position (0x02) with a diffuse colour
    // (0x40), which matches the 16 byte vertex.
    EXPECT_EQ(device.Matching("SetVertexShader"), Calls{"SetVertexShader 0x00000042"});
    // The lines are not counted, and an empty queue draws nothing.
    EXPECT_EQ(RenderDevice::mStatDrawCalls, drawCalls);
    device.Forget();
    RenderDevice::DrawLines();
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(CursorDrawingTest, DebugPrimitivesSendTheirVertices) {
    // A fan of 32 triangles has 34 vertices: the centre, then 33 rim points 360 / 32 = 11.25
    // degrees apart. Vertex 9 is rim point 8, at 90 degrees, and vertex 33 closes the circle on
    // vertex 1.
    RenderDevice::DrawDisc(Color(1, 1, 1, 1), 2.0f, 0.0f, 360.0f);
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"), Calls{"DrawPrimitiveUP 6 32 16"});
    std::vector<RenderDevice::DebugVertex> disc = UserVertices();
    ASSERT_EQ(disc.size(), 34u);
    EXPECT_EQ(disc[0].x, 0.0f);
    EXPECT_EQ(disc[0].z, 0.0f);
    EXPECT_NEAR(disc[1].z, 2.0f, 1e-6f);
    // A quarter turn about -y takes the forward axis to -x.
    EXPECT_NEAR(disc[9].x, -2.0f, 1e-5f);
    EXPECT_NEAR(disc[33].x, disc[1].x, 1e-5f);
    EXPECT_NEAR(disc[33].z, disc[1].z, 1e-5f);

    // The angles are swapped when given backwards; an empty range draws nothing.
    device.Forget();
    RenderDevice::DrawDisc(Color(1, 1, 1, 1), 2.0f, 90.0f, 0.0f);
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"), Calls{"DrawPrimitiveUP 6 32 16"});
    device.Forget();
    RenderDevice::DrawDisc(Color(1, 1, 1, 1), 2.0f, 45.0f, 45.0f);
    // Unlike the disc, an arc with its angles backwards is not swapped and draws nothing. Nor does
    // a line whose ends are only 0.0001 apart.
    RenderDevice::DrawArc(Color(1, 1, 1, 1), 2.0f, 90.0f, 0.0f);
    RenderDevice::DrawLine(Vector3(1, 1, 1), Vector3(1, 1, 1.0001f), Color(1, 1, 1, 1));
    EXPECT_TRUE(device.calls.empty());
    // An angle range too wide for the steps to advance stops at its points.
    RenderDevice::DrawArc(Color(1, 1, 1, 1), 1.0f, 1e9f, 1e9f + 100.0f);
    // Near 1e9 neighbouring floats are 64 apart, so adding a 32nd of this range, about 4 degrees,
    // rounds back to the same angle. A loop waiting for the end angle would never finish; the
    // limit on points ends the strip at 33 segments.
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"), Calls{"DrawPrimitiveUP 3 33 16"});

    device.Forget();
    RenderDevice::DrawWireBox(Color(1, 1, 1, 1), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    RenderDevice::DrawSolidBox(Color(1, 1, 1, 1), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    RenderDevice::DrawArrow(Color(1, 1, 1, 1));
    // The wire box is four strips of three segments, 4 * 3 = 12 edges; the solid box is a list of
    // 12 triangles, two to a face. The arrow adds a single line and a list of four triangles.
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"),
              (Calls{"DrawPrimitiveUP 3 3 16", "DrawPrimitiveUP 3 3 16", "DrawPrimitiveUP 3 3 16",
                     "DrawPrimitiveUP 3 3 16", "DrawPrimitiveUP 4 12 16", "DrawPrimitiveUP 3 1 16",
                     "DrawPrimitiveUP 4 4 16"}));
}

} // namespace
