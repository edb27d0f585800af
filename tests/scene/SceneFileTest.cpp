/*
 * Writes scenes into the scratch folder through the meta stream and checks both the bytes on disk
 * and what comes back from them. The tests on stored form read by a Handle, or by a stream into a
 * local Scene where the cache must stay out of it. The tests on the sample room copy its files in
 * first, then call Scene::QueueOpen and Scene::UpdateAll in that order, because a queued open
 * takes effect in the update. The frame time, the world-reset hook and the name-index switch are
 * global, so a test that changes one sets it back itself.
 */
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Shared/Elements/PathCaseResolver.h"
#include "scene/Mover.h"
#include "scene/PathMover.h"
#include "scene/PathTo.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "script/FrameTime.h"
#include "script/Periodic.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

class SceneFileTest : public SceneTest {
protected:
    // Reads from the disk by full path, past the engine's streams, so that a test can compare the
    // stored form itself.
    std::string FileBytes(const std::string &name) const { return ScratchFolder::Read((mFolder.Path() / name).string()); }
};

TEST_F(SceneFileTest, AnEmptyVisibleSceneIsItsHiddenFlagNameAndEmptyRecordBlock) {
    Scene scene;
    scene.mName = "a.scene";
    ASSERT_TRUE(WriteFile("a.scene", scene));
    // The engine's stream writes a bool as the character '0' or '1'.
    const std::string body("0"
                           "\x0F\x00\x00\x00"
                           "\x07\x00\x00\x00"
                           "a.scene"
                           "\x08\x00\x00\x00"
                           "\x00\x00\x00\x00",
                           24);
    // The name's block size is 15: 4 bytes for the size itself, 4 for the length and 7 for
    // "a.scene". The record block's 8 are its size and a count of zero. With the flag that makes 1
    // + 15 + 8 = 24 bytes, a length given explicitly because the text contains zero bytes.
    const std::string bytes = FileBytes("a.scene");
    // The stream's header stands before the body, so only the tail is compared. The size check
    // comes first because the subtraction below is unsigned: a file shorter than 24 bytes would
    // wrap it round to a huge offset.
    ASSERT_GE(bytes.size(), body.size());
    EXPECT_EQ(bytes.substr(bytes.size() - body.size()), body);

    // The members that are not stored keep their constructor's values.
    Handle<Scene> read{String("a.scene")};
    ASSERT_NE(read.GetObject(), nullptr);
    EXPECT_EQ(read->mName, "a.scene");
    EXPECT_FALSE(read->mbHidden);
    EXPECT_FALSE(read->mbActive);
    EXPECT_EQ(read->mTimeScale, 1.0f);
    EXPECT_EQ(read->mAgentList.mCount, 0);
}

TEST_F(SceneFileTest, RecordsReadBackWithoutTheTransientOnes) {
    Scene scene;
    scene.mName = "t.scene";
    scene.mbHidden = true;
    // The last argument is the transient flag. "Passing" stands between two kept records, so the
    // read also shows that skipping one in the middle does not lose the one after it.
    scene.AddAgentInfo("Kept", Handle<PropertySet>(), Vector3(1, 2, 3), Quaternion(0, 0, 1, 0), false);
    scene.AddAgentInfo("Passing", Handle<PropertySet>(), Vector3(), Quaternion(), true);
    scene.AddAgentInfo("Last", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_TRUE(WriteFile("t.scene", scene));

    Handle<Scene> read{String("t.scene")};
    ASSERT_NE(read.GetObject(), nullptr);
    EXPECT_TRUE(read->mbHidden);
    std::vector<std::string> names;
    for (Scene::AgentInfo *info = read->mAgentList.mpHead; info; info = info->mpNext)
        names.emplace_back(info->mAgentName.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Kept", "Last"}));
    Vector3 position;
    // The position went in as an argument of AddAgentInfo and comes back as a key of the record's
    // property set.
    EXPECT_TRUE(read->FindAgentInfo("Kept")->mAgentSceneProps.GetKeyValue("Scene: Start Position", position, true));
    EXPECT_EQ(position, Vector3(1, 2, 3));
}

// An older record's fields become its keys; a record that moved them already keeps its keys.
TEST_F(SceneFileTest, OlderRecordFieldsFillTheKeysOnce) {
    // One run for each value of the stored imported flag, with the position that must win.
    struct Case {
        bool imported;
        Vector3 expected;
    };
    // The field holds (1, 2, 3) and the key (4, 5, 6). With the flag false the field overwrites
    // the key; with it true the key stays.
    for (const Case &c : {Case{false, Vector3(1, 2, 3)}, Case{true, Vector3(4, 5, 6)}}) {
        Scene scene;
        scene.mName = "old.scene";
        // Built by hand and not by AddAgentInfo, so that the field and the key can disagree. The
        // list takes the raw pointer, and the test does not delete it.
        auto *info = new Scene::AgentInfo;
        info->mAgentName = "Old";
        info->mStartPos = Vector3(1, 2, 3);
        info->mStartQuat = Quaternion(0, 1, 0, 0);
        info->mbVisible = false;
        info->mbAttached = true;
        info->mAttachAgent = "Other";
        info->mbMembersImportedIntoSceneProps = c.imported;
        info->mAgentSceneProps.SetKeyValue("Scene: Start Position", Vector3(4, 5, 6));
        scene.mAgentList.AddTail(info);
        ASSERT_TRUE(WriteFile("old.scene", scene));

        // Reading by stream into a local scene gives each round the file just written, whatever
        // the object cache holds under the repeated name.
        Scene read;
        MetaStream stream;
        ASSERT_TRUE(stream.Open("old.scene", MetaStream::eMode_Read));
        PerformMetaOperation(&read, Describe<Scene>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
        ASSERT_FALSE(stream.HasFailed());
        Scene::AgentInfo *record = read.FindAgentInfo("Old");
        ASSERT_NE(record, nullptr);
        // Reading sets the flag even when the file said false. Without that, a record written
        // again would have its fields put over its keys a second time.
        EXPECT_TRUE(record->mbMembersImportedIntoSceneProps);
        PropertySet &props = record->mAgentSceneProps;
        Vector3 position;
        EXPECT_TRUE(props.GetKeyValue("Scene: Start Position", position, false));
        EXPECT_EQ(position, c.expected);
        Quaternion rotation;
        // The lookup goes by this exact spelling. The key must be there in both rounds although
        // the test sets no rotation key itself; when already imported, its y is 0 and not the
        // field's 1.
        EXPECT_TRUE(props.GetKeyValue("Scene: Start Quaterion", rotation, false));
        EXPECT_EQ(rotation.y, c.imported ? 0.0f : 1.0f);
        // The result of the lookup is left unchecked because the string starts empty: in the
        // imported round a missing key and an empty one are equally right.
        String attachAgent;
        props.GetKeyValue("Scene: Attach Agent", attachAgent, false);
        EXPECT_EQ(attachAgent, c.imported ? "" : "Other");
    }
}

TEST_F(SceneFileTest, ARecordCountBeyondTheBlockFailsTheLoad) {
    // The scene's members, then a record block whose count promises far more than it holds.
    Scene scene;
    scene.mName = "bad.scene";
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String((mFolder.Path() / "bad.scene").string().c_str()), MetaStream::eMode_Write));
    // Calling the default serializer directly writes the members alone. WriteFile goes through
    // PerformMetaOperation, which adds the scene's real record block, and the block below has to
    // be forged.
    Meta::MetaOperation_Serialize(&scene, Describe<Scene>(), nullptr, &stream);
    stream.BeginBlock();
    // 1048576 records are promised, yet the block ends right after these four bytes. The load must
    // compare the count with the room left in the block before it believes it.
    int32_t count = 0x100000;
    stream.serialize_number(count);
    stream.EndBlock();
    ASSERT_TRUE(stream.Close());

    // A failed load shows as a null object, and the reason is looked for on the console as part of
    // a line, so the rest of its wording is free.
    Handle<Scene> read{String("bad.scene")};
    EXPECT_EQ(read.GetObject(), nullptr);
    bool reported = false;
    for (const std::string &line : Lines())
        reported = reported || line.find("agent records cannot fit") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(SceneFileTest, SceneTypeNamesAndOperations) {
    MetaClassDescription *scene = Describe<Scene>();
    EXPECT_STREQ(scene->mpExt, "scene");
    EXPECT_STREQ(scene->mpDescription, "Scene File");
    EXPECT_STREQ(scene->mpTypeName, "class Scene");
    EXPECT_STREQ(Describe<Scene::AgentInfo>()->mpTypeName, "class Scene::AgentInfo");
    EXPECT_STREQ(Describe<Agent>()->mpTypeName, "class Agent");
    float length = 0.0f;
    Scene object;
    // The operations pass their data through the last, untyped argument: here the length comes out
    // through it, below the new name goes in. The pointer's type must therefore fit the operation.
    PerformMetaOperation(&object, scene, nullptr, MetaOp_GetLengthID, nullptr, &length);
    EXPECT_EQ(length, 1.0f);
    String name("renamed.scene");
    PerformMetaOperation(&object, scene, nullptr, MetaOp_SetObjectNameID, nullptr, &name);
    EXPECT_EQ(object.mName, "renamed.scene");
    // Walks the chain of member descriptions and compares it in order, so a member that is
    // renamed, added, dropped or moved shows up here.
    std::vector<std::string> members;
    for (MetaMemberDescription *member = Describe<Scene::AgentInfo>()->mpFirstMember; member;
         member = member->mpNextMember)
        members.emplace_back(member->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mpAgent", "mAgentName", "mStartPos", "mStartQuat", "mbVisible",
                                                 "mbTransient", "mbAttached", "mAttachAgent", "mAttachAgentNode",
                                                 "mAgentSceneProps", "mbMembersImportedIntoSceneProps"}));
}

} // namespace

namespace {

// The scene and the class sets this program can read: the room's and the hero's classes name meshes
// and skeletons, classes of the render and animation subsystems, and are left out (those agents
// come without a class).
void CopySampleScene(const std::filesystem::path &folder) {
    // copy_file throws when a sample is missing or its target exists, so the test ends here and
    // does not go on with half a scene.
    for (const char *name : {"room.scene", "room.wbox", "module_scene.prop", "module_path_to.prop",
                             "module_camera.prop", "module_light.prop", "agent_prop.prop", "agent_walker.prop"})
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name,
                                   folder / name);
}

// The sample game's scene, as its tool wrote it, opens with the cup on the table.
TEST_F(SceneFileTest, TheSampleSceneOpens) {
    CopySampleScene(mFolder.Path());
    Scene::QueueOpen("room.scene", "");
    Scene::UpdateAll();
    Scene *scene = Scene::FindActiveScene("room.scene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Agent::GetAgentList().mCount, 14) << "the scene agent, three props, the walker, the room, the "
                                                     "hero, the innkeeper, the light, the camera, the subtitle "
                                                     "line and three choice lines";
    Ptr<Agent> cup = Agent::FindAgent("Cup");
    ASSERT_NE(cup.get(), nullptr);
    EXPECT_EQ(cup->GetNode()->mpParent, Agent::FindAgent("Table")->GetNode());
    // The text lines ride with the camera.
    for (const char *line : {"Subtitles", "Choice 1", "Choice 2", "Choice 3"}) {
        // The line is streamed into each check, since a failure in the loop would not otherwise
        // say which of the four it was.
        Ptr<Agent> agent = Agent::FindAgent(line);
        ASSERT_NE(agent.get(), nullptr) << line;
        EXPECT_EQ(agent->GetNode()->mpParent, Agent::FindAgent("Camera")->GetNode()) << line;
    }
    // The scene agent carries the scene component, which set the ambient colour.
    Ptr<Agent> sceneAgent = scene->GetSceneAgent();
    ASSERT_NE(sceneAgent.get(), nullptr);
    EXPECT_TRUE(sceneAgent->InheritsFrom("module_scene.prop"));
    EXPECT_EQ(sceneAgent->GetNode()->GetObjDataList().mCount, 1);
    Color color;
    EXPECT_TRUE(sceneAgent->GetProps()->GetKeyValue("Ambient Color", color, true));
    // The value is looked for twice, in the scene agent's property and in the scene, to show that
    // the component passed it on. 0.25 is exact in binary, so plain equality holds.
    EXPECT_EQ(color.b, 0.25f);
    EXPECT_EQ(scene->GetAmbientColor().b, 0.25f);
}

// Data made on a case-insensitive file system: the sample scene's files named in capitals on disk.
// The room opens (found through the name index and by the walk over folders), and while it loads a
// name asked again has its case matched once: the folder's listing is not read for it again.
uint64_t gListingsForRepeats = 0;

// Runs as the world-reset hook, without argument or result, so the count leaves through the
// global.
void AskTheRoomsNameThrice() {
    PathCaseResolver &resolver = PathCaseResolver::Instance();
    // The current directory has to be the data folder here. O_PATH gives a descriptor that names
    // the folder without opening it for reading.
    const int folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const uint64_t before = resolver.ListingsRead();
    // The checks inside are EXPECT, not ASSERT: a fatal one would return before the descriptor is
    // closed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(resolver.MatchIn(folder, "Room.Scene"), "ROOM.SCENE");
    // The resolver keeps a running total, so the three questions' share is the difference.
    gListingsForRepeats = resolver.ListingsRead() - before;
    close(folder);
}

TEST_F(SceneFileTest, TheSampleSceneOpensFromFilesInCapitalsMatchingEachNameOnce) {
    CopySampleScene(mFolder.Path());
    // The iteration may come upon an entry it has already renamed. Its name is then in capitals,
    // and renaming a file to itself changes nothing.
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(mFolder.Path())) {
        std::string upper = entry.path().filename().string();
        // Only a to z are shifted: "room.scene" becomes "ROOM.SCENE", with the dot kept.
        for (char &c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        std::filesystem::rename(entry.path(), mFolder.Path() / upper);
    }
    // Changed in the future: the folder's listing is never trusted from its time.
    timespec later{};
    clock_gettime(CLOCK_REALTIME, &later);
    // An hour ahead. This has to follow the renames, as each of them sets the folder's
    // modification time to the present.
    later.tv_sec += 3600;
    const timespec times[2] = {later, later};
    ASSERT_EQ(utimensat(AT_FDCWD, mFolder.Path().c_str(), times, 0), 0);
    for (const bool index : {true, false}) {
        SCOPED_TRACE(index ? "name index" : "walk over folders");
        DirectoryWin32::UseNameIndex(index);
        Scene::SetWorldResetSteps(&AskTheRoomsNameThrice); // runs within the room's load
        // A value that fails the check below if the hook does not run during the load.
        gListingsForRepeats = 99;
        Scene::QueueOpen("room.scene", "");
        Scene::UpdateAll();
        // The hook and the index switch go back before the first ASSERT, which would leave the
        // test and hand them on to later ones.
        Scene::SetWorldResetSteps(nullptr);
        DirectoryWin32::UseNameIndex(true);
        ASSERT_NE(Scene::FindActiveScene("room.scene"), nullptr);
        EXPECT_EQ(Agent::GetAgentList().mCount, 14);
        // One listing is allowed for the first question; the two repeats must do without.
        EXPECT_LE(gListingsForRepeats, 1u);
        // The second round has to load the room anew by the other way of finding files.
        Scene::ResetGameWorld();
    }
}

// The sample room's walker walks around the table to the far side of it, over the room's walk
// boxes, which the scene agent's key loaded.
TEST_F(SceneFileTest, TheSampleWalkerWalksAroundTheTable) {
    CopySampleScene(mFolder.Path());
    Scene::QueueOpen("room.scene", "");
    Scene::UpdateAll();
    Scene *scene = Scene::FindActiveScene("room.scene");
    ASSERT_NE(scene, nullptr);
    WalkBoxes *floor = scene->GetWalkBoxes().GetObject();
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->mTris.mSize, 96);
    Ptr<Agent> walker = Agent::FindAgent("Walker");
    ASSERT_NE(walker.get(), nullptr);
    // PathTo must have come with the scene's load. The flag false asks for it without making one,
    // unlike the call for the PathMover below.
    ASSERT_NE(walker->GetNode()->GetObjData<PathTo>(String(), false), nullptr);

    PathMover *pathMover = walker->GetNode()->GetObjData<PathMover>(String(), true);
    pathMover->SetAgent(walker);
    Ptr<PlaybackController> controller = pathMover->PathTo(Vector3(0.0f, 0.0f, 4.0f));
    ASSERT_NE(controller.get(), nullptr);
    ASSERT_NE(pathMover->mpPath.get(), nullptr);
    EXPECT_GT(pathMover->mpPath->mPath.mCount, 1); // the table stands in the straight way
    EXPECT_GT(pathMover->mpPath->GetTotalLength(), 4.0f);
    bool crossedTable = false;
    // Ends as soon as the mover lets go of its controller. The limit of 400 frames of 0.05, 20
    // seconds of game time, keeps a walk that does not finish from hanging the test.
    for (int frame = 0; frame < 400 && pathMover->mpController; ++frame) {
        gFrameTime = 0.05f;
        PlaybackController::UpdateAll(gFrameTime);
        Mover::UpdateAll(gFrameTime);
        Periodic::UpdateAll();
        const Vector3 at = walker->GetNode()->GetWorldTransform().mTrans;
        // The table counts as a square of 0.45 to each side of (0, 2). A walker at x 0.3, z 2.2 is
        // inside; one at x 0.5, z 2 is beside it. Once set, the flag stays set.
        crossedTable = crossedTable || (std::fabs(at.x) < 0.45f && std::fabs(at.z - 2.0f) < 0.45f);
    }
    gFrameTime = 0.0f;
    EXPECT_FALSE(crossedTable);
    // An empty controller tells that the walk ended by itself and the loop did not just run out of
    // frames.
    EXPECT_EQ(pathMover->mpController.get(), nullptr);
    const Vector3 end = walker->GetNode()->GetWorldTransform().mTrans;
    EXPECT_NEAR(end.x, 0.0f, 1e-4f);
    EXPECT_NEAR(end.z, 4.0f, 1e-4f);
    // Ends leftover controllers while the scene still stands; the fixture resets the world before
    // its own call.
    PlaybackController::KillAll();
}

} // namespace
