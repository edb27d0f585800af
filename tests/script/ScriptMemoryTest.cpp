// The scripts' memory limit: a script past it gets Lua's memory error at once, named with its file
// and line, whatever way it took there (Lua's own instructions, long library calls); the engine's
// own work is never refused, so that the state goes on; a loop of long repeats is timed by the
// guard; and the limit is the setting's.
#include "script/ScriptMemory.h"

#include <chrono>
#include <string>
#include <thread>

#include "Shared/WindowsCompat/WinMessages.h"
#include "script/ScriptGuard.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogCapture.h"

namespace {

constexpr size_t kTestLimit = size_t{16} << 20;

class ScriptMemoryTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ScriptMemory::SetLimit(kTestLimit);
    }
    void TearDown() override {
        ScriptTest::TearDown();
        ScriptMemory::SetLimit(size_t{ScriptMemory::kDefaultLimitMB} << 20);
    }

    static std::vector<std::string> WarningsWith(LogCapture &log, const char *text) {
        std::vector<std::string> found;
        for (const std::string &line : log.Lines())
            if (line.find("WARNING [Script]") != std::string::npos && line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }
};

} // namespace

TEST_F(ScriptMemoryTest, AScriptPastTheLimitGetsLuasMemoryErrorAtOnceAndTheStateGoesOn) {
    const char *const scripts[] = {
        "local t = {} while true do t[#t + 1] = string.rep('x', 2^20) .. #t end",
        "local t = {} while true do t[#t + 1] = {} end",
        "local t = {} for i = 1, 2^30 do t[i] = i end",
        "local t = {} while true do t[#t + 1] = coroutine.create(function() end) end",
        "local s = 'x' while true do s = s .. s end",
        // Long library calls: each result's size is past the limit, and none is built piece by piece.
        "string.rep('x', 2^40)",
        "string.rep('abc', 2^31)",
        "('x'):rep(1e300)",
        "string.rep('x', 2^20):rep(2^20)",
        "local big = string.rep('x', 2^20) local t = {} for i = 1, 64 do t[i] = big end return table.concat(t)",
        "local big = string.rep('x', 2^22) return string.format('%s%s%s%s%s', big, big, big, big, big)",
        "return string.gsub(string.rep('x', 2^20), 'x', '%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0%0')",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run((std::string("return select(2, pcall(function() ") + script + " end))").c_str()),
                  Lines({"not enough memory"}));
        EXPECT_LT(ScriptMemory::InUse(), kTestLimit / 2) << "the script's blocks are collected";
        EXPECT_EQ(Run("return 1 + 1"), Lines({"2"}));
    }
    // What fits is built as Lua builds it.
    EXPECT_EQ(Run("return #string.rep('ab', 2^20), string.rep('ab', 3), string.rep('', 2^40), string.rep('x', 0), "
                  "string.rep('x', -1), string.rep('x', 2.9), string.rep('x', 0/0)"),
              Lines({"2097152", "ababab", "", "", "", "xx", ""}));
    EXPECT_EQ(Take("ScriptError"), Lines());
}

TEST_F(ScriptMemoryTest, TheErrorIsNamedWithTheScriptsFileAndLine) {
    LogCapture log;
    Write("fill.lua", "local t = {}\nwhile true do\n  t[#t + 1] = string.rep('x', 2^20) .. #t\nend\n");
    EXPECT_FALSE(ScriptManager::DoLoad("fill.lua"));
    EXPECT_EQ(Take("ScriptError"), Lines({"not enough memory"}));
    EXPECT_EQ(WarningsWith(log, "not enough memory").size(), 1u) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(WarningsWith(log, "fill.lua:3: not enough memory: the scripts hold at most 16 MB "
                                "(QUORVANE_SCRIPT_MEMORY_MB)")
                  .size(),
              1u)
        << ::testing::PrintToString(log.Lines());

    // In a script thread, by Lua's instructions.
    Write("thread.lua", "function Fill()\n  local t = {}\n  while true do t[#t + 1] = {} end\nend\n");
    ASSERT_TRUE(ScriptManager::DoLoad("thread.lua"));
    Run("Fill()");
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors[1], "not enough memory");
    EXPECT_EQ(WarningsWith(log, "thread.lua:3: not enough memory: the scripts hold at most").size(), 1u)
        << ::testing::PrintToString(log.Lines());
    // A memory error the script catches is named all the same, once a place.
    log.Clear();
    Write("caught.lua", "for i = 1, 3 do\n  Caught = select(2, pcall(string.rep, 'x', 2^30))\nend\n");
    EXPECT_TRUE(ScriptManager::DoLoad("caught.lua"));
    EXPECT_EQ(Run("return Caught"), Lines({"not enough memory"}));
    EXPECT_EQ(WarningsWith(log, "memory"), Lines({"WARNING [Script] caught.lua:2: not enough memory: the scripts hold "
                                                  "at most 16 MB (QUORVANE_SCRIPT_MEMORY_MB)"}));
    EXPECT_EQ(Take("ScriptError"), Lines());
}

TEST_F(ScriptMemoryTest, TheEnginesOwnWorkPastTheLimitIsNotRefused) {
    // A script fills its memory and keeps it.
    Run("Tables = false Chain = false pcall(function() while true do Chain = {next = Chain} end end)");
    EXPECT_GT(ScriptMemory::InUse(), kTestLimit - (size_t{64} << 10));
    // The script itself can make nothing more.
    Run("return {}");
    const Lines errors = Take("ScriptError");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "not enough memory");
    // A native function's tables, inside the script's run.
    Run("Tables = TestMakeTables(5000)");
    EXPECT_EQ(Take("ScriptError"), Lines());
    lua_getglobal(L(), "Tables");
    EXPECT_EQ(lua_objlen(L(), -1), 5000u);
    lua_pop(L(), 1);
    // The engine's own calls between scripts (no protected call would catch a refusal there).
    lua_newtable(L());
    for (int i = 0; i < 5000; ++i) {
        lua_pushfstring(L(), "engine text %d", i);
        lua_rawseti(L(), -2, i + 1);
    }
    lua_pop(L(), 1);
    EXPECT_GT(ScriptMemory::InUse(), kTestLimit);
    // Once the script lets its memory go, it runs again.
    Run("Chain = nil Tables = nil");
    EXPECT_LT(ScriptMemory::InUse(), kTestLimit / 2);
    EXPECT_EQ(Run("return 'fine'"), Lines({"fine"}));
}

TEST_F(ScriptMemoryTest, AQuitUnwindsAScriptThatFilledItsMemory) {
    // The memory is full: the script's, then past the limit the engine's own.
    Run("Table = function() return {} end Chain = false\n"
        "pcall(function() while true do Chain = {next = Chain} end end)");
    lua_newtable(L());
    for (int i = 0; i < 1000; ++i) {
        lua_pushfstring(L(), "engine text %d", i);
        lua_rawseti(L(), -2, i + 1);
    }
    lua_setglobal(L(), "Engine");
    ASSERT_GT(ScriptMemory::InUse(), kTestLimit);
    // The script catches memory errors; the guard's unwinding must not become one.
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ScriptGuard::Quit();
    });
    EXPECT_NE(Run("local start = os.clock()\n"
                  "while os.clock() - start < 60 do pcall(Table) end return 'not unwound'"),
              Lines({"not unwound"}));
    quitter.join();
    EXPECT_TRUE(ScriptGuard::Quitting());
    // Unwound by the quit, as quietly as ever: not failed with a memory error.
    EXPECT_EQ(Take("ScriptError"), Lines());
    ScriptGuard::Reset();
    Run("Chain = nil Engine = nil");
    EXPECT_EQ(Run("return 'fine'"), Lines({"fine"}));
}

TEST_F(ScriptMemoryTest, ALoopOfLongRepeatsIsEndedByTheGuardOnTime) {
    // Few instructions for its time: the guard looks in from string.rep itself.
    LogCapture log;
    ScriptGuard::Reset();
    ScriptGuard::NewFrame();
    ScriptGuard::SetLimits(0.1, 0.3);
    EXPECT_NE(Run("local start = os.clock()\n"
                  "while os.clock() - start < 120 do local s = string.rep('x', 2^20) end return 'not ended'"),
              Lines({"not ended"}));
    EXPECT_TRUE(ScriptGuard::Quitting());
    bool ended = false;
    for (const std::string &line : log.Lines())
        ended = ended || line.find("ERROR [Script] [string \"") == 0;
    EXPECT_TRUE(ended) << ::testing::PrintToString(log.Lines());
    ScriptGuard::SetLimits(ScriptGuard::kWarnSeconds, 0.0);
    ScriptGuard::Reset();
    Windows::MSG message;
    while (Windows::PeekMessage(&message, nullptr, 0, 0, Windows::PM_REMOVE)) {
    }
    Windows::GetMessage(&message, nullptr, 0, 0);
}

TEST(ScriptMemoryLimit, TheLimitIsTheSettingsWholeMegabytesOrTheDefault) {
    EnvironmentGuard environment({"QUORVANE_SCRIPT_MEMORY_MB"});
    const size_t fallback = size_t{ScriptMemory::kDefaultLimitMB} << 20;
    const struct {
        const char *value; // null: unset
        size_t limit;
        bool named; // a WARNING names the setting that cannot be used
    } cases[] = {
        {nullptr, fallback, false}, {"64", size_t{64} << 20, false}, {"1", size_t{1} << 20, false},
        {"", fallback, false},      {"0", fallback, true},           {"-5", fallback, true},
        {"abc", fallback, true},    {"12x", fallback, true},         {"1.5", fallback, true},
        {"lots", fallback, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EnvironmentGuard::Put("QUORVANE_SCRIPT_MEMORY_MB", c.value);
        ScriptMemory::SetLimit(1);
        LogCapture log;
        // Named once a run, however often the setting is read.
        ScriptMemory::SetLimitFromEnvironment();
        ScriptMemory::SetLimitFromEnvironment();
        EXPECT_EQ(ScriptMemory::Limit(), c.limit);
        const Lines expected = c.named ? Lines({std::string("WARNING [Script] QUORVANE_SCRIPT_MEMORY_MB=\"") + c.value +
                                                "\" is not a whole number of megabytes above 0; the scripts hold at "
                                                "most 256 MB"})
                                       : Lines();
        EXPECT_EQ(log.Lines(), expected);
        log.Clear();
        LuaCallFrame::EndRun();
    }
    ScriptMemory::SetLimit(fallback);
}
