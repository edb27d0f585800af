/*
 * Checks how a command line is split into words and carried out. The first word is looked up among
 * the registered builders and the rest become the command's arguments; a first word that names no
 * command is called as a Lua function instead. Cmd_Record stands in for a real command and leaves
 * what it saw in two globals, which the tests read after ExecuteCommandLine returns.
 */
#include "engine/GameEngineCommand.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ConsoleTestSupport.h"
#include "engine/CommandBuilder.h"
#include "script/ScriptManager.h"

namespace {

std::vector<std::string> Words(const char *text) {
    DCArray<String> words;
    TokenizeWords(text, words);
    std::vector<std::string> out;
    for (int32_t i = 0; i < words.mSize; ++i)
        out.emplace_back(words.mpStorage[i]);
    return out;
}

std::vector<std::string> Texts(const DCArray<String> &array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.mSize; ++i)
        out.emplace_back(array.mpStorage[i]);
    return out;
}

// A command that records what it was given and answers what the test asks.
std::vector<std::string> gArguments;
// Not reset between tests, so it and gArguments mean something only after a "Record" line has run.
bool gbExecutingSeen = false;

class Cmd_Record : public GameEngineCommand {
public:
    bool Execute(DCArray<String> &arguments) override {
        gArguments = Texts(arguments);
        gbExecutingSeen = IsExecutingCommandLine();
        mResults.Push_Back(String("done"));
        // Adds its result either way and answers false only when the first argument is "fail",
        // which lets a test see a command's refusal passed on.
        return gArguments.empty() || gArguments[0] != "fail";
    }
};

class EngineCommands : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineCommands();
        // Added after the engine's own commands, so "Run" stays at the head and the count is
        // three.
        CommandBuilder::Builders().AddTail(new CommandBuilder_Typed<Cmd_Record>("Record"));
    }
    void TearDown() override {
        DestroyEngineCommands();
        ScriptManager::Shutdown();
        // "LoadScript NAME" without an engine leaves NAME pending: the next engine's frame would load it.
        ScriptManager::ForgetScriptNames();
    }

    TestConsole mConsole;
};

} // namespace

TEST(TokenizeWords, SplitsAtSeparatorsAndGroupsQuotedWords) {
    // Double quotes at the start of a word keep its inner spaces and can make an empty word.
    // Single quotes act like separators: '' gives no word and ' padded ' loses its spaces. A
    // double quote that is never closed stays in the word, which then takes the rest of the line,
    // and one in the middle of a word is an ordinary character.
    const struct {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"LoadScript _boot.lua", {"LoadScript", "_boot.lua"}},
        {"  Foo\t1 \r\n-2.5  bar ", {"Foo", "1", "-2.5", "bar"}},
        {"say \"hello  world\" x", {"say", "hello  world", "x"}},
        {"a \"\" b", {"a", "", "b"}},
        {"a '' b", {"a", "b"}},
        {"a ' padded ' b", {"a", "padded", "b"}},
        {"a \"open to the end", {"a", "\"open to the end"}},
        {"a b\"c d", {"a", "b\"c", "d"}},
        {"\"", {"\""}},
        {" \t\r\n ", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Words(c.text), c.words) << '[' << c.text << ']';
}

TEST_F(EngineCommands, TheFirstWordNamesACommandExactly) {
    EXPECT_FALSE(GetCommandThreadFlag(nullptr));
    EXPECT_FALSE(GetCommandThreadFlag(""));
    EXPECT_FALSE(GetCommandThreadFlag("Run"));
    EXPECT_FALSE(GetCommandThreadFlag("LoadScript _boot.lua"));
    EXPECT_EQ(CommandBuilder::Builders().mCount, 3);
    EXPECT_EQ(CommandBuilder::Builders().mpHead->GetName(), "Run");

    DCArray<String> results;
    EXPECT_TRUE(ExecuteCommandLine("Record one \"two words\" 3", results));
    EXPECT_EQ(gArguments, (std::vector<std::string>{"one", "two words", "3"}));
    EXPECT_TRUE(gbExecutingSeen);
    // The flag holds only while a command runs: Execute saw it set, and it is clear again
    // afterwards.
    EXPECT_FALSE(IsExecutingCommandLine());
    EXPECT_EQ(Texts(results), (std::vector<std::string>{"done"}));
    EXPECT_EQ(results.mCapacity, 1) << "the results are copied to exactly their number";

    EXPECT_FALSE(ExecuteCommandLine("Record fail", results)) << "Execute's answer is passed on";
    EXPECT_FALSE(ExecuteCommandLine(nullptr, results));
    EXPECT_FALSE(ExecuteCommandLine("", results));
    EXPECT_FALSE(ExecuteCommandLine(" \t ", results));
    // The array held "done" after the first line, so a size of 0 shows that old results do not
    // survive the refused lines.
    EXPECT_EQ(results.mSize, 0);

    // TearDown calls this again, so it has to accept a list that is already empty.
    DestroyEngineCommands();
    EXPECT_EQ(CommandBuilder::Builders().mCount, 0);
    EXPECT_EQ(CommandBuilder::Builders().mpHead, nullptr);
}

TEST_F(EngineCommands, LoadScriptWithoutANameIsRefused) {
    DCArray<String> results;
    EXPECT_FALSE(ExecuteCommandLine("LoadScript", results));
    const std::vector<std::string> lines = mConsole.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "LoadScript: no script name given");
    // With a name the engine runs; without an engine the run has nothing to do.
    EXPECT_TRUE(ExecuteCommandLine("LoadScript _boot.lua", results));
}

TEST_F(EngineCommands, AnUnknownFirstWordCallsLuaWithTheWordsAsValues) {
    ScriptManager::Initialize();
    // Kinds returns the type names joined by commas and then its arguments unchanged, so ten words
    // give eleven results. select('#', ...) counts the nil too.
    ScriptManager::ExecuteCommand("function Kinds(...) local t = {} "
                                  "for i = 1, select('#', ...) do t[i] = type((select(i, ...))) end "
                                  "return table.concat(t, ','), ... end "
                                  "probe = { Echo = function(a) return a end }");
    DCArray<String> results;
    // Plain decimals, true and nil become Lua values of their own type. 1e5 and 0x10 stay strings,
    // although Lua itself would read them as numbers.
    EXPECT_TRUE(ExecuteCommandLine("Kinds 1 -2.5 bar true nil 1e5 0x10 a,b \"\" C:\\dir", results));
    EXPECT_EQ(Texts(results), (std::vector<std::string>{
                                  "number,number,string,boolean,nil,string,string,string,string,string", "1",
                                  "-2.5", "bar", "true", "nil", "1e5", "0x10", "a,b", "", "C:\\dir"}));

    // A word that pasted into source text would have closed its string and run code stays a value.
    EXPECT_TRUE(ExecuteCommandLine("probe.Echo x\");injected=1--", results));
    EXPECT_EQ(Texts(results), (std::vector<std::string>{"x\");injected=1--"}));
    // Had the word been run as source, injected would now be 1.
    EXPECT_EQ(Texts(ScriptManager::ExecuteCommand("injected == nil")), (std::vector<std::string>{"true"}));

    // Names are case-sensitive: a lower-case "loadscript" is a Lua call, and a missing function
    // still counts as executed, with a line on "ScriptError".
    EXPECT_TRUE(ExecuteCommandLine("loadscript _boot.lua", results));
    // Echo's result from the line before is gone too: a failed Lua call leaves the array empty.
    EXPECT_EQ(results.mSize, 0);
    EXPECT_EQ(mConsole.Lines().back(), "Function \"loadscript\" does not exist.");
}
