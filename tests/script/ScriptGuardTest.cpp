// The guard of scripts that never yield: a park asked for and a quit are answered while Lua runs, a
// long run is named once, a headless run past its limit is ended, and a script's own hook works as
// Lua documents without turning the guard off.
#include "tests/script/ScriptTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "script/LuaCompat.h"
#include "script/ScriptGuard.h"
#include "script/ScriptSandbox.h"
#include "tests/support/EnvironmentGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TakeQuitMessage.h"

namespace {

// The endless loops of the scripts below end by themselves after a minute of processor time, so
// that a guard that does not answer fails its test instead of hanging it: Forever() is true until then.
constexpr const char *kForever = "local foreverStart = os.clock()\n"
                                 "function Forever() return os.clock() - foreverStart < 60 end\n";

std::atomic<int> gCheckIns{0};

bool CountCheckIn() {
    ++gCheckIns;
    return true;
}

// Quit(): asks the guard to quit from inside the script.
int QuitNow(lua_State *) {
    ScriptGuard::Quit();
    return 0;
}

// Warnings(): how many WARNING lines of the script log the test's capture holds.
LogCapture *gpWarningLog = nullptr;
int Warnings(lua_State *L) {
    int count = 0;
    if (gpWarningLog)
        for (const std::string &line : gpWarningLog->Lines())
            count += line.find("WARNING [Script]") != std::string::npos ? 1 : 0;
    lua_pushnumber(L, count);
    return 1;
}

// CheckIns(): how often the guard checked in.
int CheckIns(lua_State *L) {
    lua_pushnumber(L, gCheckIns.load());
    return 1;
}

// Lines of the log holding the text.
std::vector<std::string> LinesWith(LogCapture &log, const char *text) {
    std::vector<std::string> found;
    for (const std::string &line : log.Lines())
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

class ScriptGuardTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ScriptGuard::Reset();
        ScriptGuard::NewFrame();
        gCheckIns = 0;
        Write("forever.lua", kForever);
        Load();
    }
    // A state of the test's scripts (again, after the debug setting changed).
    void Load() {
        ASSERT_TRUE(ScriptManager::DoLoad("forever.lua"));
        LuaCompat::RegisterGlobal(L(), "Quit", &QuitNow);
        LuaCompat::RegisterGlobal(L(), "CheckIns", &CheckIns);
        LuaCompat::RegisterGlobal(L(), "Warnings", &Warnings);
    }
    void TearDown() override {
        ScriptGuard::SetCheckIn(nullptr);
        ScriptGuard::SetLimits(ScriptGuard::kWarnSeconds, 0.0);
        ScriptTest::TearDown();
        ScriptGuard::Reset();
    }
};

} // namespace

TEST_F(ScriptGuardTest, ALongRunIsNamedOnceAtItsFileAndLinePerFrame) {
    LogCapture log;
    ScriptGuard::SetLimits(0.2, 0.0);
    Write("busy.lua", "function Busy()\n  local t = os.clock()\n  while os.clock() - t < 1 do end\nend\n");
    ASSERT_TRUE(ScriptManager::DoLoad("busy.lua"));
    Run("Busy()");
    std::vector<std::string> warnings = LinesWith(log, "WARNING [Script]");
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(log.Lines());
    EXPECT_NE(warnings[0].find("busy.lua:3: the script has run"), std::string::npos) << warnings[0];
    EXPECT_TRUE(LinesWith(log, "ERROR").empty());
    EXPECT_EQ(Take("ScriptError"), Lines());
    // A short run says nothing; the next long run in a later frame is named again.
    log.Clear();
    ScriptGuard::NewFrame();
    Run("for i = 1, 10000 do end");
    EXPECT_TRUE(log.Lines().empty());
    ScriptGuard::NewFrame();
    Run("Busy()");
    EXPECT_EQ(LinesWith(log, "busy.lua:3: the script has run").size(), 1u);
    EXPECT_FALSE(TakeQuitMessage()) << "a windowed game goes on";
}

TEST_F(ScriptGuardTest, ARunIsTimedFromItsOwnStartNotFromTheEnginesWorkBeforeIt) {
    // The engine's start-up (here a wait past the limit) before a load or a thread's run is no
    // script's time: a short script then says nothing. The scripts take a millisecond or so, far
    // below the limit even under an emulator on a busy machine.
    LogCapture log;
    ScriptGuard::SetLimits(0.5, 0.0);
    Write("short.lua", "local n = 0 for i = 1, 1000 do n = n + i end\n");
    const auto engineWork = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); };
    ScriptGuard::Reset();
    engineWork();
    ASSERT_TRUE(ScriptManager::DoLoad("short.lua"));
    engineWork();
    Run("local n = 0 for i = 1, 1000 do n = n + i end");
    EXPECT_TRUE(LinesWith(log, "WARNING").empty()) << ::testing::PrintToString(log.Lines());
}

TEST_F(ScriptGuardTest, PastTheEndLimitTheScriptIsEndedWithAnErrorAndTheRunQuits) {
    const struct {
        const char *name;
        const char *command;
    } cases[] = {
        {"a loop", "Stuck()"},
        {"a loop inside pcall, itself in a loop", "while Forever() do pcall(Stuck) end"},
    };
    Write("stuck.lua", std::string(kForever) + "function Stuck()\n  local n = 0\n  while n < 3e9 do n = n + 1 end\nend\n");
    ASSERT_TRUE(ScriptManager::DoLoad("stuck.lua"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptGuard::Reset();
        ScriptGuard::NewFrame();
        ScriptGuard::SetLimits(0.1, 0.3);
        const unsigned errorsBefore = SystemLog::ErrorCount();
        Run(c.command);
        const std::vector<std::string> errors = LinesWith(log, "ERROR [Script]");
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log.Lines());
        EXPECT_NE(errors[0].find("stuck.lua:5: the script ran"), std::string::npos) << errors[0];
        EXPECT_EQ(SystemLog::ErrorCount(), errorsBefore + 1);
        EXPECT_TRUE(ScriptGuard::Quitting());
        EXPECT_TRUE(TakeQuitMessage()) << "the engine's loop ends";
        // The guard's own unwinding is no script failure.
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
}

TEST_F(ScriptGuardTest, AQuitFromAnotherThreadUnwindsTheScriptThroughEveryCatch) {
    const char *scripts[] = {
        "while Forever() do end return 'not unwound'",
        "while Forever() do pcall(function() while Forever() do end end) end return 'not unwound'",
        "while Forever() do xpcall(function() while Forever() do end end, debug.traceback) end return 'not unwound'",
        "while Forever() do coroutine.resume(coroutine.create(function() while Forever() do pcall(error) end end)) end return 'not unwound'",
        "while Forever() do local ok = pcall(string.rep, 'x', 10) end return 'not unwound'",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        ScriptGuard::Reset();
        std::thread quitter([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ScriptGuard::Quit();
        });
        EXPECT_NE(Run(script), Lines({"not unwound"}));
        quitter.join();
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
    // Raised in the script's own call too; a short script while not quitting runs to its end.
    ScriptGuard::Reset();
    EXPECT_NE(Run("pcall(function() Quit() while Forever() do end end) while Forever() do end return 'not unwound'"),
              Lines({"not unwound"}));
    ScriptGuard::Reset();
    EXPECT_EQ(Run("local n = 0 for i = 1, 100000 do n = n + 1 end return n"), Lines({"100000"}));
}

TEST_F(ScriptGuardTest, AParkAskedForIsAnsweredByARunningScript) {
    ScriptGuard::SetCheckIn(&CountCheckIn);
    // Not asked: no check-in.
    Run("for i = 1, 100000 do end");
    EXPECT_EQ(gCheckIns.load(), 0);
    std::thread asker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ScriptGuard::RequestCheckIn();
    });
    EXPECT_EQ(Run("while CheckIns() == 0 and Forever() do end return CheckIns() > 0 and 'parked'"), Lines({"parked"}));
    asker.join();
    ScriptGuard::CheckInDone();
    const int seen = gCheckIns.load();
    Run("for i = 1, 100000 do end");
    EXPECT_EQ(gCheckIns.load(), seen) << "done: no more check-ins";
}

namespace {

// What a script's hook saw, run on a state of the engine or on a bare one with Lua's own debug library.
const char *const kHookScripts[] = {
    "local n = 0 debug.sethook(function() n = n + 1 end, '', 10007) for i = 1, 300000 do end debug.sethook() return n",
    "local seen = {} debug.sethook(function(e, l) seen[#seen + 1] = e .. (l or '') end, 'l')\n"
    "local x = 1\nx = x + 1\ndebug.sethook() return table.concat(seen, ',')",
    "local seen = {} local function f() return 1 end\n"
    "debug.sethook(function(e) seen[#seen + 1] = e end, 'cr') f() debug.sethook() return table.concat(seen, ',')",
    "local f = function() end debug.sethook(f, 'lc', 5) local h, m, c = debug.gethook() debug.sethook()\n"
    "local h2, m2, c2 = debug.gethook() return tostring(h == f) .. m .. c .. tostring(h2) .. m2 .. c2",
};

// Where the engine's hook differs from Lua's own: the hook function runs on a coroutine of the
// guard's, so its own instructions take no turns of the watched thread's count (under Lua's own,
// those of a function called at every call and return leave the count no turn at all), and the
// watched thread comes third.
const struct {
    const char *script;
    const char *answer;
} kEngineHookScripts[] = {
    {"local n = 0 debug.sethook(function() n = n + 1 end, '', 100) for i = 1, 100000 do end debug.sethook() return n",
     "1000"},
    {"local n = 0 local function f() end debug.sethook(function(e) if e == 'count' then n = n + 1 end end, 'cr', 1000)\n"
     "for i = 1, 100000 do f() end debug.sethook() return n",
     "400"},
    {"local co = coroutine.create(function() for i = 1, 1000 do end end) local n = 0\n"
     "debug.sethook(co, function() n = n + 1 end, '', 10) coroutine.resume(co) return n",
     "100"},
    {"local where debug.sethook(function(e, l, thread) where = debug.getinfo(thread, 0, 'Sl') end, 'l')\n"
     "local x = 1\ndebug.sethook() return where.what .. where.currentline",
     "main3"},
};

std::string RunOnBareState(const char *script) {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    std::string result;
    if (luaL_loadstring(L, script) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_tostring(L, -1))
        result = lua_tostring(L, -1);
    else
        result = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_close(L);
    return result;
}

} // namespace

TEST_F(ScriptGuardTest, AScriptsOwnHookSeesWhatLuaGivesItAndTheGuardStaysOn) {
    // debug.sethook comes with the author's whole debug library.
    ScriptSandbox::SetWholeDebugLibrary(true);
    Load();
    for (const char *script : kHookScripts) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Run(script), Lines({RunOnBareState(script)}));
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
    for (const auto &c : kEngineHookScripts) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(c.script), Lines({c.answer}));
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
    // Under a script's hook, of every kind, the guard still answers a park and a quit.
    ScriptGuard::SetCheckIn(&CountCheckIn);
    for (const char *hook : {"debug.sethook(function() end, 'l')", "debug.sethook(function() end, '', 1)",
                             "debug.sethook(function() end, 'cr', 100000)", "debug.sethook()"}) {
        SCOPED_TRACE(hook);
        gCheckIns = 0;
        ScriptGuard::Reset();
        ScriptGuard::RequestCheckIn();
        EXPECT_EQ(Run((std::string(hook) + " while CheckIns() == 0 and Forever() do end return CheckIns() > 0 and 'parked'")
                          .c_str()),
                  Lines({"parked"}));
        ScriptGuard::CheckInDone();
        EXPECT_NE(Run((std::string(hook) +
                       " Quit() while Forever() do pcall(function() while Forever() do end end) end return 'not unwound'")
                          .c_str()),
                  Lines({"not unwound"}));
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
}

TEST_F(ScriptGuardTest, ALoopOfLongLibraryCallsIsNamedAtTheLimitLikeABareLoop) {
    // The timer names it after the limit's time, however few instructions ran: the loop stops when
    // it sees its warning, long before the bound of its own.
    LogCapture log;
    gpWarningLog = &log;
    ScriptGuard::SetLimits(0.2, 0.0);
    Write("rep.lua", "function Rep()\n  local t = os.clock()\n  while Warnings() == 0 and os.clock() - t < 60 do local s = string.rep('x', 2^18) end\n"
                     "  return Warnings()\nend\n");
    ASSERT_TRUE(ScriptManager::DoLoad("rep.lua"));
    LuaCompat::RegisterGlobal(L(), "Warnings", &Warnings);
    EXPECT_EQ(Run("Rep()"), Lines({"1"}));
    gpWarningLog = nullptr;
    const std::vector<std::string> warnings = LinesWith(log, "WARNING [Script]");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("rep.lua:3: the script has run"), std::string::npos) << warnings[0];
    char seen[64];
    ScriptGuard::LastSeen(seen, sizeof seen);
    EXPECT_STREQ(seen, "rep.lua:3");
}

namespace {

// Scripts that would hold the game where Lua turns its hooks off or an error handler runs, each
// ended at the headless limit and by a quit from another thread. Stuck() loops; Forever() bounds
// every loop so that a guard that does not answer fails the row instead of hanging it.
const struct {
    const char *what;
    const char *script;
    bool wholeDebugLibrary;
} kHoldingScripts[] = {
    {"a hook function that loops", "debug.sethook(function() while Forever() do end end, '', 1000) Stuck()", true},
    {"a line hook that loops", "debug.sethook(function() while Forever() do end end, 'l')\nlocal x = 1\n", true},
    {"an xpcall handler that loops once the guard ends f", "xpcall(Stuck, function() while Forever() do end end)", false},
    {"the same, in a loop", "while Forever() do xpcall(Stuck, function() while Forever() do end end) end", false},
    {"an xpcall handler that loops on an error", "xpcall(error, function() while Forever() do end end)", false},
    {"an xpcall handler of a hook's error that loops",
     "debug.sethook(function() error('from the hook') end, '', 1000)\n"
     "xpcall(Stuck, function() while Forever() do end end)", true},
    {"a loop of long library calls", "while Forever() do local s = string.rep('x', 2^18) end", false},
    {"a table's finalizer", "while Forever() do setmetatable({}, {__gc = function() while Forever() do end end}) end", false},
};

} // namespace

TEST_F(ScriptGuardTest, AScriptThatWouldHoldTheGameIsEndedAtTheLimitAndOnAQuit) {
    Write("hold.lua", std::string(kForever) + "function Stuck()\n  while Forever() do end\nend\n");
    for (const auto &c : kHoldingScripts) {
        SCOPED_TRACE(c.what);
        ScriptSandbox::SetWholeDebugLibrary(c.wholeDebugLibrary);
        const std::string script = std::string(c.script) + " return 'not unwound'";
        {
            // Headless: one ERROR at the end limit, and the run quits.
            ASSERT_TRUE(ScriptManager::DoLoad("hold.lua"));
            LogCapture log;
            ScriptGuard::Reset();
            ScriptGuard::NewFrame();
            ScriptGuard::SetLimits(0.1, 0.3);
            EXPECT_NE(Run(script.c_str()), Lines({"not unwound"}));
            const std::vector<std::string> errors = LinesWith(log, "ERROR [Script]");
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log.Lines());
            EXPECT_NE(errors[0].find("the script ran"), std::string::npos) << errors[0];
            EXPECT_TRUE(ScriptGuard::Quitting());
            EXPECT_TRUE(TakeQuitMessage());
            EXPECT_EQ(Take("ScriptError"), Lines());
        }
        {
            // Windowed: the quit of another thread unwinds it.
            ScriptGuard::SetLimits(ScriptGuard::kWarnSeconds, 0.0);
            ScriptGuard::Reset();
            ASSERT_TRUE(ScriptManager::DoLoad("hold.lua"));
            std::thread quitter([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ScriptGuard::Quit();
            });
            EXPECT_NE(Run(script.c_str()), Lines({"not unwound"}));
            quitter.join();
            EXPECT_EQ(Take("ScriptError"), Lines());
        }
    }
}

namespace {

// The process's threads by id.
std::set<std::string> Tasks() {
    std::set<std::string> tasks;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.insert(task.path().filename().string());
    return tasks;
}

// A thread that was joined can stay listed a moment longer under an emulator (its host thread ends
// after the join returns): the list is read until it has `count` threads, for ten seconds at most.
std::set<std::string> TasksSettledAt(size_t count) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::set<std::string> tasks = Tasks();
    while (tasks.size() != count && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tasks = Tasks();
    }
    return tasks;
}

// The signals a thread of this process blocks, from its SigBlk line.
uint64_t BlockedSignals(const std::string &task) {
    std::ifstream status("/proc/self/task/" + task + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    ADD_FAILURE() << "no SigBlk line for thread " << task;
    return 0;
}

} // namespace

TEST_F(ScriptGuardTest, TheTimerThreadEndsAtShutdownAndStartsAgainWithAState) {
    const std::set<std::string> running = Tasks();
    ScriptGuard::Shutdown();
    const std::set<std::string> without = TasksSettledAt(running.size() - 1);
    EXPECT_EQ(without.size(), running.size() - 1);
    ScriptGuard::Shutdown();
    EXPECT_EQ(TasksSettledAt(running.size() - 1).size(), running.size() - 1);
    ScriptManager::Initialize();
    const std::set<std::string> again = TasksSettledAt(running.size());
    ASSERT_EQ(again.size(), running.size());
    // And it still fires.
    LogCapture log;
    ScriptGuard::SetLimits(0.1, 0.0);
    Load();
    Run("local t = os.clock() while os.clock() - t < 0.5 do end");
    EXPECT_EQ(LinesWith(log, "the script has run").size(), 1u);
    // The timer, which has fired so is past its start (a new thread starts with every signal
    // blocked), takes none of the signals sent to the process, but its own faults reach their
    // handlers (an emulator's, a sanitizer's): a blocked fault would end the process at once. Under
    // a user-mode emulator a thread's status shows the emulator's own mask, which it changes as it
    // runs: there is nothing of ours to read there.
    std::vector<std::string> started;
    std::set_difference(again.begin(), again.end(), without.begin(), without.end(), std::back_inserter(started));
    ASSERT_EQ(started.size(), 1u);
    if (!StartedProgram::UnderEmulator()) {
        const uint64_t blocked = BlockedSignals(started[0]);
        const auto bit = [](int number) { return uint64_t{1} << (number - 1); };
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE})
            EXPECT_NE(blocked & bit(number), 0u) << "signal " << number;
        for (const int number : {SIGILL, SIGFPE, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS})
            EXPECT_EQ(blocked & bit(number), 0u) << "signal " << number;
    }
}

namespace {

// Block(): a call of C that returns only once the game is quitting (a minute at most); it notes
// how many ERROR lines of the script log were written by then.
size_t gErrorsWhileBlocked = 0;
int Block(lua_State *) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ScriptGuard::Quitting() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gErrorsWhileBlocked = gpWarningLog ? LinesWith(*gpWarningLog, "ERROR [Script]").size() : 0;
    return 0;
}

} // namespace

// Past the end limit, a script in a call of C that does not return is ended by the guard's timer
// while the call waits: one ERROR naming where the guard last saw that run (if it saw it), the quit,
// and the engine's loop asked to end; the script unwinds once the call returns.
TEST_F(ScriptGuardTest, TheTimerEndsARunWhoseScriptIsInACallThatDoesNotReturn) {
    const struct {
        const char *name;
        const char *script;
        const char *named; // how the ERROR begins
    } cases[] = {
        {"the call at once", "function Held()\n  Block()\nend\n", "ERROR [Script] A script ran "},
        {"the call after a loop the guard saw",
         "function Held()\n  local n = 0\n  while Warnings() == 0 and n < 1e9 do n = n + 1 end\n  Block()\nend\n",
         "ERROR [Script] held.lua:5: the script ran "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write("held.lua", std::string(kForever) + c.script);
        ASSERT_TRUE(ScriptManager::DoLoad("held.lua"));
        LuaCompat::RegisterGlobal(L(), "Block", &Block);
        LuaCompat::RegisterGlobal(L(), "Warnings", &Warnings);
        LogCapture log;
        gpWarningLog = &log;
        gErrorsWhileBlocked = 0;
        ScriptGuard::Reset();
        ScriptGuard::NewFrame();
        // The loop runs until the warning named it, far from the end limit.
        ScriptGuard::SetLimits(0.1, 1.5);
        // Unwound at the guard's first look once the call has returned.
        EXPECT_NE(Run("Held() while Forever() do end return 'not unwound'"), Lines({"not unwound"}));
        gpWarningLog = nullptr;
        EXPECT_EQ(gErrorsWhileBlocked, 1u) << "ended while the call waited";
        const std::vector<std::string> errors = LinesWith(log, "ERROR [Script]");
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(log.Lines());
        EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(" s without yielding"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("in a call that has not returned; it is ended, and the run with it"), std::string::npos)
            << errors[0];
        EXPECT_TRUE(ScriptGuard::Quitting());
        EXPECT_TRUE(TakeQuitMessage()) << "the engine's loop ends";
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
}

// An unusable limit in the environment is named once, with the limit used instead.
TEST_F(ScriptGuardTest, AnUnusableLimitInTheEnvironmentIsNamedWithTheLimitUsed) {
    const struct {
        const char *warn;
        const char *end;
        std::vector<std::string> named;
    } cases[] = {
        {nullptr, "abc", {"QUORVANE_SCRIPT_END_SECONDS=\"abc\" is not a positive number of seconds; the limit is 30 s"}},
        {"-1", "0", {"QUORVANE_SCRIPT_WARN_SECONDS=\"-1\" is not a positive number of seconds; the limit is 5 s",
                     "QUORVANE_SCRIPT_END_SECONDS=\"0\" is not a positive number of seconds; the limit is 30 s"}},
        {"nan", "2s", {"QUORVANE_SCRIPT_WARN_SECONDS=\"nan\"", "QUORVANE_SCRIPT_END_SECONDS=\"2s\""}},
        {"0.5", "12", {}},
        {"", nullptr, {}},
    };
    EnvironmentGuard environment({"QUORVANE_SCRIPT_WARN_SECONDS", "QUORVANE_SCRIPT_END_SECONDS"});
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.warn ? c.warn : "(unset)") + " " + (c.end ? c.end : "(unset)"));
        EnvironmentGuard::Put("QUORVANE_SCRIPT_WARN_SECONDS", c.warn);
        EnvironmentGuard::Put("QUORVANE_SCRIPT_END_SECONDS", c.end);
        LogCapture log;
        ScriptGuard::SetLimitsFromEnvironment(true);
        const std::vector<std::string> warnings = LinesWith(log, "WARNING [Script]");
        ASSERT_EQ(warnings.size(), c.named.size()) << ::testing::PrintToString(log.Lines());
        for (size_t i = 0; i < c.named.size(); ++i)
            EXPECT_NE(warnings[i].find(c.named[i]), std::string::npos) << warnings[i];
    }
    ScriptGuard::SetLimits(ScriptGuard::kWarnSeconds, 0.0);
}
