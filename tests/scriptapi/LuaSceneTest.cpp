// The scene functions: queued opens and adds, new scene files, lookups, priorities and start records.
#include <filesystem>

#include "resource/ObjCacheMgr.h"
#include "scene/WalkBoxes.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

using Results = std::vector<std::string>;

// Opens small scenes from Lua and checks how scene functions act on the running Scene objects,
// their agents and the files on disk. Opens and adds are only queued by the script;
// Scene::UpdateAll carries them out, so it must run before a scene can be looked up. Priorities
// and walk boxes are written as properties of the scene agent, and the scene takes them over when
// PropertySet::CallPendingCallbacks runs.
class LuaSceneTest : public SceneTest {
protected:
    void SetUp() override {
        WriteSet("guy.prop", {});
        WriteSet("module_scene.prop", {});
        // The agent with the scene's own name is its scene agent; Guy is an ordinary one beside
        // it.
        WriteScene("a.scene", {{"a.scene", "module_scene.prop", Vector3()}, {"Guy", "guy.prop", Vector3()}});
        WriteScene("b.scene", {{"b.scene", "module_scene.prop", Vector3()}});
        // The default entry of a scene is the function named like its file without the extension.
        // Each one adds its letter to opened, which so records what ran and in which order.
        Run("opened = '' function a() opened = opened .. 'a' end function b() opened = opened .. 'b' end");
    }
};

TEST_F(LuaSceneTest, OnlyTheLastOpenBeforeTheUpdateRunsWithItsDefaultEntry) {
    // The second open replaces the first while both are waiting, so opened becomes "b" and not
    // "ab".
    Run("SceneOpen('a.scene') SceneOpen('b.scene')");
    Scene::UpdateAll();
    EXPECT_EQ(Run("return opened"), Results{"b"});
    EXPECT_EQ(Run("return SceneGetBottomScene() == SceneFind('b'), SceneFind('nothing')"),
              (Results{"true", "nil"}));
    // An add of a queued name is dropped; an explicit nil entry runs nothing.
    Run("opened = '' SceneAdd('a.scene', nil) SceneAdd('a.scene')");
    Scene::UpdateAll();
    EXPECT_EQ(Run("return opened, SceneIsHidden('a'), AgentGetName(SceneGetSceneAgent('a'))"),
              (Results{"", "false", "a.scene"}));
}

TEST_F(LuaSceneTest, AScriptGivesTheSceneOtherWalkBoxesThroughItsSceneAgent) {
    Run("SceneOpen('a.scene')");
    Scene::UpdateAll();
    Scene *scene = Scene::FindActiveScene("a.scene");
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->GetSceneAgent());
    // Both sets of boxes in the cache, which owns them.
    auto *other = new WalkBoxes(), *second = new WalkBoxes();
    other->AddTri(Vector3(-2, -1, 0), Vector3(-2, -1, 3), Vector3(2, -1, 0), false);
    second->AddTri(Vector3(-2, -1, 0), Vector3(-2, -1, 5), Vector3(2, -1, 0), false);
    ObjCacheMgr *cache = ObjCacheMgr::Instance();
    ASSERT_TRUE(cache->AddCachedObject("other.wbox", other, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription()));
    ASSERT_TRUE(cache->AddCachedObject("second.wbox", second, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription()));
    Run("SceneSetWalkBoxes('a.scene', 'other.wbox')");
    // The script call changes only the scene agent's property; without this step the scene would
    // still have its old boxes.
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(scene->GetWalkBoxes().GetObjectName(), "other.wbox");
    EXPECT_EQ(scene->GetWalkBoxes().GetObject(), other);
    // One call names boxes that do not exist and the other a scene that is not open, so each
    // failure is tried with the other argument good.
    Run("SceneSetWalkBoxes('a.scene', 'missing.wbox') SceneSetWalkBoxes('nowhere.scene', 'second.wbox')");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(scene->GetWalkBoxes().GetObject(), other) << "boxes or a scene that cannot be had change nothing";
    Run("SceneSetWalkBoxes(SceneGetSceneAgent('a'), 'second.wbox')");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(scene->GetWalkBoxes().GetObject(), second) << "the scene agent stands for its scene";
    // Writing the property directly takes the same path as the script function, and an empty
    // handle takes the boxes away. This also leaves the scene with neither set before they are
    // removed from the cache below.
    scene->GetSceneAgent()->GetProps().GetObject()->SetKeyValue("Walk Boxes", Handle<WalkBoxes>());
    PropertySet::CallPendingCallbacks();
    EXPECT_FALSE(scene->GetWalkBoxes().GetObject());
    cache->RemoveCachedObject("other.wbox");
    cache->RemoveCachedObject("second.wbox");
}

TEST_F(LuaSceneTest, PrioritiesAreTruncatedAndTheLaterOfEqualsGoesAfter) {
    Run("SceneOpen('a.scene') SceneAdd('b.scene')");
    Scene::UpdateAll();
    // Truncation goes towards zero, so 2.9 becomes 2 and -1.5 becomes -1, not -2.
    Run("SceneSetRenderPriority('b', 2.9) SceneSetRenderPriority('a.scene', -1.5)");
    PropertySet::CallPendingCallbacks();
    const PropertySet *b = Agent::FindAgent("b.scene")->GetProps().GetObject();
    EXPECT_EQ(*const_cast<PropertySet *>(b)->GetKeyValue<int>("Scene Render Priority", false), 2);
    EXPECT_EQ(Scene::FindActiveScene("a.scene")->GetRenderPriority(), -1);
    // The bottom scene is the one with the lowest priority: a with -1 lies under b with 2.
    EXPECT_EQ(Run("return AgentGetName(SceneGetSceneAgent(SceneGetBottomScene()))"), Results{"a.scene"});
    // Now both have 2. The scene whose priority was set last is placed after its equal, so b
    // becomes the bottom scene.
    Run("SceneSetRenderPriority('a', 2)");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Run("return AgentGetName(SceneGetSceneAgent(SceneGetBottomScene()))"), Results{"b.scene"});
    // The 0 counts as true, as in Lua itself, so the scene is hidden.
    Run("SceneHide('a', 0)");
    EXPECT_EQ(Run("return SceneIsHidden('a')"), Results{"true"});
}

TEST_F(LuaSceneTest, PriorityAndAgentScenePropsTakeASceneNameOrResourceOnly) {
    Run("SceneOpen('a.scene')");
    Scene::UpdateAll();
    Scene *scene = Scene::FindActiveScene("a.scene");
    ASSERT_NE(scene, nullptr);
    PropertySet *sceneAgentProps = Agent::FindAgent("a.scene")->GetProps().GetObject();
    Run("resource = Load('a.scene')");
    // Makes sure the load worked; otherwise the resource row below would be testing nil.
    ASSERT_EQ(Run("return type(resource)"), Results{"table"});
    // A scene's own object (as SceneFind, AgentGetScene and SceneGetBottomScene give it) and an
    // agent's object name no scene resource: refused without a line; a value that is no script
    // object gets the reader's line.
    struct Case {
        const char *scene;
        bool accepted;
        size_t errorLines;
    };
    const Case cases[] = {
        {"'a'", true, 0},
        {"'a.scene'", true, 0},
        {"resource", true, 0},
        {"SceneFind('a')", false, 0},
        {"AgentGetScene('Guy')", false, 0},
        {"SceneGetBottomScene()", false, 0},
        {"AgentFind('Guy')", false, 0},
        {"SceneGetSceneAgent('a')", false, 0},
        {"true", false, 1},
    };
    // Goes up by one for each row, starting at 11, so a stored value can match only if that row's
    // own call wrote it.
    int priority = 10;
    for (const Case &c : cases) {
        const std::string argument = c.scene;
        const int before = scene->GetRenderPriority();
        // Lines does not empty the log, so the errors of a row are found as a difference.
        const size_t errors = Lines("ScriptError").size();
        ++priority;
        Run(("SceneSetRenderPriority(" + argument + ", " + std::to_string(priority) + ")").c_str());
        PropertySet::CallPendingCallbacks();
        const int *stored = sceneAgentProps->GetKeyValue<int>("Scene Render Priority", false);
        EXPECT_EQ(stored && *stored == priority, c.accepted) << argument;
        // A refused argument must leave the scene at its earlier priority, even after the
        // callbacks have run.
        EXPECT_EQ(scene->GetRenderPriority(), c.accepted ? priority : before) << argument;
        EXPECT_EQ(Run(("return SceneGetAgentSceneProps(" + argument + ", 'Guy') ~= nil").c_str()),
                  Results{c.accepted ? "true" : "false"})
            << argument;
        // Each row passes its argument to two functions, so the value true gives one error line
        // from each, two in all.
        EXPECT_EQ(Lines("ScriptError").size() - errors, 2 * c.errorLines) << argument;
    }
}

TEST_F(LuaSceneTest, StartRecordsAndNewSceneFiles) {
    Run("SceneOpen('a.scene')");
    Scene::UpdateAll();
    // Guy already has a record in the scene and Nobody has none, which makes the position call one
    // for an unknown agent. Guy is then added a second time, and New for the first time.
    Run("SceneSetAgentStartQuaternion('a', 'Guy', 0, 0, 0, 2) SceneSetAgentStartPosition('a', 'Nobody', 1, 2, 3) "
        "SceneAddAgent('a', 'Guy', 'guy') SceneAddAgent('a', 'New', 'guy')");
    Scene *scene = Scene::FindActiveScene("a.scene");
    ASSERT_NE(scene, nullptr);
    Quaternion start;
    // The key must be spelled exactly like this to find the stored value.
    ASSERT_TRUE(scene->FindAgentInfo("Guy")->mAgentSceneProps.GetKeyValue("Scene: Start Quaterion", start, false));
    // The quaternion is kept as given: its length is 2 and it is not normalized to 1.
    EXPECT_EQ(start.w, 2.0f);
    EXPECT_NE(scene->FindAgentInfo("New"), nullptr);
    // A new record goes to the end of the scene's list.
    EXPECT_EQ(scene->mAgentList.mpTail, scene->FindAgentInfo("New"));
    // Adding a record to a scene that is already open does not bring the agent to life.
    EXPECT_FALSE(Agent::FindAgent("New"));
    // Setting a start position for an unknown name must not create a record for it.
    EXPECT_EQ(Run("return SceneGetAgentSceneProps('a', 'Nobody')"), Results{"nil"});

    Run("SceneCreate('new.scene')");
    EXPECT_EQ(CountLines("Created \"new.scene\".", "FileSystem"), 1u);
    Handle<Scene> created{String("new.scene")};
    ASSERT_NE(created.GetObject(), nullptr);
    // A newly created scene file already contains the record of its scene agent, named after the
    // file.
    EXPECT_NE(created->FindAgentInfo("new.scene"), nullptr);
    // The name leads out of the folder, so no file may appear beside it.
    Run("SceneCreate('..\\\\up.scene')");
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "up.scene"));
}

} // namespace
