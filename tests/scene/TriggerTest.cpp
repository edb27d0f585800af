#include <string>
#include <vector>

#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class TriggerTest : public ComponentTest {
protected:
    // The trigger "Zone" at the origin (box x, z in [-0.5, 0.5], y in [0, 1]); "Hero" and "Other"
    // selectable, away from it; script functions that log their calls and keep their arguments.
    TriggerTest() {
        mScene.mName = "t.scene";
        AddAgents(mScene, {{"Zone", {"module_trigger.prop"}, Vector3()},
                           {"Hero", {"module_selectable.prop"}, Vector3(10, 0, 0)},
                           {"Other", {"module_selectable.prop"}, Vector3(20, 0, 0)},
                           {"Choice 1", {"module_selectable.prop"}, Vector3(30, 0, 0)}});
        mScene.Initialize();
        Run("calls = '' "
            "function Log(name, ...) calls = calls .. name .. select('#', ...) .. ';' arg1, arg2 = ... end "
            "function OnIn(...) Log('in', ...) end "
            "function OnOut(...) Log('out', ...) end");
    }
    ~TriggerTest() override { mScene.Shutdown(); }

    static std::string Step() {
        Trigger::UpdateAll();
        const std::string calls = Global("calls");
        Run("calls = ''");
        return calls;
    }
    static Trigger *Zone() { return Component<Trigger>("Zone"); }
    static size_t Inside(const char *trigger = "Zone") {
        return Component<Trigger>(trigger)->mInsideList.size();
    }

    Scene mScene;
};

TEST_F(TriggerTest, TheModuleGivesTriggersThatAreSelectable) {
    Trigger *zone = Zone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(Component<Trigger>("Hero"), nullptr);
    Selectable *box = Component<Selectable>("Zone");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->mbGameSelectable);
    EXPECT_EQ(box->mBoundingBox.mMin, Vector3(-0.5f, 0, -0.5f));
    EXPECT_EQ(box->mBoundingBox.mMax, Vector3(0.5f, 1, 0.5f));
    EXPECT_TRUE(zone->mbEnabled);
    SetKey("Zone", "Trigger Target Name", String("Hero"));
    EXPECT_EQ(zone->mTargetName, "Hero");
    // The trigger's own box never enters it.
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Inside(), 0u);
}

TEST_F(TriggerTest, CallbacksAreNamedAndGivenArgumentsThreeWays) {
    // Named callbacks, no target: the moving agent, then the trigger agent.
    SetKey("Zone", "Trigger Entered Callback", String("OnIn"));
    SetKey("Zone", "Trigger Exited Callback", String("OnOut"));
    Place("Hero", Vector3(0, 0.5f, 0));
    EXPECT_EQ(Step(), "in2;");
    EXPECT_TRUE(GlobalIsAgent("arg1", Agent::FindAgent("Hero")));
    EXPECT_TRUE(GlobalIsAgent("arg2", Agent::FindAgent("Zone")));
    Place("Hero", Vector3(10, 0, 0));
    EXPECT_EQ(Step(), "out2;");

    // With a target: only its agent causes calls, with the trigger agent alone.
    SetKey("Zone", "Trigger Target Name", String("Hero"));
    Place("Other", Vector3(0.2f, 0, 0));
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Inside(), 1u); // tracked all the same
    Place("Hero", Vector3(-0.2f, 0, 0));
    EXPECT_EQ(Step(), "in1;");
    EXPECT_TRUE(GlobalIsAgent("arg1", Agent::FindAgent("Zone")));

    // No names: the function named after both agents, with no arguments, when it exists.
    SetKey("Zone", "Trigger Target Name", String());
    SetKey("Zone", "Trigger Entered Callback", String());
    SetKey("Zone", "Trigger Exited Callback", String());
    Run("function HeroExitedZone(...) Log('built', ...) end");
    Place("Hero", Vector3(10, 0, 0));
    Place("Other", Vector3(20, 0, 0));
    EXPECT_EQ(Step(), "built0;");
    EXPECT_TRUE(Lines("ScriptError").empty());
}

TEST_F(TriggerTest, AnyNameIsLookedUpAsAGlobalAndNeverCompiled) {
    // Agents may be named what no Lua identifier is: the built name is the global's exact key.
    Run("_G['Choice 1EnteredZone'] = function(...) Log('built', ...) end");
    Place("Choice 1", Vector3());
    EXPECT_EQ(Step(), "built0;");
    Place("Choice 1", Vector3(30, 0, 0));
    EXPECT_EQ(Step(), "");
    // A configured name is a key too: "os.exit" is the global of that name, not the library function.
    Run("_G['os.exit'] = function(...) Log('dotted', ...) end");
    SetKey("Zone", "Trigger Entered Callback", String("os.exit"));
    Place("Hero", Vector3());
    EXPECT_EQ(Step(), "dotted2;");
    // Text that would run as code names no function and does nothing.
    SetKey("Zone", "Trigger Exited Callback", String("Log('injected') --"));
    Place("Hero", Vector3(10, 0, 0));
    EXPECT_EQ(Step(), "");
    // A missing function is passed over without a word.
    SetKey("Zone", "Trigger Entered Callback", String("NoSuchFunction"));
    Place("Hero", Vector3());
    EXPECT_EQ(Step(), "");
    EXPECT_TRUE(Lines("ScriptError").empty());
}

TEST_F(TriggerTest, DisabledTriggersFreezeAndResetsReportEntriesAgain) {
    SetKey("Zone", "Trigger Entered Callback", String("OnIn"));
    SetKey("Zone", "Trigger Exited Callback", String("OnOut"));
    Place("Hero", Vector3(0.5f, 1, 0.5f)); // touching boxes overlap
    Place("Other", Vector3(0, 0, -0.5f));
    EXPECT_EQ(Step(), "in2;in2;");

    SetKey("Zone", "Trigger Enabled", d_bool(false));
    Place("Hero", Vector3(10, 0, 0));
    EXPECT_EQ(Step(), "");
    EXPECT_EQ(Inside(), 2u);
    SetKey("Zone", "Trigger Enabled", d_bool(true));
    EXPECT_EQ(Step(), "out2;");

    // Emptied inside lists report those still inside as entering again.
    Trigger::ClearAllInsideLists();
    EXPECT_EQ(Step(), "in2;");
    // So does the reset of the world with the scene opened again.
    Scene::ResetGameWorld();
    EXPECT_FALSE(mScene.mbActive);
    mScene.Initialize();
    SetKey("Zone", "Trigger Entered Callback", String("OnIn"));
    Place("Other", Vector3(0, 0, -0.5f));
    EXPECT_EQ(Step(), "in2;");
}

TEST_F(TriggerTest, GoneSelectablesLeaveInsideListsWithoutExitCalls) {
    SetKey("Zone", "Trigger Exited Callback", String("OnOut"));
    SetKey("Zone", "Trigger Entered Callback", String("OnIn"));
    Place("Hero", Vector3());
    Place("Other", Vector3());
    EXPECT_EQ(Step(), "in2;in2;");
    mScene.QueueAgentDestroy(Agent::FindAgent("Hero"));
    mScene.DestroyQueuedAgents();
    EXPECT_EQ(Inside(), 1u);
    EXPECT_EQ(Step(), "");
    // Components attached again: the old selectable has left, the new one enters.
    Ptr<Agent> other = Agent::FindAgent("Other");
    Agent::ReattachComponents(other);
    EXPECT_EQ(Inside(), 0u);
    Place("Other", Vector3());
    EXPECT_EQ(Step(), "in2;");
}

TEST_F(TriggerTest, TheSceneBoundsTheTestUnlessATargetIsSet) {
    Scene elsewhere;
    elsewhere.mName = "e.scene";
    AddAgents(elsewhere, {{"Visitor", {"module_selectable.prop"}, Vector3()}});
    elsewhere.Initialize();
    SetKey("Zone", "Trigger Entered Callback", String("OnIn"));
    EXPECT_EQ(Step(), "");
    SetKey("Zone", "Trigger Target Name", String("Visitor"));
    EXPECT_EQ(Step(), "in1;");
    elsewhere.Shutdown();
    EXPECT_EQ(Inside(), 0u);
}

TEST_F(TriggerTest, ATriggerWithoutSelectableIsSkippedAndAnotherTriggerCanEnter) {
    Ptr<Agent> bare = mScene.AddAgent("Bare", Handle<PropertySet>(), Vector3(), Quaternion(), true);
    auto *lone = new Trigger;
    lone->SetAgent(bare);
    bare->GetNode()->AddObjData(lone, String());
    Trigger::UpdateAll();
    EXPECT_TRUE(lone->mInsideList.empty());

    Scene more;
    more.mName = "t.scene2";
    AddAgents(more, {{"Gate", {"module_trigger.prop"}, Vector3(0.5f, 0, 0)}});
    more.Initialize();
    SetKey("Zone", "Trigger Target Name", String("Gate"));
    Trigger::UpdateAll();
    EXPECT_EQ(Inside(), 1u);
    more.Shutdown();
}

// A script function that attaches the trigger agent's components again while the update runs.
int ReattachZone(lua_State *) {
    Ptr<Agent> zone = Agent::FindAgent("Zone");
    Agent::ReattachComponents(zone);
    return 0;
}

TEST_F(TriggerTest, ACallbackThatReplacesTheTriggerEndsItsUpdate) {
    lua_register(ScriptManager::GetLuaState(), "ReattachZone", &ReattachZone);
    Run("function Replace(...) Log('in', ...) ReattachZone() end");
    SetKey("Zone", "Trigger Entered Callback", String("Replace"));
    Place("Hero", Vector3());
    Place("Other", Vector3());
    EXPECT_EQ(Step(), "in2;");
    // The new trigger starts empty and meets both again.
    EXPECT_EQ(Inside(), 0u);
    SetKey("Zone", "Trigger Entered Callback", String("OnIn"));
    EXPECT_EQ(Step(), "in2;in2;");
}

} // namespace
