// What a game folder's scripts are given reaches nothing of the process's memory and makes no
// finalizer: each hostile way in answers as a missing function or Lua's own refusal, and what
// reports and files need still works. The author's whole debug library comes only on request.
#include "script/ScriptSandbox.h"

#include "tests/script/ScriptTestSupport.h"
#include "tests/support/EnvironmentGuard.h"

namespace {

// A script's error text without its place, or "no error".
constexpr const char *kErrorOf = "function ErrorOf(f, ...)\n"
                                 "  local ok, message = pcall(f, ...)\n"
                                 "  if ok then return 'no error' end\n"
                                 "  return (tostring(message):gsub('^[^\\n]-:%d+: ', ''))\n"
                                 "end\n"
                                 // The loops below end by themselves after a minute of processor
                                 // time: a finalizer that ran would fail its row instead of hanging it.
                                 "local start = os.clock()\n"
                                 "function Forever() return os.clock() - start < 60 end\n";

struct SandboxCase {
    const char *what;
    const char *script;
    Lines answer;
};

const SandboxCase kDefaultCases[] = {
    // The debug library keeps what reports need.
    {"debug's functions", "local n = 0 for k in pairs(debug) do n = n + 1 end return n, type(debug.traceback), type(debug.getinfo)",
     {"2", "function", "function"}},
    {"the same table everywhere", "return rawequal(debug, package.loaded.debug), rawequal(debug, require('debug'))",
     {"true", "true"}},
    {"reports", "return debug.getinfo(1, 'S').what, debug.traceback('here'):find('^here\\nstack traceback:') ~= nil",
     {"main", "true"}},
    // The hostile calls of a game folder: each a missing function, no crash.
    {"a file's metatable on a proxy",
     "return ErrorOf(function() debug.setmetatable(newproxy(), debug.getregistry()['FILE*']) end)",
     {"attempt to call global 'newproxy' (a nil value)"}},
    {"io.open's environment (the whole library)", "return ErrorOf(function() debug.setfenv(io.open, {}) end)",
     {"attempt to call field 'setfenv' (a nil value)"}},
    {"io.open's environment (the base library)", "return ErrorOf(setfenv, io.open, {})",
     {"'setfenv' cannot change environment of given object"}},
    {"the registry and the hooks", "return debug.getregistry, debug.sethook, debug.gethook, debug.getupvalue, debug.setupvalue, debug.getlocal, debug.setlocal, debug.getmetatable",
     {"nil", "nil", "nil", "nil", "nil", "nil", "nil", "nil"}},
    {"newproxy", "return newproxy", {"nil"}},
    // The file handles' metatable: its name instead of the table, no field of it through a file.
    {"a file's metatable", "return getmetatable(io.stdout), io.stdout.__index, io.stdout.__gc, io.stdout.__metatable",
     {"FILE*", "nil", "nil", "nil"}},
    {"a file's metatable set", "return ErrorOf(setmetatable, io.stdout, {})",
     {"bad argument #1 to '?' (table expected, got userdata)"}},
    {"a file's metatable on a table", "return ErrorOf(setmetatable, {}, getmetatable(io.stdout))",
     {"bad argument #2 to '?' (nil or table expected)"}},
    {"the files' methods", "local f = io.open('scratch.txt', 'w') f:write('a') f:close() return io.type(f), tostring(io.stdout):sub(1, 6), ErrorOf(f.write, f, 'b')",
     {"closed file", "file (", "attempt to use a closed file"}},
    // No script-made finalizer: Lua 5.1 runs none for a table.
    {"a table's __gc", "local t = setmetatable({}, {__gc = function() while Forever() do end end}) t = nil collectgarbage() return 'collected'",
     {"collected"}},
    // xpcall is the guard's, and answers as Lua's own.
    {"xpcall's results", "return xpcall(function() return 1, 2 end, print)", {"true", "1", "2"}},
    {"xpcall's handler", "return xpcall(function() error('e', 0) end, function(m) return m .. '!' end)", {"false", "e!"}},
    {"xpcall's traceback", "local ok, m = xpcall(function() error('boom', 0) end, debug.traceback) return ok, m:find('^boom\\nstack traceback:') ~= nil",
     {"false", "true"}},
    {"xpcall nested", "return xpcall(function() local _, m = xpcall(function() error('in', 0) end, function(m) return 'inner ' .. m end) error(m, 0) end, function(m) return 'outer ' .. m end)",
     {"false", "outer inner in"}},
    {"xpcall's handler erring", "return xpcall(error, error)", {"false", "error in error handling"}},
    {"xpcall without a handler", "return ErrorOf(xpcall, print)", {"bad argument #2 to '?' (value expected)"}},
};

class ScriptSandboxTest : public ScriptTest {
protected:
    void Reload() {
        ScriptManager::Initialize();
        Run(kErrorOf);
        ASSERT_EQ(Take("ScriptError"), Lines());
    }
};

} // namespace

TEST_F(ScriptSandboxTest, AGameFoldersScriptsReachNothingOfTheProcessAndMakeNoFinalizer) {
    Reload();
    for (const SandboxCase &c : kDefaultCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.script), c.answer) << c.script;
        EXPECT_EQ(Take("ScriptError"), Lines());
    }
}

TEST_F(ScriptSandboxTest, TheWholeDebugLibraryComesOnlyWithTheAuthorsSetting) {
    const struct {
        const char *value;
        bool whole;
    } settings[] = {{nullptr, false}, {"", false}, {"0", false}, {"yes", false}, {"1", true}};
    EnvironmentGuard environment({"QUORVANE_SCRIPT_DEBUG_LIBRARY"});
    for (const auto &setting : settings) {
        SCOPED_TRACE(setting.value ? setting.value : "(unset)");
        EnvironmentGuard::Put("QUORVANE_SCRIPT_DEBUG_LIBRARY", setting.value);
        ScriptSandbox::SetDebugLibraryFromEnvironment();
        EXPECT_EQ(ScriptSandbox::WholeDebugLibrary(), setting.whole);
        Reload();
        EXPECT_EQ(Run("type(debug.getregistry), type(debug.sethook), type(debug.traceback)"),
                  Lines({setting.whole ? "function" : "nil", setting.whole ? "function" : "nil", "function"}));
        // With it or without, no newproxy and the file handles' metatable closed.
        EXPECT_EQ(Run("newproxy, getmetatable(io.stdout), io.stdout.__index"), Lines({"nil", "FILE*", "nil"}));
    }
    // The file handles' metatable holds its methods apart from itself, their collector, and the
    // guard's hook states are nowhere in the registry.
    EXPECT_EQ(Run("local mt = debug.getmetatable(io.stdout) return rawequal(mt.__index, mt), type(mt.__gc), mt.__index.__gc"),
              Lines({"false", "function", "nil"}));
    Run("function Userdata() local n = 0 for k, v in pairs(debug.getregistry()) do\n"
        "  if type(v) == 'userdata' then n = n + 1 end end return n end");
    EXPECT_EQ(Run("local before = Userdata() debug.sethook(function() end, '', 1000) local after = Userdata()\n"
                  "debug.sethook() return after - before"),
              Lines({"0"}));
    // What the guard keeps of a script's hook in the registry is Lua values only, checked at each
    // use: replaced by other values, the hook goes quiet and nothing breaks.
    EXPECT_EQ(Run("local n = 0 debug.sethook(function() n = n + 1 end, '', 100)\n"
                  "for k, v in pairs(debug.getregistry()) do\n"
                  "  if type(k) == 'number' and (type(v) == 'function' or type(v) == 'thread') then debug.getregistry()[k] = 42 end\n"
                  "end\n"
                  "local before = n for i = 1, 100000 do end debug.sethook() return n - before"),
              Lines({"0"}));
    EXPECT_EQ(Take("ScriptError"), Lines());
}

// os.getenv answers the engine's settings, the locale and the homes, and nil for any other name,
// set or not.
TEST_F(ScriptSandboxTest, OsGetenvAnswersOnlyWhatAGameNeeds) {
    const struct {
        const char *name;
        bool answered;
    } cases[] = {
        {"QUORVANE_TEST_SETTING", true}, {"LANG", true}, {"LANGUAGE", true}, {"LC_ALL", true}, {"LC_MESSAGES", true},
        {"HOME", true}, {"XDG_DATA_HOME", true}, {"XDG_CACHE_HOME", true}, {"DISPLAY", true}, {"WAYLAND_DISPLAY", true},
        {"SECRET_TOKEN", false}, {"PATH", false}, {"XDG_CONFIG_HOME", false}, {"QUORVANE_", false}, {"LC_", false},
        {"LANGX", false}, {"HOMEX", false}, {"lang", false}, {"", false},
    };
    EnvironmentGuard environment({"QUORVANE_TEST_SETTING", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "HOME", "XDG_DATA_HOME",
                                  "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY", "SECRET_TOKEN", "PATH", "XDG_CONFIG_HOME", "QUORVANE_", "LC_", "LANGX",
                                  "HOMEX", "lang"});
    Reload();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.name)
            setenv(c.name, "value", 1);
        EXPECT_EQ(ScriptSandbox::ReadableVariable(c.name), c.answered);
        EXPECT_EQ(Run((std::string("return os.getenv('") + c.name + "')").c_str()), Lines{c.answered ? "value" : "nil"});
    }
    // A name with a NUL in it is no name the engine answers; a name that is no string is Lua's error.
    setenv("LANG", "value", 1);
    EXPECT_EQ(Run("return os.getenv('LANG\\0SECRET_TOKEN'), ErrorOf(os.getenv, {})"),
              (Lines{"nil", "bad argument #1 to '?' (string expected, got table)"}));
    EXPECT_EQ(Take("ScriptError"), Lines());
}
