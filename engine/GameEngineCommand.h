#pragma once
// Engine commands: a command line's first word names a registered command, the other words are its
// arguments; a first word that names no command makes the line a call of the Lua function of that
// name. Each command is a fresh object made by the builder registered under its name.
#include "core/DCArray.h"
#include "core/ListNode.h"
#include "core/String.h"

class GameEngineCommand : public ListNode<GameEngineCommand> {
public:
    GameEngineCommand() = default;
    virtual ~GameEngineCommand() = default;
    GameEngineCommand(const GameEngineCommand &) = delete;
    GameEngineCommand &operator=(const GameEngineCommand &) = delete;

    // The arguments exclude the command's name.
    virtual bool Execute(DCArray<String> &arguments) = 0;

    // True would ask for the engine to run on a thread of its own; no command sets it.
    bool mbRunOnOwnThread = false;
    // Strings handed back to whoever ran the command.
    DCArray<String> mResults;
};

// "LoadScript <name>": the script manager loads the script at its next update, then the engine runs
// without a command line (the play of the game).
class Cmd_LoadScript : public GameEngineCommand {
public:
    // False, with a console line, when no script name is given.
    bool Execute(DCArray<String> &arguments) override;
};

// "Run": the engine runs without a command line.
class Cmd_GameEngineRun : public GameEngineCommand {
public:
    bool Execute(DCArray<String> &arguments) override;
};

// No builder makes the last two.
class Cmd_GameEngineShutdown : public GameEngineCommand {
public:
    bool Execute(DCArray<String> &arguments) override;
};

class Cmd_GameEngineInitialize : public GameEngineCommand {
public:
    bool Execute(DCArray<String> &arguments) override;
};

// Appends the builders "Run" and "LoadScript" to the registry.
void RegisterEngineCommands();
// Removes every builder from the registry and deletes it.
void DestroyEngineCommands();

// The own-thread flag of the command named by the text before the first blank; false for null or
// empty text and for a name no builder has.
bool GetCommandThreadFlag(const char *commandLine);

// Executes the line and leaves the result strings in results. False for a null, empty or word-less
// line and when the command's Execute answers false; a Lua call always counts as executed.
bool ExecuteCommandLine(const char *commandLine, DCArray<String> &results);

// Splits the text into words at blanks, tabs and line ends; '"' and '\'' group a word (an empty
// double-quoted word counts, an empty single-quoted one does not). Appends to words.
void TokenizeWords(const String &text, DCArray<String> &words);

// True while a command line is being executed.
bool IsExecutingCommandLine();
