// What a native function cannot use among its arguments is named on the script log, once per call,
// with the function, the argument, what it expected and the script's file and line; queries and
// nil read as "none" stay quiet, and the console says what it said before.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Shared/Elements/FilenameUtils.h"
#include "platform/Cocoa/Bundle.h"
#include "render/RenderObject_Text.h"
#include "resource/MissingResourceReport.h"
#include "script/LuaCallFrame.h"
#include "tests/scene/ComponentTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceFolderGuard.h"
#include "tests/support/ScratchFolder.h"

namespace {

class LuaArgumentsTest : public ComponentTest {
protected:
    void SetUp() override {
        RenderObject_Text::Initialize();
        RenderObject_Text::CreateModuleProperties();
        ASSERT_TRUE(OpenRoom({{"Sign", {"module_text.prop"}, Vector3()}, {"Plain", {}, Vector3()}}));
        PropertySet set;
        ASSERT_TRUE(WriteFile("other.prop", set));
        MissingResourceReport::ForgetForTests();
    }
    void TearDown() override {
        RenderObject_Text::Shutdown();
        MissingResourceReport::ForgetForTests();
    }

    // The script log's lines while the statement runs from line 2 of a script file (or of its
    // enciphered twin, which is read in its place).
    std::vector<std::string> WarningsOf(const std::string &statement, bool enciphered = false) {
        // Each statement starts a run of its own: what an earlier one wrote is not held against it.
        LuaCallFrame::EndRun();
        std::filesystem::remove("case.lenc");
        ScratchFolder::Write("case.lua", "local other = Load('other.prop')\n" + statement + "\n");
        if (enciphered)
            ScriptManager::WriteEncryptedScript("case.lua");
        EXPECT_EQ(std::filesystem::exists("case.lenc"), enciphered);
        LogCapture log;
        Run("dofile('case.lua')");
        return log.Lines();
    }
};

TEST_F(LuaArgumentsTest, AnArgumentTheFunctionCannotUseIsNamedOnceWithTheScriptLine) {
    struct Case {
        const char *statement;
        const char *warning;
    };
    const Case cases[] = {
        // A vector, colour or number of another type.
        {"AgentSetPos('Plain', 'not a vector')",
         "AgentSetPos (case.lua:2): argument 2 should be a vector (a table of x, y and z, or the text \"x,y,z\"), "
         "not the text \"not a vector\""},
        {"AgentSetPos('Plain', '1abc')",
         "AgentSetPos (case.lua:2): argument 2 should be a vector (a table of x, y and z, or the text \"x,y,z\"), "
         "not the text \"1abc\""},
        {"AgentSetPos('Plain', '1,,3')",
         "AgentSetPos (case.lua:2): argument 2 should be a vector (a table of x, y and z, or the text \"x,y,z\"), "
         "not the text \"1,,3\""},
        {"TextSetColor('Sign', true)",
         "TextSetColor (case.lua:2): argument 2 should be a colour (a table of r, g, b and a), not the boolean true"},
        {"TextSetWidth('Sign', {})", "TextSetWidth (case.lua:2): argument 2 should be a number, not a table"},
        {"TextSetWidth('Sign', 'wide')", "TextSetWidth (case.lua:2): argument 2 should be a number, not the text \"wide\""},
        // An agent that does not exist, or something that is no agent; the first problem only.
        {"AgentSetPos('Nobody', 'junk')", "AgentSetPos (case.lua:2): argument 1 names no agent: \"Nobody\""},
        {"TextSetFont(other, 'DejaVuSans_12.font')",
         "TextSetFont (case.lua:2): argument 1 should be an agent, not a .prop resource (\"other.prop\")"},
        {"SceneSetRenderPriority(SceneFind('room'), 1)",
         "SceneSetRenderPriority (case.lua:2): argument 1 should be a .scene resource or its name, not a Scene object"},
        // A resource of another kind.
        {"TextSetFont('Sign', other)",
         "TextSetFont (case.lua:2): argument 2 should be a .font resource or its name, not a .prop resource "
         "(\"other.prop\")"},
        // A time that is no number, or before now; a chore to play, a scene to open, a save name.
        {"ThreadStart(function() Sleep('abc') end)",
         "Sleep (case.lua:2): argument 1 should be a number, not the text \"abc\""},
        {"ThreadStart(function() Sleep(-1) end)",
         "Sleep (case.lua:2): argument 1 should be a number of seconds, 0 or more, not the number -1"},
        {"ChorePlay(nil)", "ChorePlay (case.lua:2): argument 1 should be a .chore resource or its name, not nil"},
        {"ChorePlayAndWait()",
         "ChorePlayAndWait (case.lua:2): argument 1 should be a .chore resource or its name, not nothing"},
        {"SceneOpen(42)", "SceneOpen (case.lua:2): argument 1 should be a scene file name, not the number 42"},
        {"SceneAdd(other)", "SceneAdd (case.lua:2): argument 1 should be a scene file name, not a .prop resource "
                            "(\"other.prop\")"},
        {"SaveGame('../../x')",
         "SaveGame (case.lua:2): argument 1 should be a save name with no \"..\" in it, not the text \"../../x\""},
        {"SaveGame('saves\\\\..\\\\x')",
         "SaveGame (case.lua:2): argument 1 should be a save name with no \"..\" in it, not the text "
         "\"saves\\..\\x\""},
        {"SaveGameIncremental('../../x')",
         "SaveGameIncremental (case.lua:2): argument 1 should be a save name with no \"..\" in it, not the text "
         "\"../../x\""},
        // Called by a library function for the script: the script's line that called it.
        {"pcall(io.lines, '/nope/x')",
         "io.lines (case.lua:2): \"/nope/x\" is outside the game's data folder, the user directory and the user's "
         "data and cache folders, or leads out of them by a link; refused"},
        {"pcall(SceneOpen, 42)", "SceneOpen (case.lua:2): argument 1 should be a scene file name, not the number 42"},
    };
    // The file check knows the user's folders from now on: their names are read once a process.
    GetUserDataPath();
    GetUserCachePath();
    for (const Case &c : cases)
        EXPECT_EQ(WarningsOf(c.statement), std::vector<std::string>{std::string("WARNING [Script] ") + c.warning})
            << c.statement;
    // The enciphered twin's lines are those of the script its author wrote.
    const std::vector<std::string> twin = WarningsOf(cases[0].statement, true);
    ASSERT_EQ(twin.size(), 1u);
    EXPECT_NE(twin[0].find("(case.lua:2)"), std::string::npos) << twin[0];
}

// A loop or a frame repeats no line: a warning is written once a place (its function, argument,
// kind of problem and script line, or the file it names), with the first value, whatever the
// values after it; the run's end says how often it came and with how many other values. The file
// refusals and the string tables' warnings are counted in the same place.
TEST_F(LuaArgumentsTest, AWarningIsWrittenOnceAPlaceAndItsRepeatsCountedAtTheRunsEnd) {
    const std::string vector = "AgentSetPos (case.lua:%d): argument 2 should be a vector (a table of x, y and z, or "
                               "the text \"x,y,z\"), not the text \"%s\"";
    const auto notAVector = [&vector](int line, const char *text) {
        char warning[512];
        std::snprintf(warning, sizeof warning, vector.c_str(), line, text);
        return std::string("WARNING [Script] ") + warning;
    };
    // The file check knows the user's folders from now on: their names are read once a process.
    GetUserDataPath();
    GetUserCachePath();
    ScratchFolder::Write((mFolder.Path() / "Texts.strings").string(), "\"here\" = \"Here\";\n");
    const struct Case {
        const char *what;
        std::string statement;  // the script's line 2 and on; empty: the action instead
        void (*action)();
        // What each line written holds, in order; the whole line when it starts with "WARNING".
        std::vector<std::string> written;
        // The count the end gives each line written that came again, by its index.
        std::vector<std::pair<size_t, std::string>> counts;
    } cases[] = {
        {"an argument with a new value each time", "for i = 1, 1000 do AgentSetPos('Plain', 'here' .. i) end", nullptr,
         {notAVector(2, "here1")},
         {{0, " (1000 times this run, with more than 31 other values)"}}},
        {"an argument with two values at a line, and at another line",
         "for i = 1, 100 do AgentSetPos('Plain', i % 3 == 0 and 'there' or 'here') end\nAgentSetPos('Plain', 'here')",
         nullptr,
         {notAVector(2, "here"), notAVector(3, "here")},
         {{0, " (100 times this run, with 1 other value)"}}},
        {"a refused file with a new path each time", "for i = 1, 1000 do io.open('/nope/' .. i) end", nullptr,
         {"io.open (case.lua:2): \"/nope/1\""},
         {{0, " (1000 times this run, with more than 31 other values)"}}},
        {"a refused file five times", "for i = 1, 5 do io.open('/nope/x') end", nullptr,
         {"io.open (case.lua:2): \"/nope/x\""},
         {{0, " (5 times this run)"}}},
        {"a key the string table lacks, five times", "",
         [] {
             for (int i = 0; i < 5; ++i)
                 Bundle::LocalizedString("Texts", "gone");
         },
         {"Texts.strings\" holds no \"gone\""},
         {{0, " (5 times this run)"}}},
        {"a string table that cannot be read, for five keys", "",
         [] {
             for (int i = 0; i < 5; ++i)
                 Bundle::LocalizedString("Absent", "key" + std::to_string(i));
         },
         {"Absent.strings\" cannot be read (No such file or directory): \"key0\""},
         {{0, " (5 times this run, with 4 other values)"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bundle::ResetLocalizedStrings();
        std::vector<std::string> lines;
        if (c.action) {
            // The tables are the data folder's while the action runs.
            ResourceFolderGuard resourceFolder;
            Bundle::SetResourceFolder(mFolder.Path().string());
            LuaCallFrame::EndRun();
            LogCapture log;
            c.action();
            lines = log.Lines();
        } else {
            lines = WarningsOf(c.statement);
        }
        ASSERT_EQ(lines.size(), c.written.size()) << (lines.empty() ? "" : lines[0]);
        for (size_t i = 0; i < lines.size(); ++i)
            if (c.written[i].starts_with("WARNING"))
                EXPECT_EQ(lines[i], c.written[i]);
            else
                EXPECT_NE(lines[i].find(c.written[i]), std::string::npos) << lines[i];
        LogCapture log;
        LuaCallFrame::EndRun();
        std::vector<std::string> counted;
        for (const auto &[index, count] : c.counts)
            counted.push_back(lines[index] + count);
        EXPECT_EQ(log.Lines(), counted);
        log.Clear();
        LuaCallFrame::EndRun();
        EXPECT_TRUE(log.Lines().empty());
    }
    Bundle::ResetLocalizedStrings();
}

TEST_F(LuaArgumentsTest, QueriesNilAndUsableArgumentsStayQuiet) {
    for (const char *statement : {
             "AgentExists('Nobody')",
             "AgentFind(nil)",
             "AgentGetPos(nil)",
             "SceneFind({})",
             "ControllerIsPlaying({})",
             "ThreadIsRunning(true)",
             "AgentSetPos('Plain', {x = 1, y = 2, z = 3}) AgentSetPos('Plain', '1,2,3')",
             // Texts and numbers the conversion reads as numbers: one number stands for all three.
             "AgentSetPos('Plain', 7) AgentSetPos('Plain', ' 1, -2.5 ,3') AgentSetPos('Plain', '4,5')",
             "TextSetWidth('Sign', '2.5') TextSetColor('Sign', {r = 1})",
             "TextSetWidth('Sign', 0) TextSetWidth('Sign', '0') TextSetWidth('Sign', -0)",
         })
        EXPECT_TRUE(WarningsOf(statement).empty()) << statement;
    // The console keeps its own texts beside the warnings.
    const size_t before = Lines("ScriptError").size();
    WarningsOf("TextSetBackgroundColor('Sign', 'red')");
    EXPECT_EQ(Lines("ScriptError").size(), before + 1);
}

TEST_F(LuaArgumentsTest, AMissingResourceNamesTheCallAndANameTheScriptGaveOtherwise) {
    const struct {
        const char *statement, *file, *requester;
    } cases[] = {
        {"TextSetFont('Sign', 'nofont.d3dtx')", "\"nofont.font\"", "by TextSetFont (case.lua:2), given \"nofont.d3dtx\")"},
        {"TextSetFont('Sign', 'gone.font')", "\"gone.font\"", "by TextSetFont (case.lua:2))"},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> lines = WarningsOf(c.statement);
        ASSERT_EQ(lines.size(), 1u) << c.statement;
        EXPECT_NE(lines[0].find(c.file), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.requester), std::string::npos) << lines[0];
    }
}

} // namespace
