#include "platform/Cocoa/EventLoop.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/MainThreadEvents.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

std::atomic<std::thread::id> gLoopThread{};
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
    gLoopThread = std::this_thread::get_id();
}

void EventLoop::RunUntil(const std::atomic<bool> &done) {
    const bool events = Display::Available();
    if (events)
        Claim();
    while (!done.load()) {
        if (!events) {
            std::unique_lock<std::mutex> lock(gWakeMutex);
            gWakeSignal.wait(lock, [&done] { return gWoken || done.load(); });
            gWoken = false;
            continue;
        }
        SDL_Event event;
        if (SDL_WaitEvent(&event) && !MainThreadEvents::Dispatch(event))
            if (EventHandler handler = gEventHandler.load())
                handler(event);
    }
    gLoopThread = std::thread::id();
}

void EventLoop::Wake() {
    {
        std::lock_guard<std::mutex> lock(gWakeMutex);
        gWoken = true;
    }
    gWakeSignal.notify_all();
    if (Display::Available())
        MainThreadEvents::Post(kWakeSubtype, nullptr, 0);
}

void EventLoop::PerformOnMainThread(void (*work)(void *context), void *context) {
    const std::thread::id loop = gLoopThread.load();
    if (loop == std::thread::id() || loop == std::this_thread::get_id()) {
        work(context);
        return;
    }
    Work job{work, context, {}, {}, false};
    if (!MainThreadEvents::Post(kPerformSubtype, &job, 0)) {
        work(context);
        return;
    }
    std::unique_lock<std::mutex> lock(job.mutex);
    job.finished.wait(lock, [&job] { return job.done; });
}

void EventLoop::SetEventHandler(EventHandler handler) {
    gEventHandler = handler;
}

} // namespace Cocoa
