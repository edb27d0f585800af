#pragma once
// A named factory of one engine command class; the registry of builders is a global list, searched
// from its head, so the earliest builder of a name wins.
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/String.h"

class GameEngineCommand;

class CommandBuilder : public ListNode<CommandBuilder> {
public:
    explicit CommandBuilder(const String &name) : mName(name) {}
    virtual ~CommandBuilder() = default;
    CommandBuilder(const CommandBuilder &) = delete;
    CommandBuilder &operator=(const CommandBuilder &) = delete;

    virtual String GetName() const { return mName; }
    // A new command, owned by the caller.
    virtual GameEngineCommand *Build() = 0;

    // The registry.
    static LinkedList<CommandBuilder> &Builders();
    // The first builder whose name is exactly the given one; null when there is none.
    static CommandBuilder *Find(const String &name);

protected:
    String mName;
};

template <class T> class CommandBuilder_Typed : public CommandBuilder {
public:
    using CommandBuilder::CommandBuilder;
    GameEngineCommand *Build() override { return new T; }
};
