// The engine-control, save, clock and utility functions.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/HeldForScripts.h"
#include "core/MetaEquivalence.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaEnumDescription.h"
#include "meta/MetaMemberDescription.h"
#include "meta/PerformMetaOperation.h"
#include "platform/Cocoa/Workspace.h"
#include "render/RenderDevice.h"
#include "resource/SaveGame.h"
#include "scene/GameWindowHooks.h"
#include "script/FrameTime.h"
#include "script/LuaCallFrame.h"
#include "script/ProjectName.h"
#include "script/ScriptEnum.h"
#include "script/ScriptMemory.h"
#include "tests/script/GameLogicTestSupport.h"
#include "tests/support/LogCapture.h"
#include "Shared/WindowsCompat/WinRegistry.h"

namespace {

using LuaMiscTest = GameLogicTest;

TEST_F(LuaMiscTest, TraceAndDoString) {
    // Error lines left from earlier are taken and dropped, so the count of one below belongs to
    // this Run alone.
    Take("ScriptError");
    Run("Trace('DoString')");
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(Trace)Expected 2 arguments, but received 1 arguments"), std::string::npos);

    Take("ScriptOutput");
    // Neither call turns tracing on for DoString: 'dostring' differs in case, and 5 names no
    // function. The DoString after them therefore writes nothing.
    Run("Trace('dostring', true) Trace(5, true) DoString('x = 1')");
    EXPECT_TRUE(Take("ScriptOutput").empty());
    Run("Trace('DoString', true)");
    // Text that is a bare expression is evaluated as if it began with return, so '1+2' and 'return
    // 1+2' both answer 3.
    EXPECT_EQ(Run("return DoString('1+2')"), Lines{"3"});
    EXPECT_EQ(Run("return DoString('return 1+2')"), Lines{"3"});
    // Two lines for the two DoString calls made since tracing went on. The Trace call that
    // switched it on adds none of its own.
    const Lines traced = Take("ScriptOutput");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0].rfind("DoString:", 0), 0u) << traced[0];

    Take("ScriptError");
    // Text that does not compile gives no result at all, not even nil, and the error line quotes
    // the text as it was passed.
    EXPECT_TRUE(Run("return DoString('(((')").empty());
    EXPECT_EQ(Take("ScriptError").back(), "Command \"(((\" failed to compile.");
}

TEST_F(LuaMiscTest, TestReportsItsMissingResultAndPrintWritesNothing) {
    Take("ScriptError");
    Take("ScriptOutput");
    // Both calls share one run, so the single error below has to be Test's, and Print must add
    // neither output nor an error.
    Run("Print('hello', 2) Test()");
    EXPECT_TRUE(Take("ScriptOutput").empty());
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(Test)Should have returned 1 values, but is returning 0"), std::string::npos);
}

// The user directory is kept in the settings every game of the engine shares: a path longer than
// any folder's is the script's argument error at its line, and nothing of it is kept.
TEST_F(LuaMiscTest, SetUserDirectoryTakesAPathOfAtMost4096Bytes) {
    struct Case {
        const char *length;
        const char *result;
    };
    // The lengths are Lua expressions pasted into the call. 4096 is the last one accepted and 4097
    // the first one refused; 65 * 2^20 (68157440 bytes) shows that a huge path gets the same
    // argument error.
    const Case cases[] = {
        {"4096", "true"},
        {"4097", "false <cmd>:1: bad argument #1 to 'SetUserDirectory' (a path of at most 4096 bytes expected)"},
        {"65 * 2^20", "false <cmd>:1: bad argument #1 to 'SetUserDirectory' (a path of at most 4096 bytes expected)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // pcall turns the argument error into text. Success gives "true" with nothing after it,
        // because e is then nil; failure gives "false ", then the message with its chunk name and
        // line.
        const std::string code = std::string("local ok, e = pcall(function() SetUserDirectory(string.rep('x', ") +
                                 c.length + ")) end) return tostring(ok) .. (e and ' ' .. e or '')";
        const Lines result = Run(code.c_str());
        ASSERT_EQ(result.size(), 1u);
        std::string text = result[0];
        // The chunk's name is the command's own; only its line matters here.
        const size_t colon = text.find(":1: ");
        // Everything between "false " and ":1: " is the chunk's name. It is replaced by <cmd> so
        // that the text can be compared whole with the expected one.
        if (colon != std::string::npos && text.compare(0, 6, "false ") == 0)
            text = "false <cmd>" + text.substr(colon);
        EXPECT_EQ(text, c.result);
    }
    Windows::HKEY key = nullptr;
    ASSERT_EQ(Windows::RegOpenKeyEx(Windows::HKEY_CURRENT_USER, "Environment", 0, 0x20019, &key), 0);
    Windows::DWORD size = 0;
    // With no buffer for the data, the call answers just the size of the stored value, which is
    // all this check needs.
    EXPECT_EQ(Windows::RegQueryValueEx(key, "QUORVANE_USER_DIRECTORY", nullptr, nullptr, nullptr, &size), 0);
    Windows::RegCloseKey(key);
    // The two refused paths came after the accepted one, so a refused path that was kept would
    // show here as a larger size. The size is exactly the path's 4096 bytes, with none added for a
    // terminator.
    EXPECT_EQ(size, 4096u) << "the accepted path, and not the longer ones";
}

TEST_F(LuaMiscTest, TimeScaleIsBoundedAboveZero) {
    // The scale is held between 0.01 and 10: 25 comes down to 10, 0.5 passes unchanged, and 0, -1
    // and a text that is no number all end at 0.01. Time can thus be slowed but not stopped or
    // reversed.
    const struct {
        const char *argument;
        float scale;
    } cases[] = {{"25", 10.0f}, {"0.5", 0.5f}, {"-1", 0.01f}, {"'x'", 0.01f}, {"0", 0.01f}};
    for (const auto &c : cases) {
        // Cleared before each call, so the check below proves that this very call asked for the
        // frame time history to be reset, also when the scale was bounded.
        gbResetFrameTimeHistory = false;
        Run((std::string("SetTimeScale(") + c.argument + ")").c_str());
        EXPECT_FLOAT_EQ(gTimeScale, c.scale) << c.argument;
        EXPECT_TRUE(gbResetFrameTimeHistory);
    }
    // The loop leaves the global scale at 0.01, so it is put back to 1 here. The two times are
    // then set by hand to give the getters known values to answer.
    gTimeScale = 1.0f;
    gFrameTime = 0.25f;
    gTotalTime = 3.0f;
    EXPECT_EQ(Run("return GetFrameTime(), GetTotalTime(), DeveloperKeyPressed()"), (Lines{"0.25", "3", "false"}));
}

TEST_F(LuaMiscTest, IncrementalSavesCountOnFromTheHighestNumber) {
    // The numbers 2 to 6 are left out on purpose: the next save must be 8, one past the highest,
    // and must not fill the gap.
    for (const char *name : {"Chapter - 1.save", "Chapter - 7.save"})
        Write(name, "x");
    // Three spellings of one base name: bare, with a number of its own, and with a folder and
    // another ending. The number in 'Chapter - 3.save' is dropped and does not lead to 4. The four
    // backslashes become two in the Lua source and one in the name.
    for (const char *base : {"'Chapter'", "'Chapter - 3.save'", "'saves\\\\Chapter.sav'"}) {
        const std::string code = std::string("return SaveGameIncremental(") + base + ")";
        EXPECT_EQ(Run(code.c_str()), Lines{"Chapter - 8.save"}) << base;
        // Without this removal the next spelling would find number 8 taken and answer 9.
        std::filesystem::remove(PathOf("Chapter - 8.save"));
    }
    // An empty name has no base to count on from, and the answer is the empty name.
    EXPECT_EQ(Run("return SaveGameIncremental('')"), Lines{""});
}

// The file-name part of a name is saved in the home directory, whatever folders precede it; a name
// that climbs out of a folder ("..") saves nothing and answers false (SaveGameIncremental: "").
TEST_F(LuaMiscTest, SaveWritesTheFileNamePartIntoTheHomeDirectory) {
    const struct {
        const char *name; // as the script writes it
        const char *saved; // the file in the home directory; null: nothing saved
        const char *incremental; // the name SaveGameIncremental answers and saves
    } cases[] = {
        {"'folder\\\\Slot.save'", "Slot.save", "Slot - 1.save"},
        {"'/somewhere/Rooted'", "Rooted.save", "Rooted - 1.save"},
        {"'../../Climbed'", nullptr, ""},
        {"'saves/../Back'", nullptr, ""},
        {"'..\\\\Up.save'", nullptr, ""},
    };
    for (const auto &c : cases) {
        const std::string code = std::string("local saved = SaveGame(") + c.name + ") return tostring(saved)";
        // A save that succeeds returns nothing, so the local stays nil and prints as "nil"; a
        // refused name returns false. A script can therefore test for a failure with == false, but
        // not with a plain "not saved".
        EXPECT_EQ(Run(code.c_str()), Lines{c.saved ? "nil" : "false"}) << c.name;
        if (c.saved) {
            EXPECT_TRUE(std::filesystem::is_regular_file(PathOf(c.saved))) << c.name;
        }
        // This runs after SaveGame has written the plain "Slot.save". The answer is still "Slot -
        // 1.save", so a save without a number does not count as one.
        const std::string incremental = std::string("return SaveGameIncremental(") + c.name + ")";
        EXPECT_EQ(Run(incremental.c_str()), Lines{c.incremental}) << c.name;
        if (*c.incremental) {
            EXPECT_TRUE(std::filesystem::is_regular_file(PathOf(c.incremental))) << c.name;
        }
    }
    // Looks in the home directory and in the two folders above it, because '../../Climbed' would
    // land two levels up if the climb were followed.
    for (const char *name : {"Climbed.save", "Back.save", "Up.save", "Climbed - 1.save", "Back - 1.save", "Up - 1.save"}) {
        EXPECT_FALSE(std::filesystem::exists(PathOf(name))) << name;
        EXPECT_FALSE(std::filesystem::exists(mScratch.Path().parent_path() / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(mScratch.Path().parent_path().parent_path() / name)) << name;
    }
    // No result is checked here: an empty name just has to come back without bringing the test
    // down.
    Run("SaveGame('')");
}

// A save that cannot be written is not reported to the script as written: SaveGame answers false
// (a written save answers nothing, as it always has) and SaveGameIncremental the empty name. The line
// on the log names the save, its folder, why and the script's line. As root too: folders take the saves' names.
TEST_F(LuaMiscTest, ASaveThatCannotBeWrittenIsNotReportedAsSaved) {
    std::filesystem::create_directories(PathOf("Slot.save"));
    // The folder does not count as an existing save, so the incremental save still picks number 1
    // and then fails on this very name.
    std::filesystem::create_directories(PathOf("Chapter - 1.save"));
    // One call to a line, so the line numbers 1 and 2 in the warnings tell which call each came
    // from. 'Other' has nothing in its way and shows that an ordinary save still works after two
    // failures.
    Write("saving.lua", "slot = SaveGame('Slot')\nchapter = SaveGameIncremental('Chapter')\nother = SaveGame('Other')\n");
    LogCapture log;
    Run("dofile('saving.lua')");
    EXPECT_EQ(Run("return tostring(slot), chapter, tostring(other)"), (Lines{"false", "", "nil"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(PathOf("Other.save")));
    const std::string folder = mScratch.Path().string() + "/";
    std::vector<std::string> warnings;
    // Other lines may be logged during the run, so just the file system's warnings are kept for
    // the count of two.
    for (const std::string &line : log.Lines())
        if (line.rfind("WARNING [FileSystem]", 0) == 0)
            warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("\"Slot.save\" cannot be written into \"" + folder +
                               "\" (Is a directory), asked for by SaveGame (saving.lua:1);"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("\"Chapter - 1.save\" cannot be written into \"" + folder +
                               "\" (Is a directory), asked for by SaveGameIncremental (saving.lua:2);"),
              std::string::npos)
        << warnings[1];
    // Both warnings must also name the setting that moves the user directory, so that a reader of
    // the log learns what to change.
    for (const std::string &line : warnings)
        EXPECT_NE(line.find("QUORVANE_USER_DIRECTORY"), std::string::npos);
}

TEST_F(LuaMiscTest, LoadingAGameHoldsBackThreePresents) {
    // The empty name has to come first: it must leave the delay at 0, which could no longer be
    // seen once the second call has set it to 3.
    Run("LoadGame('')");
    EXPECT_EQ(RenderDevice::mRenderDelay, 0);
    Run("LoadGame('Slot')");
    EXPECT_EQ(RenderDevice::mRenderDelay, 3);
    // LoadGame returns with the load still pending; the game is not loaded inside the call.
    EXPECT_TRUE(SaveGame::IsLoadPending());
}

TEST_F(LuaMiscTest, FullScreenTogglesTheWindowModeOnlyWhenItChanges) {
    int restores = 0;
    // The lambda below captures nothing, so it reaches the local counter through this static
    // pointer.
    static int *sRestores = &restores;
    GameWindowHooks::Get().applyWindowPosition = [] { ++*sRestores; };
    RenderDevice::mbWindowed = true;
    Run("FullScreen()");
    EXPECT_FALSE(RenderDevice::mbWindowed);
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    // The request is cleared by hand, so if it is set again after the next call, that call must
    // have made it.
    RenderDevice::mbRecreateDevice = false;
    Run("FullScreen(true)");
    EXPECT_FALSE(RenderDevice::mbRecreateDevice) << "full screen already";
    // Neither going to full screen nor asking for it again may move the window; the stored place
    // is applied on the way back to windowed mode.
    EXPECT_EQ(restores, 0);
    Run("FullScreen(false)");
    EXPECT_TRUE(RenderDevice::mbWindowed);
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    EXPECT_EQ(restores, 1) << "the stored window place comes back";
    // The hook counts into a local of this test, so it must not stay installed after the test
    // returns.
    GameWindowHooks::Get().applyWindowPosition = nullptr;
}

TEST_F(LuaMiscTest, RuntimePropertiesAreMadeOnceByName) {
    EXPECT_EQ(Run("a = SaveLoadGetRuntimeProperties('rt.prop') return a == SaveLoadGetRuntimeProperties('rt.prop')"),
              Lines{"true"});
}

TEST_F(LuaMiscTest, TextFilesAreReadTrimmedAndOnlyInsideTheGame) {
    // Spaces in front and the line end behind are trimmed, while the space between the words
    // stays.
    Write("note.txt", "  hello world\r\n");
    Write("empty.txt", "");
    // An empty file and a missing one both answer the empty text, so a script cannot tell them
    // apart by this function.
    EXPECT_EQ(Run("return GetTextFileContents('note.txt'), GetTextFileContents('empty.txt'), "
                  "GetTextFileContents('missing.txt')"),
              (Lines{"hello world", "", ""}));
    // Both ways out of the game's folder are tried: climbing with a backslash, and a rooted path.
    // They answer the empty text, just as a missing file does.
    EXPECT_EQ(Run("return GetTextFileContents('..\\\\note.txt'), GetTextFileContents('/etc/hostname')"),
              (Lines{"", ""}));
}

// A file is read whole only while its text fits the room left under the scripts' memory limit:
// past it the result is the empty text, and the line is named.
TEST_F(LuaMiscTest, ATextFilePastWhatTheScriptsMayHoldIsNotRead) {
    Write("long.txt", std::string(1 << 20, 'x'));
    Write("reading.lua", "text = GetTextFileContents('long.txt')\n");
    const size_t limit = ScriptMemory::Limit();
    // Leaves room for 512 KiB (1 << 19) above what is already in use and held, which is half of
    // the 1 MiB file (1 << 20, or 1048576 bytes).
    ScriptMemory::SetLimit(ScriptMemory::InUse() + HeldForScripts::Bytes() + (1 << 19));
    LuaCallFrame::EndRun();
    LogCapture log;
    Run("dofile('reading.lua')");
    ScriptMemory::SetLimit(limit);
    // The result is an empty string and not nil; taking the length of nil would be an error in
    // Lua.
    EXPECT_EQ(Run("return #text"), Lines{"0"});
    const Lines lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING [Script] GetTextFileContents (reading.lua:1): argument 1 names a file of "
                             "1048576 bytes, more than a script may read whole (",
                             0),
              0u)
        << lines[0];
    // The same file is read whole once the old limit is back, so it was the limit, and not the
    // file, that stopped the first attempt.
    EXPECT_EQ(Run("return #GetTextFileContents('long.txt')"), Lines{"1048576"});
}

TEST_F(LuaMiscTest, VectorsNormaliseToTheGivenLength) {
    // The vector is 5 long (9 + 16 = 25), so it becomes 3/5 = 0.6 and 4/5 = 0.8. Neither is exact
    // in binary, hence the tolerance; the zero stays exact.
    EXPECT_EQ(Run("local v = VectorNormalize({x=3, y=0, z=4}) "
                  "return math.abs(v.x - 0.6) < 1e-6, v.y, math.abs(v.z - 0.8) < 1e-6"),
              (Lines{"true", "0", "true"}));
    // Scaled to length 10, the parts are 3/5 * 10 = 6 and 4/5 * 10 = 8.
    EXPECT_EQ(Run("local v = VectorNormalize({x=3, y=0, z=4}, 10) return v.x, v.z"), (Lines{"6", "8"}));
    Take("ScriptError");
    // An argument that is no table gives the zero vector and one error line, and the script runs
    // on.
    EXPECT_EQ(Run("local v = VectorNormalize(true) return v.x, v.y, v.z"), (Lines{"0", "0", "0"}));
    EXPECT_EQ(Take("ScriptError").size(), 1u);
}

TEST_F(LuaMiscTest, NewEnumerationListsCountAgainstTheScriptsMemoryLimitForGood) {
    // Each list is kept for the program's life; a script making new ones without end is stopped.
    const size_t held = HeldForScripts::Bytes();
    ScriptMemory::SetLimit(ScriptMemory::InUse() + held + (size_t{2} << 20));
    // Long is 65536 bytes, so the 2 MiB of room would hold 32 such texts and nothing else. Made is
    // set after each call that succeeds, so it tells how many lists were made before memory ran
    // out.
    EXPECT_EQ(Run("Long = ('v'):rep(2^16) return select(2, pcall(function() for i = 1, 1e6 do "
                  "ScriptEnumSetValues('Grow' .. i, Long) Made = i end end))"),
              Lines{"not enough memory"});
    const Lines made = Run("return Made");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GT(std::stoi(made[0]), 2);
    EXPECT_LT(std::stoi(made[0]), 32);
    // More than 1 MiB is still counted after the script has failed, so the charge for the lists
    // does not go away with the run that made them.
    EXPECT_GT(HeldForScripts::Bytes(), held + (size_t{1} << 20));
    // A list made before costs nothing more.
    const size_t after = HeldForScripts::Bytes();
    Run("Long = nil ScriptEnumSetValues('Grow1', 'x')");
    EXPECT_EQ(HeldForScripts::Bytes(), after);
    ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
}

TEST_F(LuaMiscTest, ScriptEnumerationsAreMadeOncePerListName) {
    // 'MOOD' finds the list made as 'Mood', because case does not matter in list names. The first
    // spelling and the first values stay, and 'angry' is ignored.
    Run("ScriptEnumSetValues('Mood', 'happy', 'sad') ScriptEnumSetValues('MOOD', 'angry')");
    MetaClassDescription *mood = FindMetaClassDescription("ScriptEnum:Mood");
    ASSERT_NE(mood, nullptr);
    EXPECT_STREQ(mood->mpTypeName, "ScriptEnum:Mood");
    EXPECT_EQ(mood->mFlags, 0x60Cu);
    ASSERT_NE(mood->mpFirstMember, nullptr);
    std::vector<std::string> values;
    // The values form a linked list in the order in which the script gave them.
    for (MetaEnumDescription *value = mood->mpFirstMember->mpEnumDescriptions; value; value = value->mpNext)
        values.emplace_back(value->mpEnumName);
    EXPECT_EQ(values, (std::vector<std::string>{"happy", "sad"}));

    // Any text is taken; equality is by exact text.
    ScriptEnum a, b;
    // Not one of the list's values: the listed names do not limit what a script enumeration may
    // hold.
    String furious("furious");
    PerformMetaOperation(&a, mood, nullptr, MetaOp_FromStringID, nullptr, &furious);
    EXPECT_EQ(a.mCurValue, furious);
    // Differs from the other value in its first letter's case alone, which is enough to make them
    // unequal, unlike the names of the lists.
    b.mCurValue = "Furious";
    Meta::Equivalence equal;
    equal.mpOther = &b;
    PerformMetaOperation(&a, mood, nullptr, MetaOp_EquivalenceID, nullptr, &equal);
    EXPECT_FALSE(equal.mbEqual);
    FreeDynamicMetaClassDescriptions();
}

// Execute hands web addresses to the opener within its bounds: past one a second, or past the
// openers running at once, the hand-off is refused ("Error: 0", as any refused hand-off), and one
// warning a place says why, with the address and the script's line.
TEST_F(LuaMiscTest, ExecuteOpensWebAddressesWithinTheOpenersBounds) {
    const std::filesystem::path folder = mScratch.Path() / "opener";
    std::filesystem::create_directories(folder);
    // Each opener waits until the test's folder is gone.
    std::ofstream(folder / "xdg-open") << "#!/bin/sh\nwhile [ -d '" << folder.string() << "' ]; do sleep 0.05; done\n";
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string before setenv runs, since the pointer from getenv may no longer be good
    // once the variable changes.
    const char *oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    // The test's folder comes first, so its xdg-open is found before a real one. The system
    // folders stay on the path because the script calls sleep.
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Contents" / "MacOS" /
                                 std::filesystem::path(Cocoa::Workspace::OpenerProgram()).filename())
                                    .string();
    struct Case {
        double secondsApart;
        int mostRunning;
        const char *kind;
    };
    // In the first case openers must be 3600 seconds apart, so one of the six addresses goes out
    // and five are refused. In the second there is no spacing, but two may run at once; both keep
    // waiting, so four are refused.
    const Case cases[] = {{3600, 4, "at most one web address a second"}, {0, 2, "at most four web addresses"}};
    int line = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Cocoa::Workspace::SetOpenerProgramForTests(program, c.secondsApart, c.mostRunning);
        // Each case gets a script name of its own. The warning is given once a place, so a second
        // run from the same file and line could stay silent.
        const std::string script = "bounds" + std::to_string(++line) + ".lua";
        Write(script.c_str(), "for i = 1, 6 do Execute('example.invalid/' .. i) end\n");
        LogCapture log;
        Messages();
        Run(("dofile('" + script + "')").c_str());
        std::vector<std::string> warnings;
        for (const std::string &text : log.Lines())
            if (text.find("is not opened") != std::string::npos)
                warnings.push_back(text);
        // All six calls stand on one line of the script, so several refusals there still give a
        // single warning.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.kind), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("Execute (" + script + ":1): argument 1 \"example.invalid/"), std::string::npos)
            << warnings[0];
        size_t refused = 0;
        for (const std::string &text : Messages())
            refused += text.find("Error: 0") != std::string::npos;
        EXPECT_EQ(refused, c.mostRunning == 2 ? 4u : 5u);
    }
    Cocoa::Workspace::SetOpenerProgramForTests({});
    setenv("PATH", savedPath.c_str(), 1);
    // Removing the folder also ends the openers that still wait, as their loop runs while it
    // exists.
    std::filesystem::remove_all(folder);
}

TEST_F(LuaMiscTest, TheProjectNameAndQuit) {
    Run("GameSetName('Demo')");
    EXPECT_EQ(ProjectName(), String("Demo"));
    // These calls just have to return. The current script's name is still empty afterwards,
    // although LoadScript was given a name.
    Run("EditorMode() GameMode() LoadScript('next.lua')");
    EXPECT_EQ(Run("return ScriptManagerGetCurrentScriptName()"), Lines{""});
}

} // namespace
