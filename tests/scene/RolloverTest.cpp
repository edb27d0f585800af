#include <string>
#include <vector>

#include "render/RenderDevice.h"
#include "scene/CursorRollover.h"
#include "scene/Rollover.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class RolloverTest : public ComponentTest {
protected:
    // Rollover agents "A" (cursor set of size 48) and "B" (no cursor set), and "Plain" without
    // rollover; script functions that log the agent they are called with.
    RolloverTest() {
        RenderDevice::mCursorSize = 24.0f;
        WriteCursorSet("cursor_default.prop", 32.0f);
        WriteCursorSet("cursor_a.prop", 48.0f);
        mScene.mName = "r.scene";
        AddAgents(mScene, {{"A", {"module_rollover.prop"}, Vector3()},
                           {"B", {"module_rollover.prop"}, Vector3()},
                           {"Plain", {}, Vector3()}});
        SetStartKey(mScene, "A", "Rollover Cursor Props", Handle<PropertySet>(String("cursor_a.prop")));
        mScene.Initialize();
        Run("calls = '' "
            "function Name(agent) for _, n in ipairs({'A', 'B', 'Plain'}) do "
            "  if rawequal(agent, _G[n]) then return n end end return '?' end "
            "function On(agent) calls = calls .. 'on(' .. Name(agent) .. ');' end "
            "function Off(agent) calls = calls .. 'off(' .. Name(agent) .. ');' end");
        // The agents' script objects as globals, so the functions can name their argument.
        lua_State *L = ScriptManager::GetLuaState();
        for (const char *name : {"A", "B", "Plain"}) {
            ScriptManager::GetOrCreateScriptObject(Agent::FindAgent(name), Describe<Agent>())->PushTable(L);
            lua_setglobal(L, name);
        }
    }
    ~RolloverTest() override {
        CursorRollover::Shutdown();
        RenderDevice::mCursorSize = 24.0f;
        mScene.Shutdown();
    }

    void WriteCursorSet(const std::string &name, float size) {
        PropertySet set;
        set.SetKeyValue("Cursor Size", size);
        ASSERT_TRUE(WriteFile(name, set));
    }
    static std::string Frame(const char *agent) {
        CursorRollover::Update(agent ? Agent::FindAgent(agent) : nullptr);
        const std::string calls = Global("calls");
        Run("calls = ''");
        return calls;
    }
    static void UseCallbacks() {
        CursorRollover::SetRolledOnCallback("On");
        CursorRollover::SetRolledOffCallback("Off");
    }

    Scene mScene;
};

TEST_F(RolloverTest, TheModuleGivesRolloversWithTheirCursorSet) {
    Rollover *a = Component<Rollover>("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Component<Rollover>("Plain"), nullptr);
    EXPECT_EQ(a->mhRolloverCursorProps.GetObjectName(), "cursor_a.prop");
    EXPECT_EQ(Component<Rollover>("B")->mhRolloverCursorProps.GetObject(), nullptr);
}

TEST_F(RolloverTest, MovingFromOneRolloverToAnotherRollsOffThenOnOncePerChange) {
    UseCallbacks();
    EXPECT_EQ(Frame("A"), "on(A);");
    EXPECT_EQ(Frame("B"), "off(A);on(B);");
    std::string calls;
    for (int i = 0; i < 100; ++i)
        calls += Frame("B");
    EXPECT_EQ(calls, "");
    EXPECT_EQ(Frame(nullptr), "off(B);");
    EXPECT_EQ(Frame(nullptr), "");
    // An agent without rollover is rolled onto without a call, and off with one.
    EXPECT_EQ(Frame("Plain"), "");
    EXPECT_EQ(CursorRollover::GetRolledOnAgent(), Agent::FindAgent("Plain"));
    EXPECT_EQ(Frame(nullptr), "off(Plain);");
    // With functions no cursor set is taken on.
    EXPECT_EQ(RenderDevice::mCursorSize, 24.0f);
}

TEST_F(RolloverTest, WithoutFunctionsTheCursorSetSwitches) {
    CursorRollover::SetCursorProps(Handle<PropertySet>(String("cursor_default.prop")));
    EXPECT_EQ(RenderDevice::mCursorSize, 32.0f);
    Frame("A");
    EXPECT_EQ(CursorRollover::GetCurrentCursorProps().GetObjectName(), "cursor_a.prop");
    EXPECT_EQ(RenderDevice::mCursorSize, 48.0f);
    // Off A (the default applied), then on B, whose empty set leaves the default unapplied.
    RenderDevice::mCursorSize = 10.0f;
    Frame("B");
    EXPECT_EQ(RenderDevice::mCursorSize, 32.0f);
    EXPECT_EQ(CursorRollover::GetCurrentCursorProps().GetObjectName(), "cursor_default.prop");

    // The reset of the world forgets the function names: sets switch again.
    UseCallbacks();
    Frame(nullptr);
    Scene::ResetGameWorld();
    mScene.Initialize();
    RenderDevice::mCursorSize = 10.0f;
    EXPECT_EQ(Frame("A"), "");
    EXPECT_EQ(RenderDevice::mCursorSize, 48.0f);
}

TEST_F(RolloverTest, ADestroyedAgentIsRolledOffWithoutACall) {
    UseCallbacks();
    EXPECT_EQ(Frame("A"), "on(A);");
    mScene.QueueAgentDestroy(Agent::FindAgent("A"));
    mScene.DestroyQueuedAgents();
    EXPECT_EQ(CursorRollover::GetRolledOnAgent(), nullptr);
    EXPECT_EQ(Frame(nullptr), "");
    EXPECT_EQ(Frame("B"), "on(B);");
}

TEST_F(RolloverTest, AnyNameIsLookedUpAsAGlobalAndNeverCompiled) {
    // Names that are no Lua identifiers are the globals' exact keys; nothing is compiled.
    Run("_G['On()'] = function(agent) calls = calls .. 'key(' .. Name(agent) .. ');' end "
        "_G['end'] = function(agent) calls = calls .. 'word(' .. Name(agent) .. ');' end");
    CursorRollover::SetRolledOnCallback("On()");
    CursorRollover::SetRolledOffCallback("end");
    EXPECT_EQ(Frame("A"), "key(A);");
    EXPECT_EQ(Frame(nullptr), "word(A);");
    EXPECT_TRUE(Lines("ScriptError").empty());
    // A good name of no function is the script manager's to report, at each roll.
    CursorRollover::SetRolledOnCallback("Missing");
    Frame("A");
    Frame("B");
    EXPECT_EQ(CountLines("Function \"Missing\" does not exist.", "ScriptError"), 2u);
}

} // namespace
