/*
 * Packs a function and its object into a command's raw bytes, paired with an invoker that unpacks
 * the same layout, and drains the queue in order. RunAll takes no lock itself.
 */
#include "Shared/Elements/CommandQueue.h"

namespace Tovik {

CommandQueue::Command CommandQueue::MakeCommand(bool (*function)(void *, uintptr_t), void *object,
                                                uintptr_t arg) {
    struct Params {
        bool (*function)(void *, uintptr_t);
        void *object;
    };
    Command command{};
    const Params params{function, object};
    std::memcpy(command.params, &params, sizeof(params));
    command.invoker = [](const void *raw, uintptr_t value) {
        Params p;
        std::memcpy(&p, raw, sizeof(p));
        return p.function(p.object, value);
    };
    command.arg = arg;
    return command;
}

bool CommandQueue::RunAll() {
    bool ran = false;
    while (!mCommands.empty()) {
        // Copied and removed before it is invoked, so a command that stops the run is not run
        // again.
        const Command command = mCommands.front();
        mCommands.pop_front();
        ran = true;
        if (command.invoker && command.invoker(command.params, command.arg))
            break;
    }
    return ran;
}

} // namespace Tovik
