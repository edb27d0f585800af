// The engine-control, save, clock and utility functions.
#include <filesystem>

#include "core/HeldForScripts.h"
#include "core/MetaEquivalence.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaEnumDescription.h"
#include "meta/MetaMemberDescription.h"
#include "meta/PerformMetaOperation.h"
#include "render/RenderDevice.h"
#include "resource/SaveGame.h"
#include "scene/GameWindowHooks.h"
#include "script/FrameTime.h"
#include "script/ScriptMemory.h"
#include "script/ProjectName.h"
#include "script/ScriptEnum.h"
#include "tests/script/GameLogicTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using LuaMiscTest = GameLogicTest;

TEST_F(LuaMiscTest, TraceAndDoString) {
    Take("ScriptError");
    Run("Trace('DoString')");
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(Trace)Expected 2 arguments, but received 1 arguments"), std::string::npos);

    Take("ScriptOutput");
    Run("Trace('dostring', true) Trace(5, true) DoString('x = 1')");
    EXPECT_TRUE(Take("ScriptOutput").empty());
    Run("Trace('DoString', true)");
    EXPECT_EQ(Run("return DoString('1+2')"), Lines{"3"});
    EXPECT_EQ(Run("return DoString('return 1+2')"), Lines{"3"});
    const Lines traced = Take("ScriptOutput");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0].rfind("DoString:", 0), 0u) << traced[0];

    Take("ScriptError");
    EXPECT_TRUE(Run("return DoString('(((')").empty());
    EXPECT_EQ(Take("ScriptError").back(), "Command \"(((\" failed to compile.");
}

TEST_F(LuaMiscTest, TestReportsItsMissingResultAndPrintWritesNothing) {
    Take("ScriptError");
    Take("ScriptOutput");
    Run("Print('hello', 2) Test()");
    EXPECT_TRUE(Take("ScriptOutput").empty());
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(Test)Should have returned 1 values, but is returning 0"), std::string::npos);
}

TEST_F(LuaMiscTest, TimeScaleIsBoundedAboveZero) {
    const struct {
        const char *argument;
        float scale;
    } cases[] = {{"25", 10.0f}, {"0.5", 0.5f}, {"-1", 0.01f}, {"'x'", 0.01f}, {"0", 0.01f}};
    for (const auto &c : cases) {
        gbResetFrameTimeHistory = false;
        Run((std::string("SetTimeScale(") + c.argument + ")").c_str());
        EXPECT_FLOAT_EQ(gTimeScale, c.scale) << c.argument;
        EXPECT_TRUE(gbResetFrameTimeHistory);
    }
    gTimeScale = 1.0f;
    gFrameTime = 0.25f;
    gTotalTime = 3.0f;
    EXPECT_EQ(Run("return GetFrameTime(), GetTotalTime(), DeveloperKeyPressed()"), (Lines{"0.25", "3", "false"}));
}

TEST_F(LuaMiscTest, IncrementalSavesCountOnFromTheHighestNumber) {
    for (const char *name : {"Chapter - 1.save", "Chapter - 7.save"})
        Write(name, "x");
    for (const char *base : {"'Chapter'", "'Chapter - 3.save'", "'saves\\\\Chapter.sav'"}) {
        const std::string code = std::string("return SaveGameIncremental(") + base + ")";
        EXPECT_EQ(Run(code.c_str()), Lines{"Chapter - 8.save"}) << base;
        std::filesystem::remove(PathOf("Chapter - 8.save"));
    }
    EXPECT_EQ(Run("return SaveGameIncremental('')"), Lines{""});
}

TEST_F(LuaMiscTest, SaveWritesTheFileNamePartIntoTheHomeDirectory) {
    Run("SaveGame('folder\\\\Slot.save')");
    EXPECT_TRUE(std::filesystem::exists(PathOf("Slot.save")));
    Run("SaveGame('')");
}

// A save that cannot be written is not reported to the script as written: SaveGame answers false
// (a written save answers nothing, as it always has) and SaveGameIncremental the empty name. The line
// on the log names the save, its folder, why and the script's line. As root too: folders take the saves' names.
TEST_F(LuaMiscTest, ASaveThatCannotBeWrittenIsNotReportedAsSaved) {
    std::filesystem::create_directories(PathOf("Slot.save"));
    std::filesystem::create_directories(PathOf("Chapter - 1.save"));
    Write("saving.lua", "slot = SaveGame('Slot')\nchapter = SaveGameIncremental('Chapter')\nother = SaveGame('Other')\n");
    LogCapture log;
    Run("dofile('saving.lua')");
    EXPECT_EQ(Run("return tostring(slot), chapter, tostring(other)"), (Lines{"false", "", "nil"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(PathOf("Other.save")));
    const std::string folder = mScratch.Path().string() + "/";
    std::vector<std::string> warnings;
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
    for (const std::string &line : warnings)
        EXPECT_NE(line.find("QUORVANE_USER_DIRECTORY"), std::string::npos);
}

TEST_F(LuaMiscTest, LoadingAGameHoldsBackThreePresents) {
    Run("LoadGame('')");
    EXPECT_EQ(RenderDevice::mRenderDelay, 0);
    Run("LoadGame('Slot')");
    EXPECT_EQ(RenderDevice::mRenderDelay, 3);
    EXPECT_TRUE(SaveGame::IsLoadPending());
}

TEST_F(LuaMiscTest, FullScreenTogglesTheWindowModeOnlyWhenItChanges) {
    int restores = 0;
    static int *sRestores = &restores;
    GameWindowHooks::Get().applyWindowPosition = [] { ++*sRestores; };
    RenderDevice::mbWindowed = true;
    Run("FullScreen()");
    EXPECT_FALSE(RenderDevice::mbWindowed);
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    RenderDevice::mbRecreateDevice = false;
    Run("FullScreen(true)");
    EXPECT_FALSE(RenderDevice::mbRecreateDevice) << "full screen already";
    EXPECT_EQ(restores, 0);
    Run("FullScreen(false)");
    EXPECT_TRUE(RenderDevice::mbWindowed);
    EXPECT_TRUE(RenderDevice::mbRecreateDevice);
    EXPECT_EQ(restores, 1) << "the stored window place comes back";
    GameWindowHooks::Get().applyWindowPosition = nullptr;
}

TEST_F(LuaMiscTest, RuntimePropertiesAreMadeOnceByName) {
    EXPECT_EQ(Run("a = SaveLoadGetRuntimeProperties('rt.prop') return a == SaveLoadGetRuntimeProperties('rt.prop')"),
              Lines{"true"});
}

TEST_F(LuaMiscTest, TextFilesAreReadTrimmedAndOnlyInsideTheGame) {
    Write("note.txt", "  hello world\r\n");
    Write("empty.txt", "");
    EXPECT_EQ(Run("return GetTextFileContents('note.txt'), GetTextFileContents('empty.txt'), "
                  "GetTextFileContents('missing.txt')"),
              (Lines{"hello world", "", ""}));
    EXPECT_EQ(Run("return GetTextFileContents('..\\\\note.txt'), GetTextFileContents('/etc/hostname')"),
              (Lines{"", ""}));
}

TEST_F(LuaMiscTest, VectorsNormaliseToTheGivenLength) {
    EXPECT_EQ(Run("local v = VectorNormalize({x=3, y=0, z=4}) "
                  "return math.abs(v.x - 0.6) < 1e-6, v.y, math.abs(v.z - 0.8) < 1e-6"),
              (Lines{"true", "0", "true"}));
    EXPECT_EQ(Run("local v = VectorNormalize({x=3, y=0, z=4}, 10) return v.x, v.z"), (Lines{"6", "8"}));
    Take("ScriptError");
    EXPECT_EQ(Run("local v = VectorNormalize(true) return v.x, v.y, v.z"), (Lines{"0", "0", "0"}));
    EXPECT_EQ(Take("ScriptError").size(), 1u);
}

TEST_F(LuaMiscTest, NewEnumerationListsCountAgainstTheScriptsMemoryLimitForGood) {
    // Each list is kept for the program's life; a script making new ones without end is stopped.
    const size_t held = HeldForScripts::Bytes();
    ScriptMemory::SetLimit(ScriptMemory::InUse() + held + (size_t{2} << 20));
    EXPECT_EQ(Run("Long = ('v'):rep(2^16) return select(2, pcall(function() for i = 1, 1e6 do "
                  "ScriptEnumSetValues('Grow' .. i, Long) Made = i end end))"),
              Lines{"not enough memory"});
    const Lines made = Run("return Made");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GT(std::stoi(made[0]), 2);
    EXPECT_LT(std::stoi(made[0]), 32);
    EXPECT_GT(HeldForScripts::Bytes(), held + (size_t{1} << 20));
    // A list made before costs nothing more.
    const size_t after = HeldForScripts::Bytes();
    Run("Long = nil ScriptEnumSetValues('Grow1', 'x')");
    EXPECT_EQ(HeldForScripts::Bytes(), after);
    ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
}

TEST_F(LuaMiscTest, ScriptEnumerationsAreMadeOncePerListName) {
    Run("ScriptEnumSetValues('Mood', 'happy', 'sad') ScriptEnumSetValues('MOOD', 'angry')");
    MetaClassDescription *mood = FindMetaClassDescription("ScriptEnum:Mood");
    ASSERT_NE(mood, nullptr);
    EXPECT_STREQ(mood->mpTypeName, "ScriptEnum:Mood");
    EXPECT_EQ(mood->mFlags, 0x60Cu);
    ASSERT_NE(mood->mpFirstMember, nullptr);
    std::vector<std::string> values;
    for (MetaEnumDescription *value = mood->mpFirstMember->mpEnumDescriptions; value; value = value->mpNext)
        values.emplace_back(value->mpEnumName);
    EXPECT_EQ(values, (std::vector<std::string>{"happy", "sad"}));

    // Any text is taken; equality is by exact text.
    ScriptEnum a, b;
    String furious("furious");
    PerformMetaOperation(&a, mood, nullptr, MetaOp_FromStringID, nullptr, &furious);
    EXPECT_EQ(a.mCurValue, furious);
    b.mCurValue = "Furious";
    Meta::Equivalence equal;
    equal.mpOther = &b;
    PerformMetaOperation(&a, mood, nullptr, MetaOp_EquivalenceID, nullptr, &equal);
    EXPECT_FALSE(equal.mbEqual);
    FreeDynamicMetaClassDescriptions();
}

TEST_F(LuaMiscTest, TheProjectNameAndQuit) {
    Run("GameSetName('Demo')");
    EXPECT_EQ(ProjectName(), String("Demo"));
    Run("EditorMode() GameMode() LoadScript('next.lua')");
    EXPECT_EQ(Run("return ScriptManagerGetCurrentScriptName()"), Lines{""});
}

} // namespace
