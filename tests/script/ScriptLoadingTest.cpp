/*
 * Drives the script loader end to end: each test writes scripts into a scratch folder, loads them
 * through ScriptManager or through Lua's own load functions, then compares the captured output and
 * error lines. Take empties what it returns, so every check sees only the lines written since the
 * last Take of that channel. Enciphered builds .lenc twins in the tests themselves, which makes
 * the loader's choice between twin and plain file visible in the printed text.
 */
#include <cstring>
#include <string>

#include "meta/Blowfish.h"
#include "script/LuaCompat.h"
#include "tests/script/ScriptTestSupport.h"

namespace {

class ScriptLoadingTest : public ScriptTest {
protected:
    // The first value of a Lua expression, as tostring makes it.
    static std::string Value(const char *expression) {
        // Run gives one text per value of the expression. A command that yields no values, such as
        // one that does not compile, becomes an empty string here instead of an out-of-range read.
        const std::vector<std::string> values = Run(expression);
        return values.empty() ? std::string() : values[0];
    }
};

// Works on its own copy and enciphers it in place, rounding the length down to a multiple of 8: 13
// bytes give 8 enciphered and 5 left as they are, and a text under 8 bytes comes back unchanged.
// The cipher setup must match the loader's, or the twins written here would not compile.
std::string Enciphered(std::string text) {
    Blowfish cipher;
    cipher.Initialize();
    cipher.Encrypt(text.data(), static_cast<int32_t>(text.size() - text.size() % 8));
    return text;
}

TEST_F(ScriptLoadingTest, TheEncipheredTwinWinsAndErrorsNameTheFileLoaded) {
    Write("x.lua", "print('plain')\n");
    Write("x.lenc", Enciphered("print('twin')\nTestWhere()\n"));
    ASSERT_TRUE(ScriptManager::DoLoad("x.lua"));
    EXPECT_EQ(Take("ScriptOutput"), Lines({"twin", "@x.lenc:2"}));
    // The current script keeps the name that was asked for, although the code came from the twin.
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "x.lua");

    // With the twin gone the same request reads the plain file, so the choice is made anew at
    // every load.
    std::filesystem::remove(mScratch.Path() / "x.lenc");
    ASSERT_TRUE(ScriptManager::DoLoad("x.lua"));
    EXPECT_EQ(Take("ScriptOutput"), Lines({"plain"}));
    Write("y.lua", "TestWhere()\n");
    ASSERT_TRUE(ScriptManager::DoLoad("y.lua"));
    EXPECT_EQ(Take("ScriptOutput"), Lines({"@y.lua:1"})) << "a plain file names itself";

    // A run error names the twin too, on "ScriptError" through "_ALERT".
    Write("x.lenc", Enciphered("local a = 1\nerror('broken')\n"));
    // This twin compiles and fails only when run, and DoLoad reports that as false too. The
    // message goes to "ScriptError", the summary line to "ScriptOutput".
    EXPECT_FALSE(ScriptManager::DoLoad("x.lua"));
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "x.lenc:2: broken");
    EXPECT_EQ(Take("ScriptOutput"), Lines({"DoLoad:\"x.lua\" failed to load."}));
}

TEST_F(ScriptLoadingTest, AnEmptyEncipheredTwinIsALoadFailureNamingIt) {
    Write("x.lua", "print('plain')\n");
    // The twin wins by being present, even with no bytes in it: there is no falling back to the
    // plain script.
    Write("x.lenc", "");
    EXPECT_FALSE(ScriptManager::DoLoad("x.lua")) << "an emptied twin would run nothing without a word";
    EXPECT_EQ(Take("ScriptError"), Lines({"cannot read x.lenc: the enciphered script is empty"}));
    EXPECT_EQ(Take("ScriptOutput"), Lines({"DoLoad:\"x.lua\" failed to load."}));

    // An empty plain script is a script that does nothing.
    std::filesystem::remove(mScratch.Path() / "x.lenc");
    Write("x.lua", "");
    EXPECT_TRUE(ScriptManager::DoLoad("x.lua"));
}

TEST_F(ScriptLoadingTest, OnlyWholeBlocksOfATwinAreEnciphered) {
    // 13 bytes: one enciphered block, then a plain tail of 5.
    Write("t.lua", "print('0123')");
    ScriptManager::WriteEncryptedScript("t.lua");
    EXPECT_EQ(Take(nullptr), Lines({"Create \"t.lenc\""}));
    const std::string twin = ScratchFolder::Read("t.lenc");
    ASSERT_EQ(twin.size(), 13u);
    EXPECT_EQ(twin.substr(8), "123')");
    // The first 8 bytes must differ from the source, which rules out a twin that was merely
    // copied.
    EXPECT_NE(twin.substr(0, 8), "print('0");
    EXPECT_EQ(twin, Enciphered("print('0123')"));

    // The plain file now prints something else, so "0123" can only come from deciphering the twin,
    // its plain tail included.
    Write("t.lua", "print('plain')");
    ASSERT_TRUE(ScriptManager::DoLoad("t.lua"));
    EXPECT_EQ(Take("ScriptOutput"), Lines({"0123"}));
}

TEST_F(ScriptLoadingTest, EveryLoadReplacesTheWholeState) {
    Write("first.lua", "kept = 'first'\n");
    ASSERT_TRUE(ScriptManager::DoLoad("first.lua"));
    Run("extra = 1 setmetatable(_G, {})");

    // Even a load that finds no file discards the old state: both globals and the metatable of _G
    // are gone and the native functions are registered again. The current script name, however,
    // stays that of the last script loaded.
    EXPECT_FALSE(ScriptManager::DoLoad("missing.lua"));
    EXPECT_EQ(Take("ScriptOutput"), Lines({"DoLoad:\"missing.lua\" failed to load."}));
    const Lines errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix; the reason after it is left open.
    EXPECT_EQ(errors[0].rfind("cannot read missing.lua: ", 0), 0u);
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "first.lua");
    EXPECT_EQ(Run("kept, extra, getmetatable(_G), type(TestSleep), type(qvCreateCoroutine)"),
              Lines({"nil", "nil", "nil", "function", "function"}));
}

TEST_F(ScriptLoadingTest, OnlyTheLastPendingScriptLoadsAtTheNextUpdate) {
    Write("one.lua", "print('one')\n");
    Write("two.lua", "print('two')\n");
    ScriptManager::SetPendingScript("one.lua");
    ScriptManager::SetPendingScript("two.lua");
    EXPECT_TRUE(Take("ScriptOutput").empty());
    ScriptManager::Update(0.1f);
    // The second update must not load again: a pending name that was not cleared would print "two"
    // twice.
    ScriptManager::Update(0.1f);
    EXPECT_EQ(Take("ScriptOutput"), Lines({"two"}));
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "two.lua");
}

TEST_F(ScriptLoadingTest, DofileLoadfileAndRequireReadThroughTheEngine) {
    Write("lib.lenc", Enciphered("libValue = (libValue or 0) + 1\nreturn 'lib'\n"));
    // libValue counts the runs of the library: dofile makes it 1, loadfile only compiles, the
    // first require makes it 2 and the second finds the module already loaded. It goes through
    // tostring because print writes only string arguments, which also drops the nil that loadfile
    // returns before its message.
    Write("main.lua", "print(dofile('lib.lua'))\n"
                      "print(type(loadfile('lib.lua')), loadfile('none.lua'))\n"
                      "require('lib') require('lib')\n"
                      "print(tostring(libValue))\n"
                      "print(select(2, pcall(require, 'none')))\n");
    ASSERT_TRUE(ScriptManager::DoLoad("main.lua"));
    const Lines lines = Take("ScriptOutput");
    // One line from dofile, two from the loadfile calls, one for the count and four from the
    // require message, which is split at its line breaks.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "lib");
    EXPECT_EQ(lines[1], "function");
    EXPECT_EQ(lines[2].rfind("cannot read none.lua", 0), 0u);
    EXPECT_EQ(lines[3], "2"); // dofile once, require once
    EXPECT_EQ(lines[4], "module 'none' not found:");
    EXPECT_EQ(lines[5], "\tno field package.preload['none']");
    EXPECT_EQ(lines[6], "\tno file 'none'");
    EXPECT_EQ(lines[7], "\tno file 'none.lua'");
}

TEST_F(ScriptLoadingTest, PrecompiledChunksAreRefused) {
    Run("f = io.open('compiled.lua', 'wb') f:write(string.dump(function() print('ran') end)) f:close()");
    EXPECT_FALSE(ScriptManager::DoLoad("compiled.lua"));
    EXPECT_TRUE(Take("ScriptOutput") == Lines({"DoLoad:\"compiled.lua\" failed to load."}));
    EXPECT_EQ(Take("ScriptError"), Lines({"compiled.lua: precompiled chunks are not loaded"}));
}

TEST_F(ScriptLoadingTest, LoadstringAndLoadRefusePrecompiledChunks) {
    // The results are globals because each Value call below runs as a chunk of its own, where
    // locals of this one are out of reach. The table.remove readers hand over one piece per call
    // and then nil, which ends the input for load.
    Run("f = function() return 'ran' end\n"
        "chunk, message = loadstring(string.dump(f))\n"
        "named, namedMessage = loadstring(string.dump(f), 'dumped')\n"
        "local pieces = {string.dump(f)}\n"
        "loaded, loadMessage = load(function() return table.remove(pieces, 1) end)\n"
        "fine = loadstring('return 1 + 1')()\n"
        "local text = {'return ', '2 + 2'}\n"
        "fineToo = load(function() return table.remove(text, 1) end)()\n"
        "bad, badMessage = loadstring('return +')");
    EXPECT_EQ(Value("tostring(chunk)"), "nil");
    EXPECT_EQ(Value("message"), "loadstring: precompiled chunks are not loaded");
    EXPECT_EQ(Value("tostring(named)"), "nil");
    EXPECT_EQ(Value("namedMessage"), "dumped: precompiled chunks are not loaded");
    EXPECT_EQ(Value("tostring(loaded)"), "nil");
    EXPECT_EQ(Value("loadMessage"), "(load): precompiled chunks are not loaded");
    EXPECT_EQ(Value("fine"), "2");
    EXPECT_EQ(Value("fineToo"), "4");
    EXPECT_EQ(Value("tostring(bad)"), "nil");
    EXPECT_NE(Value("badMessage").find("unexpected symbol"), std::string::npos);
    // A refusal comes back as nil and a message, as for a syntax error, and raises nothing.
    EXPECT_TRUE(Take("ScriptError").empty());
}

TEST_F(ScriptLoadingTest, AScriptOf2GBOrMoreIsRefused) {
    // A sparse file: nothing of it is read.
    Write("huge.lua", "");
    // The 1 is widened before the shift because 2^31 does not fit a 32-bit int. The size is
    // 2147483658 bytes, just past what a signed 32-bit length can hold.
    std::filesystem::resize_file(mScratch.Path() / "huge.lua", (uint64_t(1) << 31) + 10);
    Run("chunk, message = loadfile('huge.lua')");
    EXPECT_EQ(Value("tostring(chunk)"), "nil");
    EXPECT_EQ(Value("message"), "cannot read huge.lua: File too large");
    EXPECT_FALSE(ScriptManager::DoLoad("huge.lua"));
    EXPECT_EQ(Take("ScriptError"), Lines({"cannot read huge.lua: File too large"}));
    std::filesystem::remove(mScratch.Path() / "huge.lua");
}

TEST_F(ScriptLoadingTest, TheSampleBootScriptRunsAndHandsOverToTheGameScript) {
    Write("_boot.lua", ScratchFolder::Read(SAMPLE_FOLDER "/_boot.lua"));
    // The native functions are not this layer's: a stand-in of the load notes the script it queues.
    static std::string sQueued;
    sQueued.clear();
    lua_State *L = ScriptManager::GetLuaState();
    ASSERT_NE(L, nullptr);
    // The lambda captures nothing, so it converts to a plain function pointer; that is why sQueued
    // is static. lua_tostring gives null for a value that is neither string nor number, and a
    // std::string must not be assigned from null.
    LuaCompat::RegisterGlobal(L, "LoadScript", [](lua_State *state) {
        sQueued = lua_tostring(state, 1) ? lua_tostring(state, 1) : "";
        return 0;
    });
    // DoFile runs the script in the state at hand. DoLoad would replace that state and lose the
    // LoadScript registered above.
    EXPECT_TRUE(LuaCompat::DoFile(L, "_boot.lua"));
    EXPECT_EQ(sQueued, "game.lua");
    EXPECT_FALSE(Take("ScriptOutput").empty());
    EXPECT_TRUE(Take("ScriptError").empty());
}

} // namespace
