#include "script/ScriptManager.h"

#include "Shared/WindowsCompat/WinMessages.h"
#include "core/TrackingAllocator.h"
#include "script/LuaCompat.h"
#include "script/ScriptGuard.h"
#include "script/ScriptSandbox.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

using ScriptManagerTest = ScriptTest;

TEST_F(ScriptManagerTest, StateRunsOnTheTrackingAllocatorWithoutProcessOrNativeCodeEntries) {
    const uint32_t before = GetTrackingStatistics().totalAllocationCount;
    Run("t = {} for i = 1, 100 do t[i] = {} end");
    EXPECT_GT(GetTrackingStatistics().totalAllocationCount, before);

    EXPECT_EQ(Run("io.popen, os.tmpname, package.loadlib, loadlib"), Lines({"nil", "nil", "nil", "nil"}));
    EXPECT_EQ(Run("#package.loaders, package.cpath"), Lines({"2", ""}));
    // The rest of the libraries is there, coroutines included.
    EXPECT_EQ(Run("type(io.open), type(os.time), type(string.format), type(table.insert), type(math.floor), "
                  "type(debug.traceback), type(coroutine.create)"),
              Lines({"function", "function", "function", "function", "function", "function", "function"}));
    // What a fresh state holds of the engine's own: the coroutine helpers, and the property
    // metatable in the registry, which only the author's whole debug library reaches.
    EXPECT_EQ(Run("type(qvCreateCoroutine), type(qvResumeCoroutine), type(debug.getregistry)"),
              Lines({"function", "function", "nil"}));
    ScriptSandbox::SetWholeDebugLibrary(true);
    ScriptManager::Initialize();
    EXPECT_EQ(Run("type(qvCreateCoroutine), type(qvResumeCoroutine), type(debug.getregistry().PropertySetMetaTable)"),
              Lines({"function", "function", "table"}));
}

TEST_F(ScriptManagerTest, ScriptsRunNoShellAndExitEndsTheScriptAndTheRunWithItsStatus) {
    EXPECT_EQ(Run("os.execute"), Lines({"nil"}));
    Windows::MSG message{};
    while (Windows::GetMessage(&message, nullptr, 0, 0)) {
    }
    // The script stops at once, quietly; the engine's loop then takes the quit.
    EXPECT_NE(Run("os.exit(3) print('after') return 'after'"), Lines({"after"}));
    EXPECT_TRUE(Take("ScriptOutput").empty());
    EXPECT_TRUE(Take("ScriptError").empty());
    EXPECT_EQ(LuaCompat::ExitStatus(), 3);
    EXPECT_FALSE(Windows::GetMessage(&message, nullptr, 0, 0)) << "the quit is pending";
    ASSERT_TRUE(Windows::GetMessage(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, Windows::WM_QUIT);
    EXPECT_FALSE(Windows::GetMessage(&message, nullptr, 0, 0));

    const struct {
        const char *call;
        int status;
    } cases[] = {
        {"os.exit()", 0}, {"os.exit(true)", 0}, {"os.exit(false)", 1}, {"os.exit(7)", 7}, {"os.exit('2')", 2},
        {"os.exit(nil)", 0}, {"pcall(os.exit, 5) error('caught')", 5},
        // A code that is not 0 never gives status 0: the low eight bits, or 1 where those are 0.
        {"os.exit(255)", 255}, {"os.exit(-1)", 255}, {"os.exit(-255)", 1}, {"os.exit(256)", 1}, {"os.exit(2^32)", 1},
        {"os.exit(2^32 + 3)", 3}, {"os.exit(-256)", 1}, {"os.exit(0.5)", 1}, {"os.exit(7.9)", 7}, {"os.exit(1e300)", 1},
        {"os.exit(0/0)", 1}, {"os.exit(1/0)", 1}, {"os.exit(-0)", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        ScriptGuard::Reset();
        LuaCompat::ForgetExitStatus();
        Run((std::string(c.call) + " print('after')").c_str());
        EXPECT_TRUE(Take("ScriptOutput").empty());
        EXPECT_TRUE(Take("ScriptError").empty());
        EXPECT_EQ(LuaCompat::ExitStatus(), c.status);
        while (Windows::GetMessage(&message, nullptr, 0, 0)) {
        }
    }
    // Any other value is Lua's own argument error, named with the script's line; the run goes on.
    const struct {
        const char *argument, *type;
    } refused[] = {{"'abc'", "string"}, {"{}", "table"}, {"print", "function"}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.argument);
        ScriptGuard::Reset();
        LuaCompat::ForgetExitStatus();
        const std::string call = std::string("os.exit(") + c.argument + ")";
        Run(call.c_str());
        const Lines errors = Take("ScriptError");
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), "[string \"return " + call + "\"]:1: bad argument #1 to 'exit' (number expected, got " +
                                     c.type + ")");
        EXPECT_EQ(LuaCompat::ExitStatus(), -1);
        EXPECT_FALSE(ScriptGuard::Quitting());
    }
    // No quit is left for a later test.
    while (Windows::PeekMessage(&message, nullptr, 0, 0, Windows::PM_REMOVE)) {
    }
    Windows::GetMessage(&message, nullptr, 0, 0);
}

TEST_F(ScriptManagerTest, PrintAndAlertWriteOnlyTheirStringArgumentsEachOnALine) {
    Run("print('a', 1, 'b')");
    Run("print(5) print(nil) print()");
    Run("_ALERT('oops', {}, 'again')");
    EXPECT_EQ(Take("ScriptOutput"), Lines({"a", "b"}));
    EXPECT_EQ(Take("ScriptError"), Lines({"oops", "again"}));
}

TEST_F(ScriptManagerTest, CommandsAnswerTheirValuesAsText) {
    EXPECT_EQ(Run("1+2"), Lines({"3"}));
    EXPECT_EQ(Run("x = 1"), Lines());
    EXPECT_EQ(Run("x, 'text', nil, true"), Lines({"1", "text", "nil", "true"}));
    EXPECT_TRUE(Take("ScriptError").empty());

    EXPECT_EQ(Run("1 +* 2"), Lines());
    EXPECT_EQ(Take("ScriptError"), Lines({"Command \"1 +* 2\" failed to compile."}));
}

TEST_F(ScriptManagerTest, ScriptErrorsInCommandsAreReportedAndNeverEndTheProcess) {
    // An error raised at once: the thread fails with both lines, and the text is the one result.
    const Lines result = Run("error('boom')");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(result[0].find("boom"), std::string::npos);
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Thread started from \"\" retired abnormally.");
    EXPECT_NE(errors[1].find("boom"), std::string::npos);

    // A value whose __tostring raises: reported, and the other values still come back.
    EXPECT_EQ(Run("setmetatable({}, {__tostring = function() error('bad text') end}), 7"), Lines({"7"}));
    EXPECT_EQ(Take("ScriptError").size(), 1u);

    // Engine-side lookups of missing globals run no script code, also under a strict _G.
    Run("setmetatable(_G, {__index = function(t, k) error('undeclared ' .. k) end})");
    EXPECT_FALSE(ScriptManager::FunctionExists("Missing"));
    int index = 0;
    EXPECT_FALSE(ScriptManager::PushFunction(L(), "Missing", index));
    lua_settop(L(), 0);
    EXPECT_EQ(Take("ScriptError"), Lines({"Function \"Missing\" does not exist."}));
    EXPECT_EQ(Run("1+2"), Lines({"3"}));
}

TEST_F(ScriptManagerTest, CallerLocationNamesTheCallingChunkOrConsole) {
    EXPECT_EQ(ScriptManager::GetCallerLocation(L()), "Console");
    Run("TestWhere()");
    EXPECT_EQ(Take("ScriptOutput"), Lines({"return TestWhere():1"}));
}

TEST_F(ScriptManagerTest, FunctionExistsOnlyForLuaFunctions) {
    Run("function f() end g = 5");
    EXPECT_TRUE(ScriptManager::FunctionExists("f"));
    EXPECT_FALSE(ScriptManager::FunctionExists("g"));
    ScriptManager::Shutdown();
    EXPECT_FALSE(ScriptManager::FunctionExists("f"));
    EXPECT_TRUE(ScriptManager::ExecuteCommand("1").mSize == 0);
}

} // namespace
