#pragma once
// The main thread's event loop: hands application-defined events to their handlers until told to stop.
// Headless it only waits.
#include <atomic>

namespace Cocoa {

class EventLoop {
public:
    // Runs on the calling (main) thread until `done` becomes true.
    static void RunUntil(const std::atomic<bool> &done);
};

} // namespace Cocoa
