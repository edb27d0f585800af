// The engine's pattern functions against Lua 5.1's own, run on a bare state of Lua's libraries in
// the same test: the same results and the same errors for every kind of pattern; and a pattern that
// backtracks for ever is ended by the script guard.
#include "script/LuaPatternMatch.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "script/ScriptGuard.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TakeQuitMessage.h"

namespace {

// Show(...): every value as "type:text", joined by "|"; Collect(iterator): every set of values an
// iterator gives, each shown, joined by ";".
constexpr const char *kShow = R"(
    function Show(...)
        local shown = {}
        for i = 1, select('#', ...) do
            local v = select(i, ...)
            shown[i] = type(v) .. ':' .. tostring(v)
        end
        return table.concat(shown, '|')
    end
    function Collect(...)
        local sets = {}
        for a, b, c in ... do sets[#sets + 1] = Show(a, b, c) end
        return table.concat(sets, ';')
    end
    AllBytes = {}
    for i = 0, 255 do AllBytes[#AllBytes + 1] = string.char(i) end
    AllBytes = table.concat(AllBytes)
)";

// Each expression's results (or its error) as Show makes them, on the state.
std::string Evaluate(lua_State *L, const std::string &expression) {
    const std::string chunk = "return Show(pcall(function() return " + expression + " end))";
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        std::string error = std::string("failed: ") + lua_tostring(L, -1);
        lua_pop(L, 1);
        return error;
    }
    size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
}

void Define(lua_State *L, const char *text) {
    ASSERT_EQ(luaL_dostring(L, text), 0) << lua_tostring(L, -1);
}

const char *const kCases[] = {
    // Plain finds, positions and their limits.
    "string.find('hello world', 'o w')", "string.find('hello', 'l', -2)", "string.find('hello', 'l', 0)",
    "string.find('hello', '', 10)", "string.find('hello', '', -100)", "string.find('', '')", "string.find('', '', 2)",
    "string.find('a.b', '.', 1, true)", "string.find('a+b', '+')", "string.find('a\\0b', '\\0b')",
    "string.find('aaa', 'aab')", "string.find(12345, 34)", "('x'):rep(3):find('xx', 2)",
    // Captures, anchors and position captures.
    "string.find('hello world', '(o)(%s)(w)')", "string.find('hello', 'l+')", "string.find('aaa', '^a', 2)",
    "string.match('key = value', '(%w+)%s*=%s*(%w+)')", "string.match('  trim  ', '^%s*(.-)%s*$')",
    "string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')", "string.match('hello', '()ll()')",
    "string.match('hello', '(h)(e)(l)(l)(o)')", "string.match('hello', '()', 6)", "string.match('hello', '()', 7)",
    "string.match('hello', '^(h?)(.*)$')", "string.match('hello', '.-(l+)(.*)')", "string.match('^a', '^^a')",
    "string.match('a$b', 'a$b')", "string.match('ab', 'b$')", "string.match('ab', 'a$')",
    "string.match([[x = 'a\\'b']], [[(['\"])(.-)%1]])", "string.match('abcabc', '(abc)%1')",
    "string.match('hello', '((l)(l))')", "string.match('hello', '(h(e(l)))')",
    // Repetitions and sets.
    "string.match('aaa', 'a-b')", "string.match('aaab', 'a-b')", "string.match('aaab', 'a*')",
    "string.match('baaa', 'a+')", "string.match('b', 'a?b')", "string.match('abc', '[a-b]+')",
    "string.match('a]b', '[]]')", "string.match('a-b', '[a%-]+')", "string.match('ab12', '[^%d]+')",
    "string.match('abc', '[%a-z]')", "string.match('-', '[a-]')", "string.match('x^', '[x^]+')",
    "string.match('\\0x', '%z')", "string.match('a.b', '%.')", "string.match('100%', '%d+%%')",
    "string.match('z', '[^]z]')", "string.match('a', '[^a]')",
    // Every class, and its complement, over every byte.
    ("(function() local out = {} for c in ('acdlpsuwxzACDLPSUWXZ'):gmatch('.') do\n"
     "  out[#out + 1] = (AllBytes:gsub('%' .. c, '')) end return table.concat(out, '/') end)()"),
    "(AllBytes:gsub('[%a_%d]', ''))", "(AllBytes:gsub('[^%s%p]', ''))", "(AllBytes:gsub('[\\1-\\127]', ''))",
    // Balances and frontiers.
    "string.match('f(a(b)c)d', '%b()')", "string.match('f(a(b c)d', '%b()')", "string.find('[[x]]', '%b[]')",
    "string.match('THE (quick) fox', '%f[%a]%a+', 5)", "string.gsub('THE (quick) fox', '%f[%a]%a+', 'W')",
    "string.gsub('hello world', '%f[%w]%w+%f[%W]', '<%0>')", "string.find('ab', '%f[%z]')",
    // gmatch, with anchors (not special to it) and empty matches.
    "Collect(string.gmatch('one two  three', '%a+'))", "Collect(string.gmatch('k1=v1, k2=v2', '(%w+)=(%w+)'))",
    "Collect(string.gmatch('^a^a', '^a'))", "Collect(string.gmatch('abc', ''))", "Collect(string.gmatch('abc', '()'))",
    "Collect(string.gmatch('abc', 'x*'))", "Collect(('a,b,,c'):gmatch('([^,]*)'))",
    "string.gfind == nil or Collect(string.gfind('ab', '.'))",
    // gsub with a text, a table and a function, counts and anchors.
    "string.gsub('hello world', 'o', '0')", "string.gsub('hello world', 'o', '0', 1)",
    "string.gsub('hello world', 'o', '0', 1.9)", "string.gsub('hello world', 'o', '0', -1)",
    "string.gsub('hello world', '(o)', '[%1%1]')", "string.gsub('hello', '', '-')", "string.gsub('abc', '%w', '%0%0')",
    "string.gsub('abc', 'b', '%')", "string.gsub('abc', 'b', '%x%%')", "string.gsub('abc', '()', '%1')",
    "string.gsub('abc', 'x*', '-')", "string.gsub('hello hello', '^hello', 'bye')", "string.gsub('abc', 'b', 5)",
    "string.gsub('$name is $age', '%$(%w+)', {name = 'Bo', age = 7})",
    "string.gsub('$name $none', '%$(%w+)', {name = 'Bo'})",
    "string.gsub('abc', '%w', setmetatable({}, {__index = function(t, k) return k:upper() end}))",
    "string.gsub('abc', '%w', function(c) return c:upper() .. '.' end)",
    "string.gsub('abc', '%w', function(c) if c == 'b' then return false end return 1 end)",
    "string.gsub('a=1, b=2', '(%w+)=(%w+)', function(k, v) return v .. '=' .. k end)",
    "string.gsub('abc', '', function() end)", "('abc'):gsub('b', 'B')",
    // Errors: malformed patterns, captures, replacement values and arguments.
    "string.find('a', '%')", "string.find('a', '[a')", "string.find('a', '[a%')", "string.find('a', '[]')",
    "string.find('a', '(a')", "string.find('a', 'a)')", "string.find('a', '%b')", "string.find('a', '%ba')",
    "string.find('a', '%f')", "string.find('a', '%fa')", "string.find('a', '%1')", "string.find('aa', '(a)%2')",
    "string.match('a', '(()')", "string.gsub('abc', '(b)', '%2')", "string.gsub('abc', 'b', '%1')",
    "string.gsub('abc', '%w', function() return {} end)", "string.gsub('abc', 'b', true)", "string.gsub('abc', 'b')",
    "string.find(('a'):rep(40), ('(a)'):rep(33))", "string.match(('a'):rep(40), ('(a)'):rep(32))",
    "string.gsub(('a'):rep(40), ('(a)'):rep(32), '%9')", "string.find()", "string.find('x')", "('x'):find({})",
    "string.find('abc', 'b', 'x')", "string.gmatch('a')", "string.gmatch('a', {})",
    "Collect(string.gmatch('abc', '%'))", "string.gsub({}, 'a', 'b')", "string.gsub('a', 'a', 'b', 'x')",
};

class LuaPatternMatchTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ScriptGuard::NewFrame();
        mOracle = luaL_newstate();
        luaL_openlibs(mOracle);
        Define(mOracle, kShow);
        Define(L(), kShow);
    }
    void TearDown() override {
        lua_close(mOracle);
        ScriptTest::TearDown();
    }

    lua_State *mOracle = nullptr;
};

} // namespace

TEST_F(LuaPatternMatchTest, EveryCaseGivesWhatLuasOwnFunctionsGive) {
    // The engine's functions are in place, for strings' methods too.
    lua_getglobal(L(), "string");
    lua_getfield(L(), -1, "find");
    EXPECT_EQ(lua_tocfunction(L(), -1), &LuaPatternMatch::Find);
    lua_pop(L(), 2);
    EXPECT_EQ(Evaluate(L(), "(''):find('') and string.find == ('').find"), "boolean:true|boolean:true");
    for (const char *expression : kCases) {
        SCOPED_TRACE(expression);
        const std::string expected = Evaluate(mOracle, expression);
        EXPECT_EQ(Evaluate(L(), expression), expected);
    }
}

TEST_F(LuaPatternMatchTest, ARecursionTooDeepForTheStackIsAnErrorAndOneWithinItMatches) {
    // Lua 5.1 recurses once for each such item and would overflow the native stack.
    const std::string within = "string.find(('a'):rep(100), ('a?'):rep(" +
                               std::to_string(LuaPatternMatch::kMaxDepth - 10) + "))";
    EXPECT_EQ(Evaluate(L(), within), Evaluate(mOracle, within));
    EXPECT_EQ(Evaluate(L(), "string.find(('a'):rep(100000), ('a?'):rep(100000))"),
              "boolean:false|string:case:1: pattern too complex");
    EXPECT_EQ(Evaluate(L(), "string.gsub(('x'):rep(300), ('(x?)'):rep(5) .. ('x?'):rep(295), '')"),
              "boolean:false|string:case:1: pattern too complex");
}

TEST_F(LuaPatternMatchTest, APatternThatBacktracksForEverIsParkedNamedAndEndedByTheGuard) {
    // The pattern fails only after trying every way of sharing 64 letters among 16 items.
    Define(L(), "Text, Pattern = ('a'):rep(64), ('a*'):rep(16) .. 'b'");
    const char *const calls[] = {
        "string.find(Text, Pattern)",
        "string.match(Text, Pattern)",
        "string.gsub(Text, Pattern, '')",
        "Collect(string.gmatch(Text, Pattern))",
        "while true do pcall(string.find, Text, Pattern) end",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        // Ended at the headless limit, after its warning.
        {
            LogCapture log;
            ScriptGuard::Reset();
            ScriptGuard::NewFrame();
            ScriptGuard::SetLimits(0.1, 0.3);
            Run(call);
            EXPECT_TRUE(ScriptGuard::Quitting());
            EXPECT_TRUE(TakeQuitMessage());
            // Both name the script's line that called the function, not the function.
            bool warned = false, ended = false;
            for (const std::string &line : log.Lines()) {
                const bool named = line.find("[Script] [string \"") != std::string::npos;
                warned = warned || (named && line.find("WARNING") == 0 && line.find("the script has run") != std::string::npos);
                ended = ended || (named && line.find("ERROR") == 0 && line.find("the script ran") != std::string::npos);
            }
            EXPECT_TRUE(warned && ended) << ::testing::PrintToString(log.Lines());
            EXPECT_EQ(Take("ScriptError"), Lines());
        }
        // Unwound by a quit from another thread.
        ScriptGuard::Reset();
        ScriptGuard::SetLimits(ScriptGuard::kWarnSeconds, 0.0);
        std::thread quitter([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ScriptGuard::Quit();
        });
        Run(call);
        quitter.join();
        EXPECT_EQ(Take("ScriptError"), Lines());
        ScriptGuard::Reset();
    }
    ScriptGuard::SetLimits(ScriptGuard::kWarnSeconds, 0.0);
    // A match of the same size that succeeds at once is untouched.
    EXPECT_EQ(Run("return (string.find(Text .. 'b', Pattern))"), Lines({"1"}));
}

TEST_F(LuaPatternMatchTest, AScanOverALongClassIsUnwoundByAQuitWithinIt) {
    // Each byte of text is matched against a class of 10 KB: one match of a few steps by the
    // count of items and bytes, millions by the work. The chunk runs too few instructions for the
    // guard's hook to see the quit first.
    Define(L(), "Text, Class = ('a'):rep(1000), '[' .. ('\\1'):rep(10240) .. 'a]'\n"
                "Short = '[' .. ('\\1'):rep(1024) .. 'a]'");
    const char *const calls[] = {
        "Found = string.find(Text, '^' .. Class .. '*$')",
        "Found = string.find(Text, '^' .. Class .. '-$')",
        "Found = string.find(Text, '^' .. Short:rep(500))",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        ScriptGuard::Quit();
        Run(call);
        ScriptGuard::Reset();
        EXPECT_EQ(Run("return Found"), Lines({"nil"}));
        Run(call);
        EXPECT_EQ(Run("return Found"), Lines({"1"}));
        Run("Found = nil");
    }
}
