// What the script author is told beside the console's error lines: a failed thread's function, where
// it was started and where it failed; an error raised with a value that is no text, where and what.
// The console's lines stay as they were; each new line comes once a place a run.
#include <string>
#include <vector>

#include "tests/script/ScriptTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// The script log is read through LogCapture and the console through Take. Warnings are compared as
// whole lists, so an extra one fails as well as a missing one.
class ScriptErrorReportTest : public ScriptTest {
protected:
    // The script log's lines of a run of the script file "case.lua" and the script updates after it
    // (engine: the global function "named" is then started by the engine).
    std::vector<std::string> WarningsOf(const std::string &script, bool engine = false) {
        // A place is named once a run, and the cases share case.lua and its line numbers, so
        // without a new run an earlier case could silence a later one. It comes before the capture
        // because ending a run can itself log counts.
        LuaCallFrame::EndRun();
        Write("case.lua", script);
        LogCapture log;
        Run("dofile('case.lua')");
        // The script has to run first, since it is what defines "named".
        if (engine)
            ScriptManager::CallFunction("named", nullptr, nullptr);
        // A thread that yielded fails only once an update resumes it. The longest chain is parent
        // and child: the parent is resumed and starts the child, which yields in its turn and has
        // to be resumed too.
        for (int frame = 0; frame < 3; ++frame)
            ScriptManager::Update(0.1f);
        return log.Lines();
    }
};

TEST_F(ScriptErrorReportTest, AFailedThreadIsNamedByItsFunctionWhereItWasStartedAndWhereItFailed) {
    struct Case {
        const char *name;
        const char *script;
        bool engine;
        const char *warning;
    };
    const Case cases[] = {
        {"a global function, failing after a yield",
         "function room()\n  TestYield()\n  local t = nil; t.x = 1\nend\nTestThreadStart(room)\n", false,
         "Thread of \"room\" (case.lua:1), started from case.lua:5, retired abnormally at case.lua:3"},
        {"a function no global names, a table raised in its first run",
         "TestThreadStart(function()\n  error({code = 7})\nend)\n", false,
         "Thread of the function at case.lua:1, started from case.lua:1, retired abnormally at case.lua:2: an error "
         "was raised with a table {code = 7}, not a text"},
        {"started by the engine, nil raised after a yield",
         "function named()\n  TestYield()\n  error(nil)\nend\n", true,
         "Thread of \"named\" (case.lua:1), started by the engine, retired abnormally at case.lua:3: an error was "
         "raised with nil, not a text"},
        {"a table with a tostring of its own",
         "local function raise()\n  error(setmetatable({}, {__tostring = function() return 'my error' end}))\nend\n"
         "TestThreadStart(raise)\n", false,
         "Thread of the function at case.lua:1, started from case.lua:4, retired abnormally at case.lua:2: an error "
         "was raised with a table whose tostring is \"my error\", not a text"},
        {"started by another thread after its yield",
         "function child()\n  TestYield()\n  error({})\nend\nfunction parent()\n  TestYield()\n  TestThreadStart(child)\n"
         "end\nTestThreadStart(parent)\n",
         false,
         "Thread of \"child\" (case.lua:1), started from case.lua:7, retired abnormally at case.lua:3: an error was "
         "raised with a table {}, not a text"},
        {"a tostring that fails: the fields",
         "TestThreadStart(function()\n  error(setmetatable({1, 'two', true, {}, 5}, {__tostring = error}))\nend)\n",
         false,
         "Thread of the function at case.lua:1, started from case.lua:1, retired abnormally at case.lua:2: an error "
         "was raised with a table {[1] = 1, [2] = \"two\", [3] = true, [4] = {...}, ...}, not a text"},
        {"a text without its place, in a function called by the thread's",
         "local function inner()\n  error('plain', 0)\nend\nfunction outer()\n  TestYield()\n  inner()\nend\n"
         "TestThreadStart(outer)\n", false,
         "Thread of \"outer\" (case.lua:4), started from case.lua:8, retired abnormally at case.lua:2"},
        {"a recursion that overflows the stack",
         "function deep(n)\n  return 1 + deep(n + 1)\nend\nTestThreadStart(function() deep(1) end)\n", false,
         "Thread of the function at case.lua:4, started from case.lua:4, retired abnormally at case.lua:2"},
        {"a number raised: Lua makes it a text with its place", "TestThreadStart(function()\n  error(42)\nend)\n",
         false, "Thread of the function at case.lua:1, started from case.lua:1, retired abnormally at case.lua:2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WarningsOf(c.script, c.engine), std::vector<std::string>{std::string("WARNING [Script] ") + c.warning});
        // The console's two lines, the record's name as empty as ever.
        const Lines errors = Take("ScriptError");
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], "Thread started from \"\" retired abnormally.");
        // The failed threads have left the list, and so has the parent, which ended normally after
        // starting its child.
        EXPECT_EQ(ScriptManager::GetThreads().mCount, 0);
    }
    // Lua 5.1 gives a raised number its place, as a text.
    WarningsOf("TestThreadStart(function()\n  error(42)\nend)\n");
    EXPECT_EQ(Take("ScriptError"), Lines({"Thread started from \"\" retired abnormally.", "case.lua:2: 42"}));
    // A table carries no text, so the console puts a fixed phrase where the message would be.
    WarningsOf("TestThreadStart(function()\n  error({})\nend)\n");
    EXPECT_EQ(Take("ScriptError"),
              Lines({"Thread started from \"\" retired abnormally.", "(error object is not a string)"}));
}

// No thread is involved: the file runs straight through DoFile, so the warning opens with the
// place and not with a thread's name.
TEST_F(ScriptErrorReportTest, AnErrorRaisedWithAValueThatIsNoTextIsNamedWhereItWasRaised) {
    struct Case {
        const char *raise;
        const char *value;
    };
    // The rows also fix how a value is written: a table by its fields or by its own tostring,
    // which is cut short with "..." when it gives 50 characters.
    const Case cases[] = {
        {"error({code = 7})", "a table {code = 7}"},
        {"error({})", "a table {}"},
        {"error(nil)", "nil"},
        {"error(false)", "the boolean false"},
        {"error(print)", "a function"},
        {"error(coroutine.create(function() end))", "a thread"},
        {"error(setmetatable({}, {__tostring = function() return ('x'):rep(50) end}))",
         "a table whose tostring is \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raise);
        // Every row fails at case.lua:2, so each needs a run of its own to be named.
        LuaCallFrame::EndRun();
        Write("case.lua", std::string("local x = 1\n") + c.raise + "\n");
        LogCapture log;
        EXPECT_FALSE(LuaCompat::DoFile(L(), "case.lua"));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{std::string("WARNING [Script] case.lua:2: an error was raised "
                                                                    "with ") +
                                                        c.value + ", not a text"});
        EXPECT_EQ(Take("ScriptError"), Lines{"(error object is not a string)"});
    }
    // A text says where it was raised itself: nothing is added.
    LogCapture log;
    Write("case.lua", "error('text')\n");
    EXPECT_FALSE(LuaCompat::DoFile(L(), "case.lua"));
    EXPECT_EQ(Take("ScriptError"), Lines{"case.lua:1: text"});
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ScriptErrorReportTest, TheSameFailureFromTheSameLineIsNamedOnceARunAndCountedAtItsEnd) {
    LuaCallFrame::EndRun();
    Write("case.lua", "for i = 1, 3 do\n  TestThreadStart(function() error({}) end)\nend\n"
                      "TestThreadStart(function() error({}) end)\n");
    LogCapture log;
    // No update is needed: neither function yields, so each thread fails in its first run, inside
    // the dofile.
    Run("dofile('case.lua')");
    const std::string first = "WARNING [Script] Thread of the function at case.lua:2, started from case.lua:2, "
                              "retired abnormally at case.lua:2: an error was raised with a table {}, not a text";
    const std::string second = "WARNING [Script] Thread of the function at case.lua:4, started from case.lua:4, "
                               "retired abnormally at case.lua:4: an error was raised with a table {}, not a text";
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{first, second}));
    // The console says each failure, as it did.
    EXPECT_EQ(Take("ScriptError").size(), 8u);
    log.Clear();
    LuaCallFrame::EndRun();
    EXPECT_EQ(log.Lines(), std::vector<std::string>{first + " (3 times this run)"});
}

} // namespace
