#pragma once
// A command queue whose commands run on the main thread: posting a command wakes the main thread with an
// application-defined event (subtype 2020, data1 = the queue), and the main thread's event loop then
// runs the queue through Process.
#include "Shared/Elements/CommandQueue_Lockable.h"

namespace Tovik {

class CommandQueue_MainThread_Event : public CommandQueue_Lockable {
public:
    static constexpr int32_t kWakeSubtype = 2020;

    // The process-wide queue through which the game thread hands work to the main thread; it is built
    // while the program's statics are constructed and lives until the process ends.
    static CommandQueue_MainThread_Event &Get();

    // Appends the command and wakes the main thread.
    void Post(const Command &command);
    void PostWakeEvent();

    // On the main thread: runs the waiting commands; when a command stopped the run early, wakes the
    // main thread again for the rest.
    void Process();
    static void Process(void *queue);
};

} // namespace Tovik
