#include "platform/Cocoa/MainThreadEvents.h"

#include "platform/Cocoa/Display.h"

#include <SDL.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace MainThreadEvents {
namespace {

std::mutex gEventQueueMutex;
std::map<int32_t, Handler> gHandlers;
std::atomic<void (*)()> gPostedNotifier{nullptr};
// Once the display has gone away the events wait here: SDL's queue would wake its waiter through
// the broken connection.
std::deque<SDL_Event> gQueueWithoutDisplay;

// The SDL event type reserved for application-defined events; (Uint32)-1 when none could be had.
Uint32 EventType() {
    static const Uint32 type = [] {
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
            SDL_InitSubSystem(SDL_INIT_EVENTS);
        return SDL_RegisterEvents(1);
    }();
    return type;
}

} // namespace

void SetHandler(int32_t subtype, Handler handler) {
    std::lock_guard<std::mutex> lock(gEventQueueMutex);
    if (handler)
        gHandlers[subtype] = handler;
    else
        gHandlers.erase(subtype);
}

bool Post(int32_t subtype, void *data1, intptr_t data2) {
    const Uint32 type = EventType();
    if (type == static_cast<Uint32>(-1))
        return false;
    SDL_Event event{};
    event.user.type = type;
    event.user.code = subtype;
    event.user.data1 = data1;
    event.user.data2 = reinterpret_cast<void *>(data2);
    if (Cocoa::Display::Lost()) {
        std::lock_guard<std::mutex> lock(gEventQueueMutex);
        gQueueWithoutDisplay.push_back(event);
    } else if (SDL_PushEvent(&event) != 1) {
        return false;
    }
    // Told only now: a waiter woken earlier (SDL's event watches run before the event is queued)
    // could look, find nothing and sleep again with the event still to come.
    if (void (*notify)() = gPostedNotifier.load())
        notify();
    return true;
}

void SetPostedNotifier(void (*notify)()) {
    gPostedNotifier.store(notify);
}

bool Take(SDL_Event &event) {
    const Uint32 type = EventType();
    if (type == static_cast<Uint32>(-1))
        return false;
    if (Cocoa::Display::Lost()) {
        std::lock_guard<std::mutex> lock(gEventQueueMutex);
        if (!gQueueWithoutDisplay.empty()) {
            event = gQueueWithoutDisplay.front();
            gQueueWithoutDisplay.pop_front();
            return true;
        }
    }
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, type, type) == 1;
}

bool Dispatch(const SDL_Event &event) {
    const Uint32 type = EventType();
    if (type == static_cast<Uint32>(-1) || event.type != type)
        return false;
    Handler handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(gEventQueueMutex);
        auto it = gHandlers.find(event.user.code);
        if (it != gHandlers.end())
            handler = it->second;
    }
    if (handler)
        handler(event.user.data1, reinterpret_cast<intptr_t>(event.user.data2));
    return true;
}

} // namespace MainThreadEvents
