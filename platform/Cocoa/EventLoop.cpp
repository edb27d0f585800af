#include "platform/Cocoa/EventLoop.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/MainThreadEvents.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Cocoa {
namespace {

// The application-defined event that carries work for the main thread.
constexpr int32_t kPerformSubtype = 2021;
// The application-defined event that only wakes the loop.
constexpr int32_t kWakeSubtype = 2022;

// Headless there are no events: the loop sleeps on this until woken.
std::mutex gWakeMutex;
std::condition_variable gWakeSignal;
bool gWoken = false;
// ServePendingWorkUntil sleeps on this until work is handed over or Wake is called.
bool gWorkWoken = false;

void WakeWorkWaiter() {
    {
        std::lock_guard<std::mutex> lock(gWakeMutex);
        gWorkWoken = true;
    }
    gWakeSignal.notify_all();
}

// Runs the work handed over so far (only on the loop's thread: serving), after marking the waiter
// as not woken, so that work handed over while it runs wakes the next wait.
void ServeHandedOverWork(bool serving) {
    {
        std::lock_guard<std::mutex> lock(gWakeMutex);
        gWorkWoken = false;
    }
    SDL_Event event;
    while (serving && MainThreadEvents::Take(event))
        MainThreadEvents::Dispatch(event);
}

std::atomic<std::thread::id> gLoopThread{};
// Held while work is handed to the loop and while the loop gives its thread up: work is either
// queued before the loop ends (and then run as it ends) or run where it was asked for.
std::mutex gHandOverMutex;

struct Timer {
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
    void (*fire)(void *);
    void *context;
};
std::mutex gTimerMutex;
std::vector<Timer> gTimers;

// Fires the timers that are due; answers how long until the next one (at most the limit).
std::chrono::milliseconds RunTimers(std::chrono::milliseconds limit) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Timer> due;
    {
        std::lock_guard<std::mutex> lock(gTimerMutex);
        for (Timer &timer : gTimers)
            if (timer.due <= now) {
                due.push_back(timer);
                timer.due = now + timer.interval;
            }
    }
    for (const Timer &timer : due)
        timer.fire(timer.context);
    std::chrono::milliseconds wait = limit;
    std::lock_guard<std::mutex> lock(gTimerMutex);
    for (const Timer &timer : gTimers) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            timer.due - std::chrono::steady_clock::now());
        if (left < wait)
            wait = left < std::chrono::milliseconds(0) ? std::chrono::milliseconds(0) : left;
    }
    return wait;
}
std::atomic<EventLoop::EventHandler> gEventHandler{nullptr};

struct Work {
    void (*work)(void *);
    void *context;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

void RunWork(void *data, intptr_t) {
    Work &job = *static_cast<Work *>(data);
    job.work(job.context);
    std::lock_guard<std::mutex> lock(job.mutex);
    job.done = true;
    job.finished.notify_one();
}

} // namespace

void EventLoop::Claim() {
    if (!Display::Available())
        return;
    MainThreadEvents::SetHandler(kPerformSubtype, &RunWork);
    MainThreadEvents::SetHandler(kWakeSubtype, [](void *, intptr_t) {});
    // Every application-defined event posted, from any thread, wakes the waits for work once it is
    // queued.
    MainThreadEvents::SetPostedNotifier(&WakeWorkWaiter);
    std::lock_guard<std::mutex> lock(gHandOverMutex);
    gLoopThread = std::this_thread::get_id();
}

bool EventLoop::IsClaimed() {
    return gLoopThread.load() != std::thread::id();
}

bool EventLoop::IsLoopThread() {
    return IsClaimed() && gLoopThread.load() == std::this_thread::get_id();
}

void EventLoop::DiscardInputEvents() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    // Only the loop's thread reads what the display sent.
    if (IsLoopThread())
        SDL_PumpEvents();
    // The keyboard's and the mouse's event ranges.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYDOWN + 0xFF);
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEMOTION + 0xFF);
}

void EventLoop::RunUntil(const std::atomic<bool> &done) {
    const bool events = Display::Available();
    if (events)
        Claim();
    while (!done.load()) {
        const std::chrono::milliseconds wait = RunTimers(std::chrono::milliseconds(1000));
        if (done.load())
            break;
        if (events && Display::Lost()) {
            // The display went away: its events end, and the work handed over comes without them.
            ServePendingWork(static_cast<uint32_t>(wait.count()));
            continue;
        }
        if (!events) {
            std::unique_lock<std::mutex> lock(gWakeMutex);
            gWakeSignal.wait_for(lock, wait, [&done] { return gWoken || done.load(); });
            gWoken = false;
            continue;
        }
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) || MainThreadEvents::Dispatch(event))
            continue;
        // A window another client destroyed is first taken off the screen: nothing may draw there
        // again, and the game thread may not draw to find it out.
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_HIDDEN)
            Display::LookAtHiddenWindow(event.window.windowID);
        if (EventHandler handler = gEventHandler.load())
            handler(event);
    }
    {
        std::lock_guard<std::mutex> lock(gHandOverMutex);
        gLoopThread = std::thread::id();
    }
    // Work handed over while the loop was ending (a second termination signal, say) still runs:
    // its sender waits for it.
    SDL_Event event;
    while (events && MainThreadEvents::Take(event))
        MainThreadEvents::Dispatch(event);
}

void EventLoop::Wake() {
    {
        std::lock_guard<std::mutex> lock(gWakeMutex);
        gWoken = true;
        gWorkWoken = true;
    }
    gWakeSignal.notify_all();
    if (Display::Available())
        MainThreadEvents::Post(kWakeSubtype, nullptr, 0);
}

void EventLoop::PerformOnMainThread(void (*work)(void *context), void *context) {
    Work job{work, context, {}, {}, false};
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(gHandOverMutex);
        const std::thread::id loop = gLoopThread.load();
        queued = loop != std::thread::id() && loop != std::this_thread::get_id() &&
                 MainThreadEvents::Post(kPerformSubtype, &job, 0);
    }
    if (!queued) {
        work(context);
        return;
    }
    std::unique_lock<std::mutex> lock(job.mutex);
    job.finished.wait(lock, [&job] { return job.done; });
}

void EventLoop::ServePendingWork(uint32_t milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (gLoopThread.load() != std::this_thread::get_id()) {
        std::this_thread::sleep_until(end);
        return;
    }
    // Sleeps between the work handed over, woken as it comes.
    for (;;) {
        ServeHandedOverWork(true);
        if (std::chrono::steady_clock::now() >= end)
            return;
        std::unique_lock<std::mutex> lock(gWakeMutex);
        gWakeSignal.wait_until(lock, end, [] { return gWorkWoken; });
    }
}

void EventLoop::ServePendingWorkUntil(bool (*finished)(void *context), void *context) {
    const bool serving = gLoopThread.load() == std::this_thread::get_id();
    for (;;) {
        ServeHandedOverWork(serving);
        if (finished(context))
            return;
        std::unique_lock<std::mutex> lock(gWakeMutex);
        gWakeSignal.wait(lock, [] { return gWorkWoken; });
    }
}

bool EventLoop::ServePendingWorkUntil(bool (*finished)(void *context), void *context, uint32_t milliseconds) {
    const bool serving = gLoopThread.load() == std::this_thread::get_id();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        ServeHandedOverWork(serving);
        if (finished(context))
            return true;
        std::unique_lock<std::mutex> lock(gWakeMutex);
        if (!gWakeSignal.wait_until(lock, deadline, [] { return gWorkWoken; }))
            return finished(context);
    }
}

void EventLoop::AddTimer(uint32_t intervalMilliseconds, void (*fire)(void *context), void *context) {
    const std::chrono::milliseconds interval(intervalMilliseconds);
    std::lock_guard<std::mutex> lock(gTimerMutex);
    gTimers.push_back({interval, std::chrono::steady_clock::now() + interval, fire, context});
}

void EventLoop::RemoveTimers() {
    std::lock_guard<std::mutex> lock(gTimerMutex);
    gTimers.clear();
}

void EventLoop::SetEventHandler(EventHandler handler) {
    gEventHandler = handler;
}

} // namespace Cocoa
