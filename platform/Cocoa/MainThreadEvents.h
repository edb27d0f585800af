#pragma once
// Application-defined events: any thread posts one (a subtype and two data words); the main thread's
// event loop hands every SDL event to Dispatch, which runs the handler registered for the subtype.
#include <cstdint>

union SDL_Event;

namespace MainThreadEvents {

using Handler = void (*)(void *data1, intptr_t data2);

// Registers (or, with null, removes) the handler of a subtype.
void SetHandler(int32_t subtype, Handler handler);

// Queues an event for the main thread; false when the event queue refuses it. Once it is queued,
// the notifier set with SetPostedNotifier is called (on the posting thread).
bool Post(int32_t subtype, void *data1, intptr_t data2);

// The function told of every event queued by Post (null: none): the event loop's waits wake on it.
void SetPostedNotifier(void (*notify)());

// Takes the next application-defined event from the queue, leaving the others; false when none waits.
bool Take(SDL_Event &event);

// Runs the handler of an application-defined event; false for any other event (the caller handles it).
bool Dispatch(const SDL_Event &event);

} // namespace MainThreadEvents
