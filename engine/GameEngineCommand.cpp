/*
 * Turns a text line into the run of an engine command or, failing that, a Lua call.
 * ExecuteCommandLine splits the line into words and looks the first one up in a shared builder
 * list; a match builds a one-use command that gets the remaining words, and a miss sends all the
 * words to Lua. RegisterEngineCommands must have filled the list before a line can reach a native
 * command. LoadScript and Run both end in GameEngine_RunCommand with a null line.
 */
#include "engine/GameEngineCommand.h"

#include <cstring>

#include "core/ConsoleBase.h"
#include "engine/CommandBuilder.h"
#include "engine/GameEngine.h"
#include "engine/LuaCommandCall.h"
#include "script/ScriptManager.h"

namespace {

// Owns its builders from RegisterEngineCommands until DestroyEngineCommands; constinit makes the
// list usable before any dynamic initialiser runs.
constinit LinkedList<CommandBuilder> gBuilders;
constinit bool gbExecutingCommandLine = false;

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void AppendTrimmed(DCArray<String> &words, String word, bool keepEmpty) {
    String::TrimWhitespace(word);
    if (keepEmpty || !word.empty())
        words.Push_Back(word);
}

} // namespace

LinkedList<CommandBuilder> &CommandBuilder::Builders() {
    return gBuilders;
}

// Searches from the head, so the earliest registered builder wins if two share a name.
CommandBuilder *CommandBuilder::Find(const String &name) {
    for (CommandBuilder *builder = gBuilders.mpHead; builder; builder = builder->mpNext)
        if (builder->GetName() == name)
            return builder;
    return nullptr;
}

bool Cmd_LoadScript::Execute(DCArray<String> &arguments) {
    if (arguments.mSize < 1) {
        if (ConsoleBase *console = gpConsole) {
            console->mMessageLevel = 0;
            console->mChannel = nullptr;
            console->mSeverity = ConsoleBase::kUnrated;
            *console << "LoadScript: no script name given\n";
        }
        return false;
    }
    // Must precede the run, which picks the pending script up while it is going on.
    ScriptManager::SetPendingScript(arguments.mpStorage[0]);
    GameEngine_RunCommand(nullptr);
    return true;
}

bool Cmd_GameEngineRun::Execute(DCArray<String> &) {
    GameEngine_RunCommand(nullptr);
    return true;
}

bool Cmd_GameEngineShutdown::Execute(DCArray<String> &) {
    GameEngine_Shutdown();
    return true;
}

bool Cmd_GameEngineInitialize::Execute(DCArray<String> &) {
    GameEngine_Initialize();
    return true;
}

void RegisterEngineCommands() {
    gBuilders.AddTail(new CommandBuilder_Typed<Cmd_GameEngineRun>("Run"));
    gBuilders.AddTail(new CommandBuilder_Typed<Cmd_LoadScript>("LoadScript"));
}

void DestroyEngineCommands() {
    // Each builder is unlinked before it is deleted, so the list never holds a dangling node.
    while (CommandBuilder *builder = gBuilders.RemoveHead())
        delete builder;
}

bool GetCommandThreadFlag(const char *commandLine) {
    if (!commandLine || !*commandLine)
        return false;
    String name(commandLine);
    if (const char *space = std::strchr(commandLine, ' '))
        name.resize(static_cast<size_t>(space - commandLine));
    CommandBuilder *builder = CommandBuilder::Find(name);
    if (!builder)
        return false;
    // The flag lives in the command, not in its builder, so one is built just to be read and is
    // deleted without being executed.
    GameEngineCommand *command = builder->Build();
    const bool ownThread = command && command->mbRunOnOwnThread;
    delete command;
    return ownThread;
}

void TokenizeWords(const String &text, DCArray<String> &words) {
    const size_t length = text.size();
    size_t position = 0;
    while (position < length) {
        const char c = text[position];
        if (IsSeparator(c)) {
            ++position;
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, position + 1);
            if (close == String::npos) {
                // An unclosed quote: the rest of the line, quote included, is the last word.
                AppendTrimmed(words, text.substr(position), false);
                return;
            }
            // For LoadScript "a b.lua" the quotes are at 11 and 19, so 7 characters are taken from
            // 12 and scanning resumes at 20.
            AppendTrimmed(words, text.substr(position + 1, close - position - 1), c == '"');
            position = close + 1;
            continue;
        }
        // A quote groups only at the start of a word: a"b c" gives the two words a"b and c".
        size_t end = position;
        while (end < length && !IsSeparator(text[end]))
            ++end;
        if (end == length) {
            // The last word ends with the text or at an embedded NUL.
            AppendTrimmed(words, String(text.c_str() + position), false);
            return;
        }
        AppendTrimmed(words, text.substr(position, end - position), false);
        position = end + 1;
    }
}

bool ExecuteCommandLine(const char *commandLine, DCArray<String> &results) {
    // Cleared first, so every early return leaves no strings from a previous line.
    results = DCArray<String>();
    if (!commandLine || !*commandLine)
        return false;
    DCArray<String> words;
    TokenizeWords(commandLine, words);
    if (words.mSize == 0)
        return false;

    CommandBuilder *builder = CommandBuilder::Find(words.mpStorage[0]);
    if (!builder) {
        gbExecutingCommandLine = true;
        // Word 0 stays in the list here because it names the Lua function.
        results = CallLuaCommand(words);
        gbExecutingCommandLine = false;
        return true;
    }

    DCArray<String> arguments;
    for (int32_t i = 1; i < words.mSize; ++i)
        arguments.Push_Back(words.mpStorage[i]);
    GameEngineCommand *command = builder->Build();
    gbExecutingCommandLine = true;
    const bool executed = command->Execute(arguments);
    gbExecutingCommandLine = false;
    // Copied out before the delete, since the strings belong to the command.
    results = command->mResults;
    delete command;
    return executed;
}

bool IsExecutingCommandLine() {
    return gbExecutingCommandLine;
}
