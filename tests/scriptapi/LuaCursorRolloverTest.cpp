// The cursor and rollover script functions over an opened room: a camera "Cam" at the origin looking
// along +z through a 640 x 480 window, rollover agents "A" (ahead) and "B" (to the screen's left)
// and a selectable "Plain" without rollover (to the right), all 5 units ahead. The render device's
// cursor pass drives the rollovers.
#include "render/D3DMesh.h"
#include "render/RenderDevice.h"
#include "scene/CursorRollover.h"
#include "scene/GameWindowHooks.h"
#include "scene/Selectable.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

using Results = std::vector<std::string>;

std::vector<float> Rgba(const Color &c) { return {c.r, c.g, c.b, c.a}; }

class LuaCursorRolloverTest : public ComponentTest {
protected:
    void SetUp() override {
        Scene room;
        room.mName = "room.scene";
        AddAgents(room, {{"Cam", {"module_camera.prop"}, Vector3(0, 0, 0)},
                         {"A", {"module_selectable.prop", "module_rollover.prop"}, Vector3(0, 0, 5)},
                         {"B", {"module_selectable.prop", "module_rollover.prop"}, Vector3(1.5f, 0, 5)},
                         {"Plain", {"module_selectable.prop"}, Vector3(-1.5f, 0, 5)}});
        SetStartKey(room, "A", "Rollover Text", String("Open door"));
        SetStartKey(room, "A", "Text Color", Color(0.5f, 0.5f, 0.5f, 1.0f));
        ASSERT_TRUE(WriteFile("room.scene", room));
        WriteCursorSet();
        OpenRoom();
        GameWindowHooks &window = GameWindowHooks::Get();
        window.clientSize = &ClientSize;
        window.cursorClientPos = [](int32_t &x, int32_t &y) {
            x = sX;
            y = sY;
            return sWindow;
        };
        window.pickAgentAt = [](int32_t x, int32_t y, int32_t mask) -> Agent * {
            if (!sWindow || !sActive)
                return nullptr;
            Ptr<Selectable> selectable = Selectable::PickAtScreenPos(x, y, (mask & 1) != 0);
            return selectable ? selectable->mpAgent.get() : nullptr;
        };
        window.setCursorClientPos = [](int32_t x, int32_t y) { sWindowCalls += "pos(" + Pair(x, y) + ")"; };
        window.confineCursor = [](bool confine) { sWindowCalls += confine ? "confine;" : "release;"; };
        window.clipCursorToRect = [](int32_t l, int32_t t, int32_t r, int32_t b) {
            sWindowCalls += "clip(" + Pair(l, t) + "," + Pair(r, b) + ")";
        };
        sActive = true;
        sWindowCalls.clear();
        Aim("A");
        Run("calls = '' "
            "function On(agent) calls = calls .. 'on(' .. AgentGetName(agent) .. ');' end "
            "function Off(agent) calls = calls .. 'off(' .. AgentGetName(agent) .. ');' end");
    }
    void TearDown() override {
        GameWindowHooks::Get() = GameWindowHooks();
        RenderDevice::ResetCursor();
        CursorRollover::Shutdown();
    }

    void OpenRoom() {
        Scene::QueueOpen("room.scene", "");
        Scene::UpdateAll();
        ASSERT_NE(Scene::FindActiveScene("room.scene"), nullptr);
        Run("CameraActivate('Cam')");
    }
    void WriteCursorSet() {
        PropertySet set;
        set.SetKeyValue("Cursor Size", 40.0f);
        set.SetKeyValue("Cursor Offset X", 3.0f);
        ASSERT_TRUE(WriteFile("arrow.prop", set));
    }
    static std::string Pair(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
    // The cursor over the middle of an agent's box (A at the centre, B left, Plain right), or over nothing.
    static void Aim(const char *agent) {
        const std::string name = agent ? agent : "";
        sX = name == "A" ? 320 : name == "B" ? 154 : name == "Plain" ? 486 : 10;
        sY = agent ? 240 : 10;
    }
    // One cursor pass over the agent; the callbacks run.
    static std::string Frame(const char *agent) {
        Aim(agent);
        RenderDevice::DrawCursor();
        const std::string calls = Global("calls");
        Run("calls = ''");
        return calls;
    }
    size_t Errors(const std::string &text) const {
        size_t count = 0;
        for (const std::string &line : Lines("ScriptError"))
            count += line.find(text) != std::string::npos;
        return count;
    }

    static inline bool sActive = true;
    static inline int32_t sX = 0, sY = 0;
    static inline std::string sWindowCalls;
};

TEST_F(LuaCursorRolloverTest, TheCursorStartsHiddenAndNoCallbackFiresUntilItIsShown) {
    EXPECT_FALSE(RenderDevice::mbCursorVisible);
    EXPECT_EQ(RenderDevice::mCursorSize, 24.0f);
    EXPECT_EQ(RenderDevice::mCursorOffsetX, 1.0f);
    EXPECT_EQ(RenderDevice::mCursorOffsetY, 1.0f);
    EXPECT_EQ(Rgba(RenderDevice::mCursorColor), Rgba(Color(1, 1, 1, 1)));
    EXPECT_EQ(Run("return CursorGetTexture()"), Results{"nil"});

    Run("RolloverSetRolledOnCallback('On') RolloverSetRolledOffCallback('Off')");
    EXPECT_EQ(Frame("A"), "");
    EXPECT_EQ(Frame("B"), "");
    // CursorHide reads Lua truth: 0 hides, nil and false show.
    Run("CursorHide(0)");
    EXPECT_FALSE(RenderDevice::mbCursorVisible);
    Run("CursorHide(nil)");
    EXPECT_TRUE(RenderDevice::mbCursorVisible);
    Run("CursorHide(true) CursorHide(false)");
    EXPECT_TRUE(RenderDevice::mbCursorVisible);
    EXPECT_EQ(Frame("A"), "on(A);");
}

TEST_F(LuaCursorRolloverTest, MovingBetweenAgentsRollsOffBeforeOnAndOffEvenWithoutRollover) {
    Run("CursorHide(false) RolloverSetRolledOnCallback('On') RolloverSetRolledOffCallback('Off')");
    EXPECT_EQ(Frame("A"), "on(A);");
    EXPECT_EQ(Frame("A"), "");
    EXPECT_EQ(Frame("B"), "off(A);on(B);");
    // Plain has no rollover: rolled onto without a call, off with one.
    EXPECT_EQ(Frame("Plain"), "off(B);");
    EXPECT_EQ(Frame(nullptr), "off(Plain);");
    EXPECT_EQ(Frame(nullptr), "");
    // Away from the window nothing rolls.
    GameWindowHooks::Get().mouseOutside = [] { return true; };
    EXPECT_EQ(Frame("A"), "");
    GameWindowHooks::Get().mouseOutside = nullptr;

    // The name is a global's key, whatever its text: of no function, the script manager says so.
    Run("RolloverSetRolledOnCallback(5)");
    EXPECT_EQ(Frame("A"), "");
    EXPECT_EQ(Errors("Function \"5\" does not exist."), 1u);
    // nil removes the callback: the rollover's cursor set (none here) is used again.
    Run("RolloverSetRolledOnCallback(nil)");
    EXPECT_EQ(Frame("B"), "off(A);");

    // A scene switch empties both names: nothing is called afterwards.
    Frame(nullptr);
    OpenRoom();
    EXPECT_EQ(Frame("A") + Frame("B") + Frame(nullptr), "");
}

TEST_F(LuaCursorRolloverTest, CursorSetAppliesASetThatResetRestores) {
    Run("CursorReset()");
    EXPECT_EQ(RenderDevice::mCursorSize, 24.0f);
    Run("CursorSet('missing')");
    EXPECT_EQ(RenderDevice::mCursorSize, 24.0f);
    Run("CursorSet('arrow')");
    EXPECT_EQ(RenderDevice::mCursorSize, 40.0f);
    EXPECT_EQ(RenderDevice::mCursorOffsetX, 3.0f);
    Run("CursorSetSize(10) CursorSetOffset(5, 6) CursorSetColor(0.5, 0.25, 1, 0)");
    EXPECT_EQ(RenderDevice::mCursorSize, 10.0f);
    EXPECT_EQ(RenderDevice::mCursorOffsetY, 6.0f);
    EXPECT_EQ(Rgba(RenderDevice::mCursorColor), Rgba(Color(0.5f, 0.25f, 1.0f, 0.0f)));
    // The set's keys come back; the offset y it lacks stays.
    Run("CursorReset()");
    EXPECT_EQ(RenderDevice::mCursorSize, 40.0f);
    EXPECT_EQ(RenderDevice::mCursorOffsetX, 3.0f);
    EXPECT_EQ(RenderDevice::mCursorOffsetY, 6.0f);

    Run("CursorSetOffset(9)");
    EXPECT_EQ(Errors("(CursorSetOffset)Expected 2 arguments, but received 1 arguments"), 1u);
    EXPECT_EQ(RenderDevice::mCursorOffsetX, 3.0f);
    Run("CursorSetTexture('missing')");
    EXPECT_EQ(Run("return CursorGetTexture()"), Results{"nil"});
}

TEST_F(LuaCursorRolloverTest, PositionsAndConfinementGoThroughTheWindow) {
    sX = -320;
    sY = 480;
    EXPECT_EQ(Run("local p = CursorGetPos() return p.x, p.y"), (Results{"-0.5", "1"}));
    Run("CursorSetPos({x = 0.5, y = 0.25})");
    Run("CursorConfine() CursorConfine(false) CursorConfine({x = 0, y = 0}, {x = 0.5, y = 0.5})");
    EXPECT_EQ(sWindowCalls, "pos(320,120)confine;release;clip(0,0,320,240)");
    sWindowCalls.clear();
    Run("CursorConfine('yes') CursorConfine(1) CursorConfine(true, false) CursorConfine(true, true, true)");
    EXPECT_EQ(sWindowCalls, "");
    EXPECT_TRUE(Lines("ScriptError").empty());

    // Without a window: no confinement and the origin.
    sWindow = false;
    Run("CursorConfine()");
    EXPECT_EQ(sWindowCalls, "");
    EXPECT_EQ(Run("local p = CursorGetPos() return p.x, p.y"), (Results{"0", "0"}));
    EXPECT_EQ(Run("return CursorGetAgent()"), Results{"nil"});
}

TEST_F(LuaCursorRolloverTest, TheCursorRayPicksAndMeetsSelectionBoxes) {
    EXPECT_EQ(Run("return AgentGetName(CursorGetAgent())"), Results{"A"});
    EXPECT_EQ(Run("local p = CursorGet3DOrigin() return p.x, p.y, p.z"), (Results{"0", "0", "0"}));
    EXPECT_EQ(Run("local p = CursorGet3DDirection() return p.x, p.y, p.z"), (Results{"0", "0", "1"}));
    // The ray enters A's box at its near face.
    const Results point = Run("local p = CursorGetPointOnAgent('A') return p.x, p.y, p.z");
    ASSERT_EQ(point.size(), 3u);
    EXPECT_NEAR(std::stof(point[2]), 4.5f, 1e-4f);
    EXPECT_NEAR(std::stof(point[0]), 0.0f, 1e-4f);
    // Missed, unknown or not game-selectable: the origin.
    EXPECT_EQ(Run("local p = CursorGetPointOnAgent('B') return p.x, p.y, p.z"), (Results{"0", "0", "0"}));
    EXPECT_EQ(Run("local p = CursorGetPointOnAgent('Nobody') return p.x, p.y, p.z"), (Results{"0", "0", "0"}));
    SetKey("A", "Game Selectable", d_bool(false));
    EXPECT_EQ(Run("local p = CursorGetPointOnAgent('A') return p.x, p.y, p.z"), (Results{"0", "0", "0"}));
    SetKey("A", "Game Selectable", d_bool(true));
    // A camera inside the box gets its own position.
    Place("Cam", Vector3(0, 0, 4.8f));
    const Results inside = Run("local p = CursorGetPointOnAgent('A') return p.x, p.y, p.z");
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_NEAR(std::stof(inside[2]), 4.8f, 1e-5f);

    sActive = false;
    EXPECT_EQ(Run("return CursorGetAgent()"), Results{"nil"});
}

TEST_F(LuaCursorRolloverTest, LookSwitchesCopyKeysOnceAndTheTextIsRead) {
    Agent *a = Agent::FindAgent("A");
    PropertySet *runtime = a->GetProps().GetObject();
    Run("RolloverEnableTextColor('A', false)");
    EXPECT_EQ(Rgba(*runtime->GetKeyValue<Color>("Text Color", false)), Rgba(Color(0.5f, 0.5f, 0.5f, 1.0f)));
    // A later change of the scene set no longer shows on the agent.
    a->GetSceneProperties()->SetKeyValue("Text Color", Color(1, 0, 0, 1));
    EXPECT_EQ(Rgba(*runtime->GetKeyValue<Color>("Text Color", false)), Rgba(Color(0.5f, 0.5f, 0.5f, 1.0f)));
    Run("RolloverEnableTextColor('A', true)");
    EXPECT_EQ(Rgba(*runtime->GetKeyValue<Color>("Text Color", false)), Rgba(Color(0, 0, 0, 1)));
    // The rollover mesh (an empty handle in the prototype) goes into "D3D Mesh"; an agent without
    // the rollover keys gets nothing.
    Run("RolloverEnableRolloverMesh('A', true) RolloverEnableRolloverMesh('Plain', true) "
        "RolloverEnableTextBackgroundColor('Plain', false)");
    EXPECT_NE(runtime->GetKeyValue<Handle<D3DMesh>>("D3D Mesh", false), nullptr);
    PropertySet *plain = Agent::FindAgent("Plain")->GetProps().GetObject();
    EXPECT_EQ(plain->GetKeyValue<Handle<D3DMesh>>("D3D Mesh", true), nullptr);
    EXPECT_EQ(plain->GetKeyValue<Color>("Text Background Color", true), nullptr);

    EXPECT_EQ(Run("return RolloverGetText('A'), RolloverGetText('B')"), (Results{"Open door", ""}));
    EXPECT_EQ(Run("return RolloverGetText('Plain'), RolloverGetText('Nobody')"), (Results{"nil", "nil"}));
}

} // namespace
