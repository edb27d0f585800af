#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "Shared/Elements/ConfinedOpen.h"
#include "core/Rect.h"
#include "meta/MetaFileSystem.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "engine/CommandBuilder.h"
#include "script/FrameTime.h"
#include "engine/GameEngineCommand.h"
#include "script/Periodic.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/SystemLog.h"
#include "render/RenderDevice.h"
#include "resource/FileSysBase.h"
#include "resource/Preferences.h"
#include "resource/PropertySet.h"
#include "script/ScriptManager.h"
#include "tests/engine/EngineFixture.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class GameEngineStart : public EngineFixture {};

std::string Read(const fs::path &path) {
    return ScratchFolder::Read(path.string());
}

// Debug lines of the porting layer, written to stderr so that a death test can see them.
void LogToStderr(void *, int, const char *line) {
    std::fputs(line, stderr);
}

} // namespace

TEST(GameEngineGlobals, BeforeStartUpNothingExists) {
    EXPECT_EQ(gpEngineObjects, nullptr);
    EXPECT_EQ(gpGameWindow, nullptr);
    EXPECT_EQ(gpDirectSound, nullptr);
    EXPECT_EQ(Periodic::List().mCount, 0);
    EXPECT_EQ(CommandBuilder::Builders().mCount, 0);
    EXPECT_FALSE(IsExecutingCommandLine());
    EXPECT_FALSE(gbApplicationActive);
    EXPECT_EQ(GameEngine_GetResultCount(), 0);
    EXPECT_EQ(GameEngine_RunCommand(nullptr), 1) << "no run without an engine";
    GameEngine_Shutdown(); // harmless without an engine
}

TEST_F(GameEngineStart, StartUpBuildsTheEngineOnceAndMakesEmptyPreferences) {
    EXPECT_EQ(gpEngineObjects, nullptr);
    Start();
    GameEngineObjects *objects = gpEngineObjects;
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(gpConsole, &objects->mConsole);
    EXPECT_EQ(gpFileSys, objects->mpFileSys);
    EXPECT_EQ(objects->mDirectories.size(), 1u) << "no user directory without the variable";
    ASSERT_NE(objects->mhPrefs.GetObject(), nullptr);
    EXPECT_TRUE(fs::exists(mSandbox.Path() / "prefs.prop"));
    EXPECT_NE(gpGameWindow, nullptr);
    EXPECT_NE(gpGameWindow->mpCurrentMode, nullptr);
    EXPECT_EQ(CommandBuilder::Builders().mCount, 2);
    EXPECT_NE(ScriptManager::GetLuaState(), nullptr);

    Start();
    EXPECT_EQ(gpEngineObjects, objects) << "a second start-up changes nothing";
}

TEST_F(GameEngineStart, TheUserDirectoryIsSearchedFirstAndTheSystemScriptRuns) {
    fs::create_directories("user");
    ScratchFolder::Write("user/system.lua", "systemRan = 'user'\n");
    ScratchFolder::Write("system.lua", "systemRan = 'program'\n");
    WritePropertySet("prefs.prop",
                     [](PropertySet &prefs) { prefs.SetKeyValue("LUA System File", String("system.lua")); });
    setenv("QUORVANE_USER_DIRECTORY", (mSandbox.Path() / "user").c_str(), 1);
    Start();
    unsetenv("QUORVANE_USER_DIRECTORY");
    ASSERT_EQ(gpEngineObjects->mDirectories.size(), 2u);
    EXPECT_EQ(gpEngineObjects->mDirectories.front()->GetPath().back(), '\\');
    const DCArray<String> ran = ScriptManager::ExecuteCommand("systemRan");
    ASSERT_EQ(ran.mSize, 1);
    EXPECT_EQ(ran.mpStorage[0], "user");
}

TEST_F(GameEngineStart, AMissingSystemScriptIsSkippedSilently) {
    WritePropertySet("prefs.prop",
                     [](PropertySet &prefs) { prefs.SetKeyValue("LUA System File", String("none.lua")); });
    Start();
    EXPECT_TRUE(mBoxes.empty());
    const DCArray<String> ran = ScriptManager::ExecuteCommand("systemRan");
    ASSERT_EQ(ran.mSize, 1);
    EXPECT_EQ(ran.mpStorage[0], "nil");
}

TEST_F(GameEngineStart, ShutdownWritesThePreferencesEvenWhenNothingChanged) {
    Start();
    // Whatever is on disk now is replaced by the preference set itself.
    ScratchFolder::Write("prefs.prop", "stale");
    GameEngine_Shutdown();
    EXPECT_EQ(gpEngineObjects, nullptr);
    EXPECT_EQ(gpConsole, nullptr);
    EXPECT_EQ(gpFileSys, nullptr);
    EXPECT_EQ(gpGameWindow, nullptr);
    const std::string written = Read(mSandbox.Path() / "prefs.prop");
    ASSERT_GE(written.size(), 4u);
    EXPECT_TRUE(written.compare(0, 4, "NIBM") == 0 || written.compare(0, 4, "SEBM") == 0) << written;
}

// The copy of the preferences the engine keeps for a shell that must end without it follows every
// change once it is delivered, and holds what the shutdown writes; the shutdown writes and drops it.
TEST_F(GameEngineStart, TheKeptCopyOfThePreferencesIsWhatTheShutdownWrites) {
    Start();
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    ASSERT_NE(prefs, nullptr);
    std::string path;
    ASSERT_TRUE(Preferences::WriteKeptCopy(path));
    EXPECT_EQ(fs::path(path), mSandbox.Path() / "prefs.prop");
    const std::string before = Read(path);
    prefs->SetKeyValue("Kept Key", String("kept value"));
    PropertySet::CallPendingCallbacks();
    ASSERT_TRUE(Preferences::WriteKeptCopy(path));
    const std::string kept = Read(path);
    EXPECT_NE(kept, before) << "the change is in the copy";
    ScratchFolder::Write("prefs.prop", "stale");
    GameEngine_Shutdown();
    EXPECT_EQ(Read(mSandbox.Path() / "prefs.prop"), kept);
    // A last resort that comes after the shutdown's write finds the preferences written, and
    // writes nothing more.
    path.clear();
    EXPECT_TRUE(Preferences::WriteKeptCopy(path)) << "written by the shutdown";
    EXPECT_EQ(fs::path(path), mSandbox.Path() / "prefs.prop");
    EXPECT_EQ(Read(mSandbox.Path() / "prefs.prop"), kept);
}

// Each change costs the copy only the keys it changed: what it writes stays, change after change,
// the file a whole serialisation of the set makes.
TEST_F(GameEngineStart, TheKeptCopyFollowsEveryKindOfChangeAsTheWholeSetWouldBeWritten) {
    Start();
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    ASSERT_NE(prefs, nullptr);
    struct Step {
        const char *what;
        std::function<void(PropertySet &)> change;
    };
    const Step steps[] = {
        {"new keys of two classes", [](PropertySet &set) {
             set.SetKeyValue("b", 1);
             set.SetKeyValue("a", String("text"));
             set.SetKeyValue("c", 3);
         }},
        {"a value changed", [](PropertySet &set) { set.SetKeyValue("b", 2); }},
        {"a key removed", [](PropertySet &set) { set.RemoveKey("a"); }},
        {"a key made again with another class", [](PropertySet &set) { set.SetKeyValue("c", String("now text")); }},
        {"a key created empty", [](PropertySet &set) {
             set.CreateKey("d", MetaClassDescription_Typed<float>::GetMetaClassDescription());
         }},
        {"every key removed", [](PropertySet &set) {
             for (const char *name : {"b", "c", "d"})
                 set.RemoveKey(name);
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*prefs);
        PropertySet::CallPendingCallbacks();
        std::string path;
        ASSERT_TRUE(Preferences::WriteKeptCopy(path));
        std::vector<uint8_t> whole;
        MetaStream stream;
        stream.OpenInMemory(whole);
        stream.mbEncrypted = false;
        PerformMetaOperation(prefs, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
        ASSERT_TRUE(stream.Close());
        EXPECT_EQ(Read(path), std::string(whole.begin(), whole.end()));
    }
}

// A write that cannot complete (here past the file-size limit) keeps the file that was there and
// leaves nothing beside it; the shutdown's write then keeps it too.
TEST_F(GameEngineStart, AKeptCopyThatCannotBeWrittenWholeKeepsTheFileThatWasThere) {
    Start();
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    ASSERT_NE(prefs, nullptr);
    std::string path;
    ASSERT_TRUE(Preferences::WriteKeptCopy(path));
    const std::string before = Read(path);
    prefs->SetKeyValue("Large", String(std::string(256 * 1024, 'x').c_str()));
    PropertySet::CallPendingCallbacks();
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small = {64 * 1024, limit.rlim_max};
    void (*const handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = Preferences::WriteKeptCopy(path);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Read(path), before);
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(mSandbox.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string &name) { return name.rfind("prefs.prop", 0) == 0; }),
              1)
        << "no temporary left";
}

// The copy goes through the folder it was made for, opened once (through the kernel's confined
// open and through the walk): a folder swapped for a link since leads nowhere outside.
TEST_F(GameEngineStart, TheKeptCopyIsWrittenIntoItsOwnFolderWhenThatWasSwappedForALink) {
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "kernel");
        ConfinedOpen::ForceWalk(walk);
        Start();
        std::string path;
        const bool first = Preferences::WriteKeptCopy(path);
        const std::string kept = Read(path);
        ScratchFolder outside;
        const fs::path folder = mSandbox.Path();
        const fs::path moved = folder.string() + "-moved";
        fs::rename(folder, moved);
        fs::create_directory_symlink(outside.Path(), folder);
        ScratchFolder::Write((moved / "prefs.prop").string(), "old");
        const bool wrote = Preferences::WriteKeptCopy(path);
        const bool madeOutside = fs::exists(outside.Path() / "prefs.prop");
        const std::string inside = Read(moved / "prefs.prop");
        fs::remove(folder);
        fs::rename(moved, folder);
        GameEngine_Shutdown();
        ConfinedOpen::ForceWalk(false);
        EXPECT_TRUE(first);
        EXPECT_TRUE(wrote);
        EXPECT_FALSE(madeOutside);
        EXPECT_EQ(inside, kept);
    }
}

// A folder that holds no game gets no preferences file, at the start or at the end.
TEST_F(GameEngineStart, AFolderThatHoldsNoGameGetsNoPreferencesFile) {
    Preferences::SetNoGameFolder(true);
    Start();
    EXPECT_EQ(gpEngineObjects->mhPrefs.GetObject(), nullptr);
    GameEngine_Shutdown();
    Preferences::SetNoGameFolder(false);
    EXPECT_FALSE(fs::exists(mSandbox.Path() / "prefs.prop"));
}

TEST_F(GameEngineStart, TheNotebookModeCallbackDrivesTheFrameClock) {
    Start();
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    ASSERT_NE(prefs, nullptr);
    prefs->SetKeyValue("Notebook Mode", d_bool(true));
    PropertySet::CallPendingCallbacks();
    EXPECT_TRUE(gbFrameCap);
    prefs->SetKeyValue("Notebook Mode", d_bool(false));
    PropertySet::CallPendingCallbacks();
    EXPECT_FALSE(gbFrameCap);
    EXPECT_FALSE(gbMillisecondFrameClock);
}

TEST_F(GameEngineStart, TheWindowWritesItsDefaultPreferences) {
    fs::create_directories("Properties/Preferences");
    Start();
    gpGameWindow->WriteDefaultPrefs();
    // The preferences left the file system's working directory, and the process's, in their folder.
    const fs::path written = mSandbox.Path() / "Properties" / "Preferences" / "prefs_gamewindow.prop";
    ASSERT_TRUE(fs::exists(written));
    // Read back as a plain disk file, past the search.
    PropertySet defaults;
    MetaFileSystem *installed = MetaFileSystem::Installed();
    MetaFileSystem::Install(nullptr);
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String(written.c_str()), MetaStream::eMode_Read));
        PerformMetaOperation(&defaults, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(),
                             nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    }
    MetaFileSystem::Install(installed);
    Rect position;
    ASSERT_TRUE(defaults.GetKeyValue("Game Window Position", position, false));
    EXPECT_EQ(position.left, 20);
    EXPECT_EQ(position.right, 827);
    EXPECT_EQ(position.top, 104);
    EXPECT_EQ(position.bottom, 731);
    String name;
    EXPECT_TRUE(defaults.GetKeyValue("Game Window Name", name, false));
    EXPECT_EQ(name, "Quorvane Games");
    d_bool windowed;
    EXPECT_TRUE(defaults.GetKeyValue("Windowed", windowed, false));
    EXPECT_TRUE(windowed);
}

// The sample game ships its window preferences as a parent of "prefs.prop": a fresh copy starts
// windowed, the key stays out of the game's own "prefs.prop", and the game leaves the shipped file alone.
TEST_F(GameEngineStart, AFreshCopyOfTheSampleGameStartsWindowed) {
    const fs::path shipped = fs::path("Properties") / "Preferences" / "prefs_gamewindow.prop";
    fs::create_directories(mSandbox.Path() / shipped.parent_path());
    fs::copy_file(fs::path(SAMPLE_FOLDER) / shipped, mSandbox.Path() / shipped);
    const std::string bytes = Read(mSandbox.Path() / shipped);
    Start();
    PropertySet *prefs = gpEngineObjects->mhPrefs.GetObject();
    ASSERT_NE(prefs, nullptr);
    d_bool windowed = false;
    EXPECT_FALSE(prefs->GetKeyValue("Windowed", windowed, false));
    EXPECT_TRUE(prefs->GetKeyValue("Windowed", windowed, true));
    EXPECT_TRUE(windowed);
    if (Cocoa::Display::Available()) {
        EXPECT_TRUE(RenderDevice::mbWindowed) << "the device was made for a window";
    }
    GameEngine_Shutdown();
    EXPECT_EQ(Read(mSandbox.Path() / shipped), bytes);
}

TEST(GameEngineAssert, AReportWritesTheAssertionAndEndsTheProcess) {
    EXPECT_EQ(GameEngine_AssertFailed("x > 0", "a.cpp", 12, nullptr), 4) << "off before start-up";
    // Each report runs in a copy of this program that ends in the call, before its sandbox is
    // removed: the copy's temporary folders are made inside this test's, which goes with them.
    ScratchFolder leftovers;
    EnvironmentGuard restored({"TMPDIR"});
    setenv("TMPDIR", leftovers.Path().c_str(), 1);
    const auto report = [](const char *expression, const char *file, const char *message) {
        PrefsSandbox sandbox;
        PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"stubs", "1"}}));
        Bundle::SetResourceFolder(sandbox.Path().string());
        SystemLog::SetSink(&LogToStderr, nullptr);
        Cocoa::AlertPanel::SetTestHook([](const Cocoa::AlertPanel &panel) {
            std::fprintf(stderr, "BOX %s / %s\n", panel.Title().c_str(), panel.Message().c_str());
            return Cocoa::AlertPanel::kDefault;
        });
        GameEngine_EnableAssert(true);
        GameEngine_AssertFailed(expression, file, 42, message);
    };
    EXPECT_EXIT(report("x > 0", "a.cpp", nullptr), ::testing::ExitedWithCode(1),
                "ASSERTION FAILED\n.*x > 0.*\nFile: .*a.cpp.*   Line: .*42.*\n"
                ".*BOX Quorvane Games / A fatal error has occurred.");
    EXPECT_EXIT(report("y", nullptr, "bad"), ::testing::ExitedWithCode(1),
                "y.*\nFile: .*\\*unknown\\*.*MSG: .*bad");
}

TEST(GameEngineFatal, AnUnknownKindShowsOnlyTheSecondBox) {
    const auto fail = [](int32_t kind) {
        // Only the boxes reach stderr (the log names the string tables this folder lacks).
        SystemLog::SetSink([](void *, int, const char *) {}, nullptr);
        Cocoa::AlertPanel::SetTestHook([](const Cocoa::AlertPanel &panel) {
            std::fprintf(stderr, "BOX %s / %s\n", panel.Title().c_str(), panel.Message().c_str());
            return Cocoa::AlertPanel::kDefault;
        });
        GameEngine_FatalStartupError(kind);
    };
    EXPECT_EXIT(fail(5), ::testing::ExitedWithCode(1),
                "^BOX Error / Unfortunately, this error cannot be recovered.\n");
    EXPECT_EXIT(fail(0), ::testing::ExitedWithCode(1),
                "BOX Error / Could not initialize Direct3D.*BOX Error / Unfortunately");
}
