#pragma once
// Work handed from one thread to another: commands, held by value and run first in first out. A
// command's invoker interprets its parameters (a function or member operation and its object) and
// answers true to stop the current run after it.
#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>

namespace Tovik {

class CommandQueue {
public:
    struct Command {
        using Invoker = bool (*)(const void *params, uintptr_t arg);
        alignas(void *) unsigned char params[4 * sizeof(void *)];
        Invoker invoker;
        uintptr_t arg;
    };

    // A command that calls object->method(arg).
    template <class T> static Command MakeCommand(bool (T::*method)(uintptr_t), T *object, uintptr_t arg);
    // A command that calls function(object, arg).
    static Command MakeCommand(bool (*function)(void *, uintptr_t), void *object, uintptr_t arg);

    bool IsEmpty() const { return mCommands.empty(); }
    // Runs commands in order until the queue is empty or one answers true; true when any ran.
    bool RunAll();

protected:
    std::deque<Command> mCommands;
};

template <class T>
CommandQueue::Command CommandQueue::MakeCommand(bool (T::*method)(uintptr_t), T *object, uintptr_t arg) {
    struct Params {
        bool (T::*method)(uintptr_t);
        T *object;
    };
    static_assert(sizeof(Params) <= sizeof(Command::params) && std::is_trivially_copyable_v<Params>);
    Command command{};
    const Params params{method, object};
    std::memcpy(command.params, &params, sizeof(params));
    command.invoker = [](const void *raw, uintptr_t value) {
        Params p;
        std::memcpy(&p, raw, sizeof(p));
        return (p.object->*p.method)(value);
    };
    command.arg = arg;
    return command;
}

} // namespace Tovik
