#include "platform/Cocoa/EventLoop.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/MainThreadEvents.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <thread>

namespace Cocoa {

void EventLoop::RunUntil(const std::atomic<bool> &done) {
    const bool events = Display::Available();
    while (!done.load()) {
        if (!events) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 10))
            MainThreadEvents::Dispatch(event);
    }
}

} // namespace Cocoa
