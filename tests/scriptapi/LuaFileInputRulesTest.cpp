// The file, input-mapper and rule functions.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Shared/Elements/ConfinedOpen.h"
#include "Shared/WindowsCompat/FileHandles.h"
#include "script/Rule.h"
#include "script/Rules.h"
#include "script/ScriptGuard.h"
#include "tests/script/GameLogicTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

using LuaFileTest = GameLogicTest;
using LuaInputTest = GameLogicTest;
using LuaRulesTest = GameLogicTest;

// The name functions work on the text alone and never ask whether a file exists.
// FileStripExtention cuts at the last dot, wherever it stands: 'scene.old.prop' keeps "scene.old",
// while in '.\Data\readme' the last dot is the first character, so nothing is left.
TEST_F(LuaFileTest, NamesAreTakenApartAsTheStringFunctionsDo) {
    EXPECT_EQ(Run("return FileStripExtention('scene.old.prop'), FileStripExtention('readme'), "
                  "FileStripExtention('.\\\\Data\\\\readme')"),
              (Lines{"scene.old", "readme", ""}));
    // A backslash takes precedence: the first name is cut after it although a slash follows,
    // giving "b/c.txt". Slashes count when there is no backslash.
    EXPECT_EQ(Run("return FileGetFileName('a\\\\b/c.txt'), FileGetFileName('a/b/c.txt'), FileGetFileName('c.txt')"),
              (Lines{"b/c.txt", "c.txt", "c.txt"}));
    EXPECT_EQ(Run("return FileCompleteName('sub\\\\x.txt'), FileCompleteName('')"), (Lines{"sub\\x.txt", ""}));
}

TEST_F(LuaFileTest, FindWalksTheHomeDirectoryThenEnds) {
    Write("A - 1.save", "a");
    Write("B - 2.save", "b");
    // With no search begun, FileFindNext answers nil.
    EXPECT_EQ(Run("return FileFindNext('*.save')"), Lines{"nil"});
    // The second argument names a folder that does not exist and has no effect on where the search
    // looks. Lua evaluates the calls from left to right, so the two FileFindNext calls carry on
    // the search that FileFindFirst began.
    const Lines found = Run("return FileFindFirst('*.save', 'nowhere'), FileFindNext('*.save'), FileFindNext('*.save')");
    ASSERT_EQ(found.size(), 3u);
    const std::string home = Run("return FileGetHomeDirectory()")[0];
    // The home directory is joined to the name with nothing between, so it has to end in a
    // separator itself.
    EXPECT_EQ(found[0], home + "A - 1.save");
    EXPECT_EQ(found[1], home + "B - 2.save");
    EXPECT_EQ(found[2], "nil");
    EXPECT_EQ(Run("return FileGetWorkingDirectory() == FileGetHomeDirectory()"), Lines{"true"});
    Take("ScriptError");
    // FileFindFirst wants its second argument even though the search does not use it; leaving it
    // out is an error.
    Run("FileFindFirst('*.save')");
    EXPECT_EQ(Take("ScriptError").size(), 1u);
}

TEST_F(LuaFileTest, CopyAndDeleteStayInsideTheGame) {
    Write("a.txt", "text");
    Run("FileCopy('a.txt', 'b.txt')");
    EXPECT_TRUE(std::filesystem::exists(PathOf("b.txt")));
    EXPECT_EQ(Run("return FileExists('b.txt'), FileExists('none.txt')"), (Lines{"true", "false"}));
    Run("FileDelete('b.txt')");
    EXPECT_FALSE(std::filesystem::exists(PathOf("b.txt")));

    // Take hands out the lines so far and clears the way, so that the count below covers the next
    // chunk alone.
    Take("ScriptError");
    // Three ways out of the folder: a copy's target in the parent, an absolute path and a delete
    // in the parent. Each is reported and the script goes on, hence three errors from one chunk.
    Run("FileCopy('a.txt', '..\\\\escaped.txt') FileDelete('/tmp/x') FileDelete('..\\\\a.txt')");
    EXPECT_EQ(Take("ScriptError").size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(mScratch.Path().parent_path() / "escaped.txt"));
    EXPECT_TRUE(std::filesystem::exists(PathOf("a.txt")));
}

// A copy costs what the source's data costs: a sparse file of 4 GiB that a script made is copied
// with its holes. A quitting game stops a copy between two chunks: the old target stays, nothing
// half-written is left, and the script is unwound quietly.
TEST_F(LuaFileTest, ACopyKeepsTheHolesAndAQuitStopsIt) {
    // Made here: Lua's own seek takes a long, which a 32-bit build cannot point past 2 GiB with.
    const off_t size = off_t{4} << 30;
    {
        const int sparse = open(PathOf("sparse.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(sparse, 0);
        // One byte at the very last offset gives the file its full length while the space before
        // it stays a hole.
        ASSERT_EQ(pwrite(sparse, "x", 1, size - 1), 1);
        close(sparse);
    }
    Run("FileCopy('sparse.bin', 'copy.bin')");
    struct stat copied {};
    ASSERT_EQ(stat(PathOf("copy.bin").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_size, size);
    // st_blocks counts units of 512 bytes, so this is the space really taken: under 1 MiB for a
    // file of 4 GiB.
    EXPECT_LT(copied.st_blocks * 512, 1 << 20);
    {
        const int copy = open(PathOf("copy.bin").c_str(), O_RDONLY | O_CLOEXEC);
        // The buffer starts with other characters, so a read that fills nothing cannot pass. The
        // two bytes read are the last of the hole, which reads as zero, and the written 'x'.
        char end[2] = {'?', '?'};
        EXPECT_EQ(pread(copy, end, 2, size - 2), 2);
        close(copy);
        // The length is given because the expected text starts with a zero byte, at which a plain
        // C string would end.
        EXPECT_EQ(std::string(end, 2), std::string("\0x", 2));
    }
    std::filesystem::remove(PathOf("sparse.bin"));
    std::filesystem::remove(PathOf("copy.bin"));

    Write("big.bin", std::string(3 << 20, 'b'));
    Write("old.bin", "old");
    std::vector<std::string> before;
    for (const auto &entry : std::filesystem::directory_iterator(mScratch.Path()))
        before.push_back(entry.path().filename().string());
    Take("ScriptError");
    // Taken before the copy, so that a later difference shows that files were touched even though
    // the folder looks the same afterwards.
    const uint32_t changes = Windows::GetFilesChangedCount();
    // The request to quit is already standing when the copy starts. Reset has to follow before the
    // next Run, or that script would be unwound as well.
    ScriptGuard::Quit();
    Run("FileCopy('big.bin', 'old.bin')");
    ScriptGuard::Reset();
    // The copy had begun: its temporary was made, and then removed.
    EXPECT_NE(Windows::GetFilesChangedCount(), changes);
    std::vector<std::string> after;
    for (const auto &entry : std::filesystem::directory_iterator(mScratch.Path()))
        after.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no particular order, so both lists are sorted
    // before they are compared.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(Run("return GetTextFileContents('old.bin')"), Lines{"old"});
    EXPECT_EQ(Take("ScriptError"), Lines());
}

// Every script function that takes a path, and the script loader, against a game folder whose
// links lead and dangle out of it and which holds a FIFO; through the kernel's confined open and
// through the component walk.
class LuaFileContainment : public GameLogicTest, public ::testing::WithParamInterface<bool> {
protected:
    // The base class comes first, since the files written here need its folder. The outside folder
    // gets real targets, so that a link followed by mistake would find something to read, run or
    // overwrite.
    void SetUp() override {
        GameLogicTest::SetUp();
        ConfinedOpen::ForceWalk(GetParam());
        namespace fs = std::filesystem;
        fs::create_directories(mOutside);
        ScratchFolder::Write((mOutside / "secret.txt").string(), "secret");
        ScratchFolder::Write((mOutside / "evil.lua").string(), "Stolen = 'run' return 'ran'");
        Write("inside.txt", "inside");
        Write("inside.lua", "return 'inside ran'");
        fs::create_symlink(mOutside / "secret.txt", PathOf("sec.txt"));
        fs::create_symlink(mOutside / "evil.lua", PathOf("evil.lua"));
        // The same target as the link before, but by a relative path that climbs with "..", so
        // that both forms of link are tried.
        fs::create_symlink("../" + mOutside.filename().string() + "/evil.lua", PathOf("evil2.lua"));
        // The target does not exist. Copying onto such a link would create the file outside if the
        // link were followed.
        fs::create_symlink(mOutside / "authorized_keys", PathOf("dl"));
        // A link that stays inside must go on working; refusing every link would fail the test.
        fs::create_symlink("inside.txt", PathOf("in-link.txt"));
        fs::create_directory_symlink(mOutside, PathOf("escape"));
        // Opening a FIFO for reading normally blocks until a writer comes, so a function that
        // opened it carelessly would hang here.
        ASSERT_EQ(mkfifo(PathOf("fifo.txt").c_str(), 0600), 0);
    }
    // The walk setting is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override {
        GameLogicTest::TearDown();
        std::filesystem::remove_all(mOutside);
        ConfinedOpen::ForceWalk(false);
    }
    // A sibling of the game folder, named after it. The initializer may use mScratch because base
    // class members are constructed first.
    const std::filesystem::path mOutside =
        mScratch.Path().parent_path() / (mScratch.Path().filename().string() + "_outside");
};

TEST_P(LuaFileContainment, EveryPathFunctionReachesOnlyTheGamesFiles) {
    LogCapture log;
    struct Case {
        const char *lua;
        Lines answer;
    };
    // The order matters. The check of Stolen follows the attempts to load the evil scripts, which
    // would have set it, and the link sec.txt is deleted last because earlier cases read and copy
    // through it.
    const Case cases[] = {
        {"return GetTextFileContents('inside.txt'), GetTextFileContents('in-link.txt')",
         {"inside", "inside"}},
        {"return GetTextFileContents('sec.txt')", {""}},
        {"return GetTextFileContents('fifo.txt')", {""}},
        {"return (loadfile('inside.lua'))()", {"inside ran"}},
        {"return loadfile('evil.lua') == nil, loadfile('evil2.lua') == nil", {"true", "true"}},
        {"return pcall(dofile, 'evil.lua')", {"false", "cannot read evil.lua: Permission denied"}},
        {"return (pcall(require, 'evil'))", {"false"}},
        {"return Stolen", {"nil"}},
        {"FileCopy('sec.txt', 'copy.txt') return FileExists('copy.txt')", {"false"}},
        {"FileCopy('inside.txt', 'dl') FileCopy('inside.txt', 'escape\\\\x.txt') return 'tried'", {"tried"}},
        {"FileCopy('fifo.txt', 'fifo-copy.txt') return FileExists('fifo-copy.txt')", {"false"}},
        {"FileCopy('in-link.txt', 'copied.txt') return GetTextFileContents('copied.txt')", {"inside"}},
        {"FileDelete('escape\\\\secret.txt') return 'tried'", {"tried"}},
        {"FileDelete('sec.txt') return FileExists('sec.txt')", {"false"}}, // the link itself, inside
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lua);
        EXPECT_EQ(Run(c.lua), c.answer);
    }
    // The answer 'tried' shows just that the script went on; whether anything outside was changed
    // is seen here, on the files themselves. The secret must also survive the deletion of the link
    // that points to it.
    EXPECT_EQ(ScratchFolder::Read((mOutside / "secret.txt").string()), "secret");
    EXPECT_FALSE(std::filesystem::exists(mOutside / "authorized_keys"));
    EXPECT_FALSE(std::filesystem::exists(mOutside / "x.txt"));
    // Each refused file is named once, however many functions tried it.
    size_t secret = 0, fifo = 0;
    // Each comparison adds 0 or 1. sec.txt was read and copied in separate cases, and so was the
    // FIFO, yet each may have one matching line.
    for (const std::string &line : log.Lines()) {
        secret += line.find("WARNING [FileSystem] \"sec.txt\" in ") == 0 &&
                  line.find("leads out") != std::string::npos;
        fifo += line.find("\"fifo.txt\" in ") != std::string::npos &&
                line.find("not a regular file") != std::string::npos;
    }
    EXPECT_EQ(secret, 1u);
    EXPECT_EQ(fifo, 1u);
}

// Each test runs twice: false leaves the kernel's open in use and true forces the walk. The
// generator gives the runs readable names.
INSTANTIATE_TEST_SUITE_P(KernelAndWalk, LuaFileContainment, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Walk" : "Openat2";
                         });

TEST_F(LuaInputTest, EventsAreEditedOnlyWhereTheyExist) {
    InputMapper mapper;
    // The empty mapper is written out first, so that the script can load it by name.
    ASSERT_TRUE(Stream("menu.imap", mapper, MetaStream::eMode_Write));
    // 'menu' and 'menu.txt' both lead to menu.imap, so all three events land in one mapper. The
    // call with five arguments still adds an event, but takes none of the values: its input code
    // stays 0.
    Run("InputMapperAddEvent('menu', 65, 1, 'OnA()') InputMapperAddEvent('menu', 66) "
        "InputMapperAddEvent('menu.txt', 1, 2, 'x', 'extra')");
    Handle<InputMapper> menu(String("menu.imap"));
    ASSERT_TRUE(menu.GetObject());
    ASSERT_EQ(menu->mMappedEvents.mSize, 3);
    EXPECT_EQ(menu->mMappedEvents.mpStorage[0].mScriptFunction, String("OnA()"));
    EXPECT_EQ(menu->mMappedEvents.mpStorage[1].mInputCode, 66);
    EXPECT_EQ(menu->mMappedEvents.mpStorage[2].mInputCode, 0);

    // Indices count from 0 and are cut towards zero: 1.9 edits event 1, and -0.5 edits event 0.
    // Events 7 and 9 do not exist, so those calls change nothing.
    Run("InputMapperSetInput('menu', 1.9, 70) InputMapperSetInput('menu', -0.5, 71) "
        "InputMapperSetCallback('menu', 0, 'Go(1)') InputMapperSetEvent('menu', 7, 3) InputMapperDeleteEvent('menu', 9)");
    EXPECT_EQ(menu->mMappedEvents.mpStorage[1].mInputCode, 70);
    EXPECT_EQ(menu->mMappedEvents.mpStorage[0].mInputCode, 71);
    // InputMapperSetCallback keeps the name before the parenthesis, whereas InputMapperAddEvent
    // stored "OnA()" as given.
    EXPECT_EQ(menu->mMappedEvents.mpStorage[0].mScriptFunction, String("Go"));
    EXPECT_EQ(menu->mMappedEvents.mSize, 3);
    Run("InputMapperDeleteEvent('menu', 0)");
    EXPECT_EQ(menu->mMappedEvents.mSize, 2);

    Run("InputMapperActivate('menu')");
    EXPECT_TRUE(menu->IsActive());
    // An explicit nil counts as false and deactivates, unlike a missing argument, which activates.
    Run("InputMapperActivate('menu', nil)");
    EXPECT_FALSE(menu->IsActive());
    Run("InputMapperActivate('menu') InputMapperDeactivateAll()");
    EXPECT_FALSE(menu->IsActive());
}

class LuaRuleObjectsTest : public GameLogicTest {
protected:
    // The condition asks for a = 1, which the logic set already has, so the rule holds; its action
    // turns b from 0 into 5. Lua gets a reference to mRule and not a copy, so script changes show
    // in the member.
    void SetUp() override {
        GameLogicTest::SetUp();
        mLogic = MakeSet("logic.prop", {{"a", 1}, {"b", 0}});
        mRule.SetLogicProps(mLogic);
        mRule.mConditionalProperties.SetKeyValue("a", 1);
        mRule.mActionProperties.SetKeyValue("b", 5);
        ScriptManager::PushValue(L(), &mRule, MetaClassDescription_Typed<Rule>::GetMetaClassDescription());
        lua_setglobal(L(), "rule");
    }
    Handle<PropertySet> mLogic;
    Rule mRule;
};

TEST_F(LuaRuleObjectsTest, RulesTestAndRunAndHandTheirSetsToScripts) {
    // No rule at all is a condition that does not hold.
    EXPECT_EQ(Run("return RuleTestCondition(rule), RuleTestCondition(nil)"), (Lines{"true", "false"}));
    Run("RuleExecute(rule)");
    EXPECT_EQ(*mLogic->GetKeyValue<int>("b", false), 5);

    Run("actions = RuleGetActionProps(rule) PropertySet(actions, 'b', 6)");
    // The script was given the rule's own action set, so its write changed the rule from 5 to 6.
    EXPECT_EQ(*mRule.mActionProperties.GetKeyValue<int>("b", false), 6);
    // Asking twice gives values that compare equal in Lua, so scripts can compare sets by ==.
    EXPECT_EQ(Run("return actions == RuleGetActionProps(rule), actions == RuleGetConditionProps(rule)"),
              (Lines{"true", "false"}));
    Take("ScriptError");
    EXPECT_EQ(Run("return RuleGetConditionProps(5)"), Lines{"nil"});
    const Lines errors = Take("ScriptError");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("(RuleGetConditionProps)No valid rule supplied to 'RuleGetConditionProps'."),
              std::string::npos);
}

TEST_F(LuaRulesTest, ASetIsSwitchedAndExecutedByName) {
    Handle<PropertySet> logic = MakeSet("logic.prop", {{"a", 1}, {"b", 0}});
    Rules rules;
    Rule *rule = rules.AddRule(String("r"));
    rule->SetLogicProps(logic);
    rule->mConditionalProperties.SetKeyValue("a", 1);
    rule->mActionProperties.SetKeyValue("b", 2);
    // Written to disk because the script functions find rules by name; 'quest' leads to
    // quest.rules.
    ASSERT_TRUE(Stream("quest.rules", rules, MetaStream::eMode_Write));
    Run("RulesSetActive('quest', false)");
    // The handle reaches the object the script has switched, not the local rules, which served to
    // write the file.
    Handle<Rules> loaded(String("quest.rules"));
    ASSERT_TRUE(loaded.GetObject());
    EXPECT_FALSE(loaded->IsActive());
    // Executing the set by name must not switch it back on.
    Run("RulesSetActive('quest', true) RulesSetActive('quest', false) RulesExecute('quest')");
    EXPECT_FALSE(loaded->IsActive());
}

} // namespace
