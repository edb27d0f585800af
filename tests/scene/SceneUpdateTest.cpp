/*
 * Checks what one Scene::UpdateAll does with the opens, adds, entry commands, agent set-ups and
 * agent destructions queued before it. Work is queued from C++ or, through two registered
 * functions, from the Lua entry commands themselves, and then carried out by the update. Commands
 * leave a trace in the Lua global "marks", which outlives a reset of the world, so its text shows
 * which ones ran and in what order. The list of active scenes is read beside it to see which
 * scenes stayed.
 */
#include <lua.hpp>

#include <string>
#include <vector>

#include "script/LuaCompat.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// QueueOpen(name, command) and QueueAdd(name, command) for the tests' scripts.
int QueueOpenFromLua(lua_State *L) {
    // lua_tostring gives null for a missing argument, so the scripts here pass both texts.
    Scene::QueueOpen(String(lua_tostring(L, 1)), String(lua_tostring(L, 2)));
    // The number of results for Lua: none.
    return 0;
}

int QueueAddFromLua(lua_State *L) {
    Scene::QueueAdd(String(lua_tostring(L, 1)), String(lua_tostring(L, 2)));
    return 0;
}

class SceneUpdateTest : public SceneTest {
protected:
    // The base class has started the script manager by now, which the Lua state used here depends
    // on. The scenes hold two, one and no agents, so the agent count also tells which of them are
    // loaded.
    SceneUpdateTest() {
        // Appends, so Mark('a') followed by Mark('b') leaves "a;b;", and a command run twice shows
        // twice.
        Run("function Mark(x) marks = (marks or '') .. x .. ';' end");
        LuaCompat::RegisterGlobal(ScriptManager::GetLuaState(), "QueueOpen", &QueueOpenFromLua);
        LuaCompat::RegisterGlobal(ScriptManager::GetLuaState(), "QueueAdd", &QueueAddFromLua);
        WriteScene("a.scene", {{"A1", "", Vector3()}, {"A2", "", Vector3()}});
        WriteScene("b.scene", {{"B1", "", Vector3()}});
        WriteScene("c.scene", {});
    }

    // Names in the order of the active list, which the tests compare as well as its contents.
    static std::vector<std::string> ActiveNames() {
        std::vector<std::string> names;
        for (Scene *scene = Scene::GetFirstActiveScene(); scene; scene = Scene::GetNextActiveScene(scene))
            names.emplace_back(scene->mName.c_str());
        return names;
    }
};

TEST_F(SceneUpdateTest, OfTwoOpensOnlyTheSecondHappens) {
    Scene::QueueOpen("a.scene", "Mark('a')");
    // Replaces the waiting open together with its command, so a.scene is not even loaded: no mark
    // and no agent of it appear.
    Scene::QueueOpen("b.scene", "Mark('b')");
    Scene::UpdateAll();
    EXPECT_EQ(ActiveNames(), std::vector<std::string>{"b.scene"});
    EXPECT_EQ(Global("marks"), "b;");
    EXPECT_NE(Agent::FindAgent("B1"), nullptr);
    EXPECT_EQ(Agent::FindAgent("A1"), nullptr);

    // An open resets the world: the other scene goes, its agents with it.
    Scene::QueueAdd("a.scene", "Mark('a')");
    Scene::UpdateAll();
    // An add leaves the scenes already there alone and puts the new one behind them.
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"b.scene", "a.scene"}));
    Scene::QueueOpen("c.scene", "");
    Scene::UpdateAll();
    EXPECT_EQ(ActiveNames(), std::vector<std::string>{"c.scene"});
    // c.scene has no agents, so a count of zero shows that those of both earlier scenes are gone.
    EXPECT_EQ(Agent::GetAgentList().mCount, 0);
}

TEST_F(SceneUpdateTest, TwoAddsOfOneNameKeepTheFirstEntryCommand) {
    Scene::QueueAdd("a.scene", "Mark('first')");
    // The opposite of two opens: here the earlier request stands and the later one is dropped with
    // its command.
    Scene::QueueAdd("a.scene", "Mark('second')");
    Scene::UpdateAll();
    EXPECT_EQ(ActiveNames(), std::vector<std::string>{"a.scene"});
    EXPECT_EQ(Global("marks"), "first;");

    // An active scene is not initialized twice, but its entry command runs.
    Scene::QueueAdd("a.scene", "Mark('again')");
    Scene::UpdateAll();
    EXPECT_EQ(CountLines("Scene \"a.scene\" is already active, can't initialize twice!"), 1u);
    EXPECT_EQ(Global("marks"), "first;again;");
    // Still the two agents of the first initialization.
    EXPECT_EQ(Agent::GetAgentList().mCount, 2);
}

TEST_F(SceneUpdateTest, WorkQueuedByScriptsDuringAnUpdateIsKept) {
    // An add queued by an add's entry command runs in the same update; an open queued by an open's
    // entry command waits for the next one.
    Scene::QueueOpen("a.scene", "QueueOpen('b.scene', \"Mark('b')\")");
    Scene::QueueAdd("c.scene", "QueueAdd('b.scene', \"Mark('added b')\")");
    Scene::UpdateAll();
    // Within one update a.scene opens and its command queues an open of b.scene; c.scene is added
    // and its command queues an add of b.scene, which is done at once. The waiting open does not
    // disturb the add of the same name.
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"a.scene", "c.scene", "b.scene"}));
    EXPECT_EQ(Global("marks"), "added b;");
    Scene::UpdateAll();
    // Now the waiting open runs. It resets the world, so a.scene and c.scene go, and b.scene is
    // opened afresh with its own command.
    EXPECT_EQ(ActiveNames(), std::vector<std::string>{"b.scene"});
    EXPECT_EQ(Global("marks"), "added b;b;");
}

TEST_F(SceneUpdateTest, TheDefaultEntryCallsTheFunctionNamedAfterTheScene) {
    Run("function c() Mark('c entered') end");
    // Without a second argument the scene gets its default entry, the function called like the
    // file without its extension: "c" for "c.scene".
    Scene::QueueOpen("c.scene");
    Scene::UpdateAll();
    EXPECT_EQ(Global("marks"), "c entered;");
    // No such function: nothing runs and nothing is reported on the console (the log names it).
    Scene::QueueAdd("a.scene");
    Scene::UpdateAll();
    EXPECT_EQ(Global("marks"), "c entered;");
    EXPECT_TRUE(Lines("ScriptError").empty());
}

// A default entry that no script defines is named on the log, once a run for each scene, with the
// function it looked for and a function whose name differs only in case; an entry command given
// instead, even an empty one, is the script's own choice.
TEST_F(SceneUpdateTest, ADefaultEntryNoScriptDefinesIsNamedOnceAScene) {
    // One situation: the script that prepares the globals, the calls that queue the scenes, and
    // the exact log lines expected. The lambdas capture nothing, which lets them convert to the
    // plain function pointer.
    struct Case {
        const char *name;
        const char *script;
        void (*queue)();
        std::vector<std::string> warnings;
    };
    // Near misses are among them. The function zA contains the name but is no match, and the
    // global under the number 1 is a key that is not text, which the search for similar names has
    // to pass over.
    const Case cases[] = {
        {"no function", "",
         [] {
             Scene::QueueOpen("a.scene");
             Scene::QueueAdd("b.scene");
         },
         {"WARNING [Scene] The scene \"a.scene\" runs no entry: no script defines its entry function \"a\"",
          "WARNING [Scene] The scene \"b.scene\" runs no entry: no script defines its entry function \"b\""}},
        {"the name in another case", "function A() end function zA() end _G[1] = print",
         [] { Scene::QueueOpen("a.scene"); },
         {"WARNING [Scene] The scene \"a.scene\" runs no entry: no script defines its entry function \"a\"; "
          "a function \"A\" exists: is the name misspelled?"}},
        {"the name held by a table, and a function in another case", "a = {} function A() end",
         [] { Scene::QueueOpen("a.scene"); },
         {"WARNING [Scene] The scene \"a.scene\" runs no entry: no script defines its entry function \"a\" "
          "(\"a\" is a table); a function \"A\" exists: is the name misspelled?"}},
        {"opened twice, and again under another case", "",
         [] {
             Scene::QueueOpen("c.scene");
             Scene::UpdateAll();
             Scene::QueueOpen("c.scene");
             Scene::UpdateAll();
             // The loop's own update opens this one. It counts as the scene already named, so
             // three opens give one warning.
             Scene::QueueOpen("C.scene");
         },
         {"WARNING [Scene] The scene \"c.scene\" runs no entry: no script defines its entry function \"c\""}},
        {"the entry defined", "function a() end", [] { Scene::QueueOpen("a.scene"); }, {}},
        {"an entry command, empty or not", "",
         [] {
             // An empty command is not the same as none: it asks for no entry at all, so nothing
             // is looked for and nothing is logged.
             Scene::QueueOpen("a.scene", "");
             Scene::QueueAdd("b.scene", "Mark('b')");
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record of scenes already named outlives a case. Without this, a.scene would be
        // reported in the first case and missing from the later ones.
        SceneEntryReport::ForgetForTests();
        Run(c.script);
        // Starts after the script has run, so that the captured lines come from the queueing and
        // the update alone.
        LogCapture log;
        c.queue();
        Scene::UpdateAll();
        EXPECT_EQ(log.Lines(), c.warnings);
        // Lua fills the missing values of an assignment with nil, so all four globals are cleared
        // and no case sees the functions of the one before.
        Run("a, A, zA, _G[1] = nil");
    }
    EXPECT_TRUE(Lines("ScriptError").empty());
}

TEST_F(SceneUpdateTest, OnSetupAgentRunsOncePerAgentAtTheUpdateAfterItsCreation) {
    // Counts only calls that were given an agent, so a call with nil would leave the total too
    // low.
    Run("function OnSetupAgent(agent) if agent then setups = (setups or 0) + 1 end end");
    Scene::QueueOpen("a.scene", "");
    Scene::UpdateAll();
    // The variable does not exist yet, and Lua's nil comes back as the text "nil". The update that
    // creates the agents does not set them up.
    EXPECT_EQ(Global("setups"), "nil");
    Scene::UpdateAll();
    EXPECT_EQ(Global("setups"), "2");
    Scene::UpdateAll();
    // A third update adds nothing: both agents have had their call.
    EXPECT_EQ(Global("setups"), "2");

    // An agent added later gets its call at the next update.
    Scene *scene = Scene::GetFirstActiveScene();
    scene->AddAgent("Late", Handle<PropertySet>(), Vector3(), Quaternion(), true);
    Scene::UpdateAll();
    EXPECT_EQ(Global("setups"), "3");
}

TEST_F(SceneUpdateTest, QueuedDestructionsMoveChildrenToTheParent) {
    Scene::QueueOpen("a.scene", "");
    Scene::UpdateAll();
    Scene *scene = Scene::GetFirstActiveScene();
    Ptr<Agent> a1 = Agent::FindAgent("A1");
    Ptr<Agent> a2 = Agent::FindAgent("A2");
    // Builds a chain, A1 over A2 over Child, so that taking out the middle leaves a grandparent to
    // move to.
    Ptr<Agent> child = scene->AddAgent("Child", Handle<PropertySet>(), Vector3(0, 1, 0), Quaternion(), true);
    a1->GetNode()->SetLocalPosition(Vector3(5, 0, 0));
    a2->GetNode()->AttachTo(a1->GetNode(), false);
    child->GetNode()->AttachTo(a2->GetNode(), false);
    // Taken before the destruction, to be compared after the change of parent.
    const Vector3 world = child->GetNode()->GetWorldTransform().mTrans;
    EXPECT_FALSE(Scene::AnyAgentDestroyQueued());
    scene->QueueAgentDestroy(a2);
    // Queued twice on purpose: the agent must be destroyed once and the second request must do no
    // harm.
    scene->QueueAgentDestroy(a2);
    // Until the update the agent is there, and known to be going.
    EXPECT_TRUE(Scene::AnyAgentDestroyQueued());
    EXPECT_TRUE(scene->IsAgentDestroyQueued(a2));
    EXPECT_FALSE(scene->IsAgentDestroyQueued(a1));
    Scene::UpdateAll();
    EXPECT_FALSE(Scene::AnyAgentDestroyQueued());
    EXPECT_EQ(Agent::FindAgent("A2"), nullptr);
    // The record goes with the agent.
    EXPECT_EQ(scene->FindAgentInfo("A2"), nullptr);
    // The child moves up to A1 and is not destroyed with its parent. Its local place has to be
    // worked out anew for the world position to stay the same.
    EXPECT_EQ(child->GetNode()->mpParent, a1->GetNode());
    EXPECT_EQ(child->GetNode()->GetWorldTransform().mTrans, world);
}

TEST_F(SceneUpdateTest, TheSystemFileRunsFromTheDataFoldersOnly) {
    PropertySet prefs;
    // The preferences name a script that runs before the scene's entry command, as the order of
    // the marks shows.
    prefs.SetKeyValue("LUA System File", String("system.lua"));
    ASSERT_TRUE(WriteFile("prefs.prop", prefs));
    ScratchFolder::Write((mFolder.Path() / "system.lua").string(), "Mark('system')\n");
    Scene::QueueOpen("a.scene", "Mark('entry')");
    Scene::UpdateAll();
    EXPECT_EQ(Global("marks"), "system;entry;");

    Handle<PropertySet> cached{String("prefs.prop")};
    // Changes the cached set and not the file, which is enough for the next open to see it. The
    // path now leads out of the data folder, so the script must not run: the marks stay as they
    // were and one error line appears.
    cached->SetKeyValue("LUA System File", String("..\\system.lua"));
    Scene::QueueOpen("a.scene", "");
    Scene::UpdateAll();
    EXPECT_EQ(Global("marks"), "system;entry;");
    EXPECT_EQ(Lines("ScriptError").size(), 1u);
}

TEST_F(SceneUpdateTest, ActiveScenesStandInRenderPriorityOrder) {
    Scene::QueueAdd("a.scene", "");
    Scene::QueueAdd("b.scene", "");
    Scene::QueueAdd("c.scene", "");
    Scene::UpdateAll();
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"a.scene", "b.scene", "c.scene"}));
    EXPECT_EQ(Scene::GetBottomSceneName(), "a.scene");
    // The search ignores case. Setting the priority moves the scene at once, here behind the other
    // two.
    Scene::FindActiveScene("A.SCENE")->SetRenderPriority(0);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"b.scene", "c.scene", "a.scene"}));
    // Lower priorities stand first, so -1 brings c.scene to the front.
    Scene::FindActiveScene("c.scene")->SetRenderPriority(-1);
    EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"c.scene", "b.scene", "a.scene"}));
    EXPECT_TRUE(Scene::IsSceneActive("b.scene"));
    EXPECT_FALSE(Scene::IsSceneActive("d.scene"));
    Scene::ResetGameWorld();
    EXPECT_FALSE(Scene::IsAnySceneActive());
}

// A scene holds one lock of its cache record while it is active, and only then.
TEST_F(SceneUpdateTest, OnlyAnActiveSceneHoldsItsCacheLock) {
    Handle<Scene> handle{String("a.scene")};
    Scene *scene = handle.GetObject();
    ASSERT_NE(scene, nullptr);
    // The handle and the load may hold locks of their own, so the test compares with this count
    // and not with fixed numbers.
    const int32_t locks = handle.GetHandleObjectInfo()->mHandleLockCount;
    // The scene is not active yet, so there is no lock to give back. Releasing one here would take
    // a lock that belongs to someone else.
    scene->Shutdown();
    EXPECT_EQ(handle.GetHandleObjectInfo()->mHandleLockCount, locks);
    scene->Initialize();
    EXPECT_EQ(handle.GetHandleObjectInfo()->mHandleLockCount, locks + 1);
    scene->Shutdown();
    // The second call finds the scene inactive and must not release again, or the count would fall
    // below where it began.
    scene->Shutdown();
    EXPECT_EQ(handle.GetHandleObjectInfo()->mHandleLockCount, locks);
}

} // namespace
