/*
 * Runs saves and loads of a game against real files in a scratch folder. In the first fixture,
 * property sets are changed, saved, changed again and loaded back, while global hooks record what
 * the load asks of the layers above. A load has two steps, a request that stays pending and the
 * processing that carries it out. The second fixture makes the folders refuse writes and checks
 * the answer, the files left behind and the warning. Both fixtures put default hooks back at their
 * end, because the hooks outlive a test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ResourceRequester.h"
#include "resource/SaveGame.h"
#include "resource/SaveGameHooks.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/resource/ResourceFixtures.h"
#include "tests/support/LogCapture.h"

namespace {

// What the layers above did, in order, through the hooks.
std::vector<std::string> gCalls;
// Read through the currentScriptName hook during a save, so a test sets it before saving to choose
// the script that the record names.
String gScript;

class SaveGameTest : public ResourceTest {
protected:
    // The save folder is searched first, then the game's data folder, the scratch folder itself.
    SaveGameTest() {
        std::filesystem::create_directories(Home());
        // A load is refused when its script is not among the game's files, so this one must exist
        // for any load to go through.
        ScratchFolder::Write(Data("game.lua"), "-- the game\n");
        home = std::make_unique<DirectoryWin32>(fsfix::EnginePath(Home(), true), true);
        data = std::make_unique<DirectoryWin32>(fsfix::EnginePath(folder.Path(), true), false);
        fileSystem.AddDirectory(home.get());
        fileSystem.AddDirectory(data.get());
        // New saves are created in the home directory, here the save folder and not the data
        // folder.
        fileSystem.SetHomeDirectory(home.get());
        gCalls.clear();
        gScript = "game.lua";
        SaveGameHooks &hooks = SaveGameHooks::Get();
        hooks.currentScriptName = [] { return gScript; };
        hooks.queueScript = [](const String &name) { gCalls.push_back("queue " + std::string(name.c_str())); };
        hooks.closeScripts = [] { gCalls.push_back("close scripts"); };
        hooks.resetGameWorld = [] { gCalls.push_back("reset world"); };
    }
    // Replaces the whole set of hooks, so those that a single test adds, such as the agent ones,
    // go as well.
    ~SaveGameTest() override { SaveGameHooks::Get() = SaveGameHooks(); }

    // The save folder; its name holds " - " and a number, which no save name may take for its own.
    std::filesystem::path Home() const { return folder.Path() / "Saves - 42"; }
    // A file of the data folder (file lookups move the working directory).
    std::string Data(const char *name) const { return (folder.Path() / name).string(); }
    void WriteData(const char *name, std::vector<std::pair<std::string, int>> keys) { WriteSet(Data(name), {}, keys); }

    // The save writes the completed name back into its argument, hence the local String. A test
    // that wants that name calls SaveGame::Save itself.
    static bool Save(const char *name) {
        String text(name);
        return SaveGame::Save(text);
    }
    // Both steps of a load in one go, for tests that do not look at the pending state between
    // them.
    static void Load(const char *name) {
        SaveGame::RequestLoad(String(name));
        SaveGame::ProcessPendingLoad();
    }
    // The record at the start of a save file.
    static SaveGame ReadRecord(const char *name) {
        SaveGame record;
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String(name), MetaStream::eMode_Read));
        PerformMetaOperation(&record, Describe<SaveGame>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                             &stream);
        return record;
    }
    static std::vector<std::string> Names(const Set<String> &names) {
        return std::vector<std::string>(names.begin(), names.end());
    }
    // Gives a set even when no file has that name, which is how the tests make their runtime sets.
    static Handle<PropertySet> Runtime(const char *name) { return SaveGame::GetRuntimeProperties(String(name)); }
    // Null when the key is missing. Without parents only the set's own keys count, which is what
    // shows whether a key was pruned; callers that dereference the result need the key to be
    // there.
    static const int *Int(Handle<PropertySet> &set, const char *key, bool parents = false) {
        return set->GetKeyValue<int>(key, parents);
    }

    // Gets the two directories as raw pointers; the fixture owns them, and they must live as long
    // as files are looked up.
    FileSysBase fileSystem;
    std::unique_ptr<DirectoryWin32> home;
    std::unique_ptr<DirectoryWin32> data;
};

using Strings = std::vector<std::string>;

TEST_F(SaveGameTest, ASaveAndALoadRoundTripTheRuntimeAndChangedSets) {
    WriteData("designated.prop", {{"a", 1}, {"b", 2}});
    WriteData("changed.prop", {{"door", 0}});
    Handle<PropertySet> logic = Runtime("runtime_game_logic.prop");
    logic->AddParent(Handle<PropertySet>(String("designated.prop")));
    logic->SetKeyValue("a", 1); // the parent's value: pruned from the file only
    // The parent has 2 here, so this key differs and is stored; the next one is unknown to the
    // parent and is stored too.
    logic->SetKeyValue("b", 3);
    logic->SetKeyValue("c", 4);
    {
        // Both handles of this block are gone before the save, so the save has to find the sets
        // without the test holding them.
        Handle<PropertySet> agent = Runtime("agent_Guy.prop");
        agent->SetKeyValue("x", 1);
        agent->SetKeyValue("y", 2);
        Handle<PropertySet> changed(String("changed.prop"));
        changed->SetKeyValue("door", 1);
        // Changing a key does not mark a set for saving by itself: plain.prop in the next test has
        // a changed key but no flag and is left out.
        changed->mPropertyFlags.mFlags |= SaveGame::kChangedByScriptFlag;
    }

    String name("slot");
    ASSERT_TRUE(SaveGame::Save(name));
    EXPECT_EQ(name, "slot.save");
    EXPECT_EQ(fsfix::ChannelLines(console, "FileSystem").back(),
              "Created \"" + fsfix::EnginePath(Home() / "slot.save") + "\".");
    // The running sets keep every key.
    ASSERT_NE(Int(logic, "a"), nullptr);
    const SaveGame record = ReadRecord("slot.save");
    EXPECT_EQ(record.mLuaDoFile, "game.lua");
    // The names come back in the order of the set, not of creation: the logic set was made first
    // but is listed second.
    EXPECT_EQ(Names(record.mRuntimePropNames), Strings({"agent_Guy.prop", "runtime_game_logic.prop"}));
    EXPECT_EQ(Names(record.mAdditionalPropNames), Strings({"changed.prop"}));

    // Play goes on, then the save is loaded back.
    logic->SetKeyValue("b", 99);
    logic->RemoveKey("c");
    Runtime("agent_Guy.prop")->ClearKeys();
    Handle<PropertySet>(String("changed.prop"))->SetKeyValue("door", 2);
    Load("slot");

    // The world is reset while the scripts are still open, and the saved script is queued only
    // after they are closed.
    EXPECT_EQ(gCalls, Strings({"reset world", "close scripts", "queue game.lua"}));
    // The handle from before the load sees the loaded keys. The running set had its own "a" until
    // now; the file left it out as equal to the parent's, so the load must drop it, and the value
    // 1 is then found only through the parent.
    EXPECT_EQ(Int(logic, "a"), nullptr);
    EXPECT_EQ(*Int(logic, "a", true), 1);
    EXPECT_EQ(*Int(logic, "b"), 3);
    EXPECT_EQ(*Int(logic, "c"), 4);
    // The parent was already listed before the load, so a load that added to the list would give
    // two.
    ASSERT_EQ(logic->mParentList.size(), 1u);
    EXPECT_EQ(logic->mParentList.front().GetObjectName(), "designated.prop");
    Handle<PropertySet> agent = Runtime("agent_Guy.prop");
    EXPECT_EQ(*Int(agent, "x"), 1);
    EXPECT_EQ(*Int(agent, "y"), 2);
    EXPECT_EQ(agent->mPropertyFlags.mFlags & SaveGame::kRuntimeFlag, SaveGame::kRuntimeFlag);
    Handle<PropertySet> changed(String("changed.prop"));
    EXPECT_EQ(*Int(changed, "door"), 1);
    EXPECT_EQ(SaveGame::GetLoadedSave().mLuaDoFile, "game.lua");
}

TEST_F(SaveGameTest, WhichSetsASaveStores) {
    WriteData("scene.prop", {{"k", 1}});
    Handle<PropertySet> sceneSet(String("scene.prop"));
    // The value that a set's own "Runtime: Visible" is measured against: true there changes
    // nothing, false is a difference worth storing.
    sceneSet->SetKeyValue("Scene: Start Visibility", d_bool(true));
    struct Case {
        const char *name;
        int32_t flags;
        int visible; // own "Runtime: Visible" (-1: none)
        int k;       // own k (0: none; 1 is the parent's value)
    };
    // 0x110 is 0x10 and 0x100 together. The parent has k as 1, so an own k of 1 is pruned and an
    // own k of 2 stays. A set is stored only if it has a flag and some key is left after pruning.
    const Case cases[] = {
        {"same_visibility.prop", 0x10, 1, 0},  // nothing but an unchanged visibility: left out
        {"other_visibility.prop", 0x10, 0, 0}, // stored
        {"redundant.prop", 0x110, -1, 1},      // no own key left after pruning: left out
        {"changed_only.prop", 0x100, -1, 1},   // likewise
        {"both_flags.prop", 0x110, -1, 2},     // stored once, as a runtime set
        {"plain.prop", 0, -1, 2},              // neither flag: left out
    };
    std::vector<Handle<PropertySet>> sets;
    for (const Case &c : cases) {
        sets.push_back(Runtime(c.name));
        PropertySet &set = *sets.back().GetObject();
        // Replaces whatever flags the set came with, so that each case has exactly its own.
        set.mPropertyFlags.mFlags = c.flags;
        set.AddParent(sceneSet);
        if (c.visible >= 0)
            set.SetKeyValue("Runtime: Visible", d_bool(c.visible != 0));
        if (c.k)
            set.SetKeyValue("k", c.k);
    }
    ASSERT_TRUE(Save("which"));
    const SaveGame record = ReadRecord("which.save");
    EXPECT_EQ(Names(record.mRuntimePropNames), Strings({"both_flags.prop", "other_visibility.prop"}));
    // The set with both flags is already in the runtime list and must not appear here as well.
    EXPECT_TRUE(record.mAdditionalPropNames.empty());
    // Pruning worked on copies: the running sets keep their keys.
    EXPECT_NE(sets[2]->GetKeyValue<int>("k", false), nullptr);
}

TEST_F(SaveGameTest, OfTwoLoadRequestsInAFrameTheLaterIsLoaded) {
    // Needed for the load of the second save, which is refused if its script does not exist.
    ScratchFolder::Write(Data("other.lua"), "");
    ASSERT_TRUE(Save("first"));
    gScript = "other.lua";
    ASSERT_TRUE(Save("second"));
    SaveGame::RequestLoad(String("first"));
    // Takes the place of the request before it; requests do not queue up.
    SaveGame::RequestLoad(String("second"));
    SaveGame::ProcessPendingLoad();
    EXPECT_EQ(gCalls.back(), "queue other.lua");
    EXPECT_FALSE(SaveGame::IsLoadPending());
    gCalls.clear();
    // The first call used up the request, so another one without a new request does nothing.
    SaveGame::ProcessPendingLoad();
    EXPECT_TRUE(gCalls.empty());
}

// A save that cannot be used leaves the running game as it was: no reset, no teardown, no script.
TEST_F(SaveGameTest, AnUnusableSaveLeavesTheGameRunning) {
    Handle<PropertySet> logic = Runtime("runtime_game_logic.prop");
    logic->SetKeyValue("a", 1);
    ASSERT_TRUE(Save("good"));
    // In turn: a path out of the folder, a script that does not exist, a name without the script
    // extension, an absolute path and an empty name.
    for (const char *script : {"..\\outside.lua", "missing.lua", "notes.txt", "/abs/game.lua", ""}) {
        gScript = script;
        // Saving accepts any script name; it is the load that refuses it.
        ASSERT_TRUE(Save("bad_script"));
        Load("bad_script");
        EXPECT_TRUE(gCalls.empty()) << script;
        EXPECT_NE(console.Lines().back().find("names no script of the game"), std::string::npos) << script;
    }
    // A damaged file: the save cut short.
    const std::filesystem::path good = Home() / "good.save";
    // Only the last 20 bytes go, so the damage sits at the end of the file and still has to be
    // noticed before anything running is touched.
    std::filesystem::resize_file(good, std::filesystem::file_size(good) - 20);
    Load("good");
    EXPECT_TRUE(gCalls.empty());
    // No file at all.
    Load("missing");
    EXPECT_TRUE(gCalls.empty());
    // A load that fails uses up its request too and is not tried again.
    EXPECT_FALSE(SaveGame::IsLoadPending());
    EXPECT_EQ(*Int(logic, "a"), 1);
}

TEST_F(SaveGameTest, TheRecordSerializesThroughItsOwnOperation) {
    const MetaOperationDescription *record = Describe<SaveGame>()->mMetaOperations[MetaOp_Serialize];
    ASSERT_NE(record, nullptr);
    // Compares the function itself: an entry for serializing that led to some other function would
    // pass the null check above but fail here.
    EXPECT_EQ(record->mpOpFn, &SaveGame::MetaOperation_Serialize);
}

TEST_F(SaveGameTest, SaveNamesStayInTheSaveFolder) {
    // Climbs with either slash, a climb hidden behind a subfolder, rooted paths, a drive letter
    // and the empty name. Each is tried as a check, as a save and as a load request, since each
    // way in has to refuse it.
    for (const char *name : {"..\\escape", "../escape", "sub\\..\\..\\escape", "\\rooted", "/tmp/rooted", "C:\\x", ""}) {
        EXPECT_FALSE(SaveGame::IsSafeName(String(name))) << name;
        EXPECT_FALSE(Save(name)) << name;
        SaveGame::RequestLoad(String(name));
        EXPECT_FALSE(SaveGame::IsLoadPending()) << name;
    }
    // One level above the save folder is the scratch folder itself, where "../escape" would have
    // landed.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "escape.save"));
    // Two dots inside a name and a colon that follows no drive letter are harmless, and a name may
    // already have its number and extension.
    for (const char *name : {"slot", "slot - 3.save", "a..b", "Chapter 2: Dawn"})
        EXPECT_TRUE(SaveGame::IsSafeName(String(name))) << name;
}

TEST_F(SaveGameTest, IncrementalNamesCountOnFromTheHighestNumberOfTheirBase) {
    // Empty files will do, because the numbers are taken from the file names alone.
    for (const char *file : {"slot - 1.save", "slot - 7.save", "other - 9.save"})
        ScratchFolder::Write((Home() / file).string(), "");
    // The number in the argument is cut off to get the base "slot". The highest on disk for that
    // base is 7, so 8 follows; the 9 belongs to another base.
    EXPECT_EQ(SaveGame::GetIncrementalSaveName(String("slot - 3.save")), "slot - 8.save");
    EXPECT_EQ(SaveGame::GetIncrementalSaveName(String("fresh")), "fresh - 1.save");
    EXPECT_EQ(SaveGame::GetIncrementalSaveName(String("")), "");
}

TEST_F(SaveGameTest, AgentPlacementsAreAppliedOnceTheirAgentsExist) {
    // Static, so that the hooks below can use them without a capture. They are cleared first
    // because they keep their contents if the test is run again in the same process.
    static std::vector<std::string> live;
    static std::vector<std::string> placed;
    live.clear();
    placed.clear();
    SaveGameHooks &hooks = SaveGameHooks::Get();
    hooks.collectAgentInfo = [](DCArray<SaveGame::AgentInfo> &entries) {
        for (const char *name : {"Boat", "Guy"}) {
            SaveGame::AgentInfo &entry = entries.Push_Back();
            entry.mAgentName = name;
            entry.mPosition = Vector3(1, 2, 3);
        }
        // Index 1 is Guy, the second entry pushed: Guy is attached to Boat.
        entries.mpStorage[1].mbAttached = true;
        entries.mpStorage[1].mAttachedToAgent = "Boat";
    };
    // False means that the agent does not exist yet, and the entry is offered again at the next
    // call; true settles it.
    hooks.applyAgentInfo = [](const SaveGame::AgentInfo &entry) {
        if (std::find(live.begin(), live.end(), entry.mAgentName.c_str()) == live.end())
            return false;
        placed.push_back(entry.mAgentName.c_str());
        return true;
    };
    ASSERT_TRUE(Save("agents"));
    Load("agents");
    const DCArray<SaveGame::AgentInfo> &loaded = SaveGame::GetLoadedSave().mAgentInfo;
    ASSERT_EQ(loaded.mSize, 2);
    EXPECT_EQ(loaded.mpStorage[1].mAttachedToAgent, "Boat");
    EXPECT_TRUE(loaded.mpStorage[1].mbAttached);
    EXPECT_EQ(loaded.mpStorage[0].mPosition.z, 3.0f);

    // Guy is placed in the first call although the agent he is attached to does not exist yet. The
    // second call places Boat, and the third finds nothing left, so neither name appears twice.
    live = {"Guy"};
    SaveGame::ApplyAgentInfo();
    live = {"Guy", "Boat"};
    SaveGame::ApplyAgentInfo();
    SaveGame::ApplyAgentInfo();
    EXPECT_EQ(placed, Strings({"Guy", "Boat"}));
}

} // namespace

namespace {

// Who asks, for the line that names a save that cannot be written.
class ScriptLine final : public ResourceRequester {
public:
    void Describe(std::string &out) const override { out += "SaveGame (game.lua:3)"; }
};

// Puts a folder's mode back when the test ends, so that the scratch folder can be removed.
class ModeGuard {
public:
    // The mode is read here, so the guard must be built before the test changes it.
    explicit ModeGuard(std::filesystem::path path) : mPath(std::move(path)) {
        mMode = std::filesystem::status(mPath).permissions();
    }
    ~ModeGuard() {
        // The overload with an error code does not throw, as a destructor must not; a path that is
        // gone by then is simply passed over.
        std::error_code ignored;
        std::filesystem::permissions(mPath, mMode, ignored);
    }
    // A copy would put the mode back a second time, at the end of its own life.
    ModeGuard(const ModeGuard &) = delete;
    ModeGuard &operator=(const ModeGuard &) = delete;

private:
    std::filesystem::path mPath;
    std::filesystem::perms mMode;
};

// A game installed where the player cannot write: its data folder is the home directory, and a user
// directory (QUORVANE_USER_DIRECTORY), when there is one, is searched before it.
class ReadOnlyInstallTest : public ResourceTest {
protected:
    ~ReadOnlyInstallTest() override { SaveGameHooks::Get() = SaveGameHooks(); }

    // Without a user directory the data folder is the only one searched. Can be called again
    // within a test, as the table of refusals does for each case.
    void Install(const std::filesystem::path &data, const std::filesystem::path *user) {
        // Replaced before the directories, since the earlier file system has raw pointers to those
        // that are exchanged below.
        fileSystem = std::make_unique<FileSysBase>();
        if (user) {
            std::filesystem::create_directories(*user);
            userDirectory = std::make_unique<DirectoryWin32>(fsfix::EnginePath(*user, true), true);
            fileSystem->AddDirectory(userDirectory.get());
        }
        std::filesystem::create_directories(data);
        dataDirectory = std::make_unique<DirectoryWin32>(fsfix::EnginePath(data, true), true);
        fileSystem->AddDirectory(dataDirectory.get());
        fileSystem->SetHomeDirectory(dataDirectory.get());
        fileSystem->ResetWorkingDirectory();
        SaveGameHooks::Get().currentScriptName = [] { return String("game.lua"); };
    }
    // The folder's path becomes a regular file, which no one can create files below, root neither.
    static void ReplaceByFile(const std::filesystem::path &path) {
        // The folder may be the working directory, so the process steps into its parent before
        // removing it.
        std::filesystem::current_path(path.parent_path());
        std::filesystem::remove_all(path);
        ScratchFolder::Write(path.string(), "a file where the folder was");
    }
    static bool Save(const char *name) {
        String text(name);
        return SaveGame::Save(text);
    }
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    std::vector<std::string> Warnings() {
        std::vector<std::string> lines;
        for (const std::string &line : log.Lines())
            if (line.rfind("WARNING [FileSystem]", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    LogCapture log;
    std::unique_ptr<FileSysBase> fileSystem;
    std::unique_ptr<DirectoryWin32> userDirectory;
    std::unique_ptr<DirectoryWin32> dataDirectory;
};

} // namespace

// Each way a data folder refuses a save, as root too: the save answers false, the save written
// before stays whole with its mode, and one line names the file, the folder, the reason, who asked
// and how to give the game a folder it can write.
TEST_F(ReadOnlyInstallTest, ASaveThatCannotBeWrittenIsNamedOnceAndTheOldSaveIsKept) {
    struct Case {
        const char *name;
        const char *reason;
        bool oldSave;
    };
    // The reason is the system's own error text. It is compared with the warning and also selects
    // the setup below; the last field says whether a good save is written first.
    const Case cases[] = {{"a file where the folder should be", "Not a directory", false},
                          {"a folder where the save should be", "Is a directory", false},
                          {"a disk without room", "File too large", true},
                          {"a folder without write permission", "Permission denied", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool permissions = std::string(c.reason) == "Permission denied";
        if (permissions && geteuid() == 0)
            continue; // root writes whatever the mode says
        // A folder for each case, so that what one leaves behind cannot affect the next.
        const std::filesystem::path data = folder.Path() / (std::string("install ") + c.name);
        const std::filesystem::path save = data / "slot.save";
        Install(data, nullptr);
        // Only after the install, which needs a real folder to set up its directories.
        if (std::string(c.reason) == "Not a directory")
            ReplaceByFile(data);
        if (std::string(c.reason) == "Is a directory")
            std::filesystem::create_directories(save);
        std::string old;
        if (c.oldSave) {
            ASSERT_TRUE(Save("slot"));
            old = ScratchFolder::Read(save.string());
            // A mode without write permission, which a newly made file would hardly have by
            // chance, so the check for the same mode below can tell the old file from a
            // replacement.
            std::filesystem::permissions(save, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        }
        const auto oldMode = std::filesystem::status(save).permissions();
        // Before the write permission is taken away, and inside the loop, so that each folder is
        // restored at the end of its case.
        ModeGuard folderMode(data);
        if (permissions)
            std::filesystem::permissions(data, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                   std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        const bool full = std::string(c.reason) == "File too large";
        if (full) {
            // Writing past the size limit raises this signal, which ends the process by default.
            // When it is ignored, the write fails with "File too large" instead.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = previous;
            // Only the soft limit is lowered to 16 bytes; the hard limit stays, so the process may
            // raise the soft one again afterwards.
            small.rlim_cur = 16;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        log.Clear();
        bool saved, savedAgain;
        {
            const ScriptLine requester;
            const ResourceRequester::Scope scope(requester);
            saved = Save("slot");
            // A second failure of the same file, to show that the warning is not repeated.
            savedAgain = Save("slot");
        }
        // The limit holds for every file the process writes, so it is lifted before the results
        // are checked.
        if (full)
            setrlimit(RLIMIT_FSIZE, &previous);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(savedAgain);
        if (c.oldSave) {
            EXPECT_EQ(ScratchFolder::Read(save.string()), old);
            EXPECT_EQ(std::filesystem::status(save).permissions(), oldMode);
        }
        const std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u) << "once a file a run";
        const std::string named = "\"slot.save\" cannot be written into \"" + data.string() + "/\" (" + c.reason +
                                  "), asked for by SaveGame (game.lua:3);";
        EXPECT_NE(warnings[0].find(named), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("set QUORVANE_USER_DIRECTORY to one"), std::string::npos) << warnings[0];
        // A refused save must not leave its temporary file behind. Where the data path is itself a
        // file there is nothing to list, so the scratch folder around it is searched instead.
        for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::is_directory(data) ? data : folder.Path()))
            EXPECT_EQ(entry.path().filename().string().rfind("MetaStreamTemp_", 0), std::string::npos);
    }
}

// With a user directory, a save the data folder refuses goes there: it is found first, counted by the
// incremental names, and written again there. A user directory that cannot be written either is named.
TEST_F(ReadOnlyInstallTest, WithAUserDirectoryTheSavesGoThere) {
    const std::filesystem::path data = folder.Path() / "install";
    const std::filesystem::path user = folder.Path() / "user";
    Install(data, &user);
    // From here on the data folder refuses every save, while the user directory still accepts
    // them.
    ReplaceByFile(data);
    ASSERT_TRUE(Save("slot"));
    // No chapter save exists yet, so this one becomes "chapter - 1.save". That the next name is
    // number 2 shows that the user directory is counted.
    ASSERT_TRUE(Save(SaveGame::GetIncrementalSaveName(String("chapter")).c_str()));
    EXPECT_EQ(SaveGame::GetIncrementalSaveName(String("chapter")), "chapter - 2.save");
    EXPECT_TRUE(std::filesystem::is_regular_file(user / "slot.save"));
    EXPECT_TRUE(std::filesystem::is_regular_file(user / "chapter - 1.save"));
    String found("slot.save");
    // Replaces the bare name with the full path of the file found.
    ASSERT_TRUE(fileSystem->ResolveFileName(found));
    EXPECT_EQ(found, fsfix::EnginePath(user / "slot.save"));
    ASSERT_TRUE(Save("slot"));
    // Falling back to the user directory is a success and is not reported, neither for new saves
    // nor for the one written over.
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(ScratchFolder::Read(data.string()), "a file where the folder was");

    // Now both folders refuse, and the single warning names the user directory, not the data
    // folder.
    ReplaceByFile(user);
    EXPECT_FALSE(Save("other"));
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"other.save\" cannot be written into \""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(user.string() + "/\" (Not a directory)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("set QUORVANE_USER_DIRECTORY to one"), std::string::npos) << warnings[0];
}
