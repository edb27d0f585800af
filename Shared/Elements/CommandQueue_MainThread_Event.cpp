/*
 * Connects the locked queue to the main thread's events: Post appends and sends a wake event
 * carrying the queue's address, and the handler passes that address back to Process.
 */
#include "Shared/Elements/CommandQueue_MainThread_Event.h"

#include "platform/Cocoa/MainThreadEvents.h"

#include <mutex>

namespace Tovik {
namespace {

void HandleWakeEvent(void *queue, intptr_t) {
    CommandQueue_MainThread_Event::Process(queue);
}

CommandQueue_MainThread_Event gMainThreadQueue;

} // namespace

CommandQueue_MainThread_Event &CommandQueue_MainThread_Event::Get() {
    return gMainThreadQueue;
}

void CommandQueue_MainThread_Event::Post(const Command &command) {
    // Appended before the wake, so the handler finds the command waiting.
    Append(command);
    PostWakeEvent();
}

void CommandQueue_MainThread_Event::PostWakeEvent() {
    static std::once_flag registered;
    // Registered once, ahead of the first event posted here.
    std::call_once(registered, [] { MainThreadEvents::SetHandler(kWakeSubtype, &HandleWakeEvent); });
    MainThreadEvents::Post(kWakeSubtype, this, 0);
}

void CommandQueue_MainThread_Event::Process() {
    // An empty run posts no further wake.
    if (!Run())
        return;
    if (!IsEmpty())
        PostWakeEvent();
}

void CommandQueue_MainThread_Event::Process(void *queue) {
    if (queue)
        static_cast<CommandQueue_MainThread_Event *>(queue)->Process();
}

} // namespace Tovik
