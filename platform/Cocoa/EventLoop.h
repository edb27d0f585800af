#pragma once
// The main thread's event loop: hands application-defined events to their handlers, and every other
// event to the window-event handler, until told to stop. Headless it only waits.
#include <atomic>
#include <cstdint>

union SDL_Event;

namespace Cocoa {

class EventLoop {
public:
    // Makes the calling thread the one that runs the event loop, before other threads start: work
    // they hand over waits for the loop from then on. Headless it changes nothing.
    static void Claim();

    // Whether a thread has claimed the loop (never headless), and whether it is the calling thread.
    static bool IsClaimed();
    static bool IsLoopThread();

    // Drops every mouse-button, mouse-motion, wheel, key, text and modifier event that is waiting.
    static void DiscardInputEvents();

    // Runs on the calling (main) thread until `done` becomes true, sleeping while nothing happens.
    static void RunUntil(const std::atomic<bool> &done);
    // Wakes the loop so that it looks at `done` again: call it after setting `done`.
    static void Wake();

    // Runs the work on the main thread and returns when it is done. On the main thread itself, and
    // while no event loop runs, the work runs at once on the calling thread.
    static void PerformOnMainThread(void (*work)(void *context), void *context);

    // Runs application-defined events (work handed over by other threads) for the milliseconds
    // given, on the loop's thread, without taking other events; 0 runs what is waiting. Elsewhere,
    // or headless, it only sleeps.
    static void ServePendingWork(uint32_t milliseconds);
    // Runs application-defined events as they come, as ServePendingWork does, until `finished`
    // answers true; between them it sleeps until work is handed over or Wake is called (whoever
    // changes what `finished` looks at calls Wake). Elsewhere, or headless, it only sleeps so.
    static void ServePendingWorkUntil(bool (*finished)(void *context), void *context);
    // As above, for at most the milliseconds given: answers whether `finished` answered true.
    static bool ServePendingWorkUntil(bool (*finished)(void *context), void *context, uint32_t milliseconds);

    // A repeating timer of the loop, fired on the main thread while RunUntil runs (first after one
    // interval), until RemoveTimers.
    static void AddTimer(uint32_t intervalMilliseconds, void (*fire)(void *context), void *context);
    static void RemoveTimers();

    // Receives, on the main thread, every event that is not application-defined. Null removes it.
    using EventHandler = void (*)(const SDL_Event &event);
    static void SetEventHandler(EventHandler handler);
};

} // namespace Cocoa
