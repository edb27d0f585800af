/*
 * Checks that agents' places and attachments survive a saved game, and that a scene's records
 * follow capture, restore, reordering and import. Loading a save takes two calls, a request and
 * its processing, and leaves no scene active. The saved placements are kept aside and applied when
 * the next opened scene creates agents of the same names. Agents are therefore looked up again by
 * name after a load, since pointers taken before it belong to the old world.
 */
#include <string>
#include <vector>

#include "resource/SaveGame.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

class SceneSaveGameTest : public SceneTest {
protected:
    SceneSaveGameTest() {
        ScratchFolder::Write((mFolder.Path() / "game.lua").string(), "-- the game\n");
        // Saving learns the running script's name through this hook, so it names a file that
        // exists in the data folder. The hooks are global; the base class puts them back when the
        // test ends.
        SaveGameHooks::Get().currentScriptName = [] { return String("game.lua"); };
        WriteScene("room.scene", {{"Table", "", Vector3(1, 0, 0)}, {"Cup", "", Vector3(2, 0, 0)},
                                  {"Lamp", "", Vector3(3, 0, 0)}});
    }

    // The place relative to the parent, not in the world. The agent must exist, as the result of
    // the search is used directly.
    static Vector3 Local(const char *agent) { return Agent::FindAgent(agent)->GetNode()->mLocalTransform.mTrans; }
    static Node *Parent(const char *agent) { return Agent::FindAgent(agent)->GetNode()->mpParent; }
};

TEST_F(SceneSaveGameTest, ALoadedSavePutsEveryAgentBackWhereItWas) {
    Scene::QueueOpen("room.scene", "");
    Scene::UpdateAll();
    Ptr<Agent> table = Agent::FindAgent("Table");
    Ptr<Agent> cup = Agent::FindAgent("Cup");
    Ptr<Agent> lamp = Agent::FindAgent("Lamp");
    ASSERT_TRUE(table && cup && lamp);
    // The cup stands on the table; the lamp hangs from a bone of the table.
    Ptr<Node> bone = Node::Allocate();
    // A plain node without an agent of its own, so a save can refer to it only by its name and the
    // agent above it.
    bone->mName = "hook";
    bone->AttachTo(table->GetNode(), false);
    table->GetNode()->SetLocalPosition(Vector3(5, 0, 5));
    cup->GetNode()->AttachTo(table->GetNode(), false);
    // Set after attaching, so it counts from the table: one unit above it, wherever the table
    // stands.
    cup->GetNode()->SetLocalPosition(Vector3(0, 1, 0));
    lamp->GetNode()->AttachTo(bone, false);
    lamp->GetNode()->SetLocalPosition(Vector3(0, 2, 0));

    DCArray<SaveGame::AgentInfo> entries;
    SceneSubsystem::CollectAgentInfo(entries);
    ASSERT_EQ(entries.mSize, 3);
    // Entry 1 is the cup and entry 2 the lamp. The cup hangs on the table's own node, which leaves
    // the node name empty; the lamp needs both the agent and the bone.
    EXPECT_EQ(entries.mpStorage[1].mAttachedToAgent, "Table");
    EXPECT_EQ(entries.mpStorage[1].mAttachedToNode, "");
    EXPECT_EQ(entries.mpStorage[2].mAttachedToAgent, "Table");
    EXPECT_EQ(entries.mpStorage[2].mAttachedToNode, "hook");

    String name("slot");
    ASSERT_TRUE(SaveGame::Save(name));
    // Everything moves afterwards.
    lamp->GetNode()->Detach(false);
    bone->Detach(false);
    cup->GetNode()->Detach(false);
    // Neither the scene's (1, 0, 0) nor the saved (5, 0, 5), so the check after the load tells all
    // three apart.
    table->GetNode()->SetLocalPosition(Vector3(9, 9, 9));

    // Saved as "slot" but asked for with its extension. The request by itself loads nothing; the
    // next call does the work and resets the world.
    SaveGame::RequestLoad("slot.save");
    SaveGame::ProcessPendingLoad();
    EXPECT_FALSE(Scene::IsAnySceneActive());
    // The save's placements wait for the scene that brings their agents back.
    Scene::QueueOpen("room.scene", "");
    Scene::UpdateAll();
    EXPECT_EQ(Local("Table"), Vector3(5, 0, 5));
    EXPECT_EQ(Local("Cup"), Vector3(0, 1, 0));
    EXPECT_EQ(Parent("Cup"), Agent::FindAgent("Table")->GetNode());
    // The bone is not part of the scene: the lamp keeps its saved placement, unattached.
    EXPECT_EQ(Local("Lamp"), Vector3(0, 2, 0));
    EXPECT_EQ(Parent("Lamp"), nullptr);
}

TEST_F(SceneSaveGameTest, CaptureUnderABoneNamesTheBoneAndItsAgent) {
    Scene::QueueOpen("room.scene", "");
    Scene::UpdateAll();
    Scene *scene = Scene::GetFirstActiveScene();
    Ptr<Agent> table = Agent::FindAgent("Table");
    Ptr<Agent> lamp = Agent::FindAgent("Lamp");
    Ptr<Node> bone = Node::Allocate();
    bone->mName = "hook";
    bone->AttachTo(table->GetNode(), false);
    lamp->GetNode()->AttachTo(bone, false);
    // Writes the lamp's present attachment into its record, found by climbing from the bone to the
    // agent that owns it.
    scene->CaptureAgentInfo(lamp);
    PropertySet &props = scene->FindAgentInfo("Lamp")->mAgentSceneProps;
    String agent, node;
    d_bool attached = false;
    props.GetKeyValue("Scene: Attached", attached, false);
    props.GetKeyValue("Scene: Attach Agent", agent, false);
    props.GetKeyValue("Scene: Attach Node", node, false);
    EXPECT_TRUE(attached);
    EXPECT_EQ(agent, "Table");
    EXPECT_EQ(node, "hook");
    // Counts whole lines that are equal, so one capture must report exactly once.
    EXPECT_EQ(CountLines("CaptureAgentInfo: Captured \"Lamp\""), 1u);
    // Taken apart from the lowest node upwards, before the fixture tears down the world.
    lamp->GetNode()->Detach(false);
    bone->Detach(false);
}

TEST_F(SceneSaveGameTest, ATransientAddNeverMakesAKeptRecordTransient) {
    Scene::QueueOpen("room.scene", "");
    Scene::UpdateAll();
    Scene *scene = Scene::GetFirstActiveScene();
    Ptr<Agent> before = Agent::FindAgent("Cup");
    PropertySet &props = scene->FindAgentInfo("Cup")->mAgentSceneProps;
    Vector3 kept;
    props.GetKeyValue("Scene: Start Position", kept, true);
    // A live agent's record keeps its start values: they must not jump under it.
    Ptr<Agent> again = scene->AddAgent("Cup", Handle<PropertySet>(), Vector3(7, 7, 7), Quaternion(), true);
    // The name is taken, so the call hands back the living agent and makes no second one.
    EXPECT_EQ(again.get(), before.get());
    EXPECT_EQ(CountLines("An agent named \"Cup\" already exists!"), 1u);
    // Starts as true, so a lookup that finds no key would fail the check and not pass by accident.
    d_bool transient = true;
    props.GetKeyValue("Scene: Transient", transient, true);
    EXPECT_FALSE(transient);
    Vector3 start;
    props.GetKeyValue("Scene: Start Position", start, true);
    EXPECT_EQ(start, kept);
}

TEST_F(SceneSaveGameTest, RecordsReorderRestoreAndImport) {
    Handle<Scene> handle{String("room.scene")};
    Scene *scene = handle.GetObject();
    ASSERT_NE(scene, nullptr);
    // Table, Cup, Lamp becomes Lamp, Table, Cup. Moving a record before itself or before an
    // unknown name leaves the order alone.
    scene->MoveAgentBefore("Lamp", "Table");
    scene->MoveAgentBefore("Lamp", "Lamp");
    scene->MoveAgentBefore("Lamp", "Nobody");
    std::vector<std::string> order;
    for (Scene::AgentInfo *info = scene->mAgentList.mpHead; info; info = info->mpNext)
        order.emplace_back(info->mAgentName.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"Lamp", "Table", "Cup"}));

    // Activates the scene directly, without the queue, which creates its agents. It is paired with
    // the Shutdown at the end.
    scene->Initialize();
    Ptr<Agent> cup = Agent::FindAgent("Cup");
    cup->GetNode()->SetLocalPosition(Vector3(8, 8, 8));
    // Goes back from (8, 8, 8) to the record's start position, (2, 0, 0).
    scene->RestoreAgent(cup);
    EXPECT_EQ(Local("Cup"), Vector3(2, 0, 0));

    WriteScene("other.scene", {{"Cup", "", Vector3()}, {"Chair", "", Vector3(4, 0, 0)}});
    // The scene is active, so importing creates the chair's agent at once and puts its record
    // last. The cup's name is taken: it is reported and skipped, without stopping the import.
    scene->Import(Handle<Scene>(String("other.scene")));
    EXPECT_EQ(CountLines("Import: Can't import \"Cup\", an agent with the same name already exists in "
                         "\"room.scene\"."),
              1u);
    EXPECT_EQ(Local("Chair"), Vector3(4, 0, 0));
    EXPECT_EQ(scene->mAgentList.mpTail->mAgentName, "Chair");
    scene->Shutdown();
}

} // namespace
