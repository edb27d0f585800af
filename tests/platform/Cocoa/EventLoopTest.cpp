#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void RecordThread(void *context) {
    *static_cast<std::thread::id *>(context) = std::this_thread::get_id();
}

} // namespace

TEST(EventLoop, WorkHandedOverRunsOnTheLoopsThread) {
    // Without a running loop the work runs at once where it is asked for.
    std::thread::id ranOn;
    Cocoa::EventLoop::PerformOnMainThread(&RecordThread, &ranOn);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    Cocoa::EventLoop::Claim();
    std::atomic<bool> done{false};
    std::thread::id workedOn;
    std::thread worker([&] {
        Cocoa::EventLoop::PerformOnMainThread(&RecordThread, &workedOn);
        done = true;
        Cocoa::EventLoop::Wake();
    });
    Cocoa::EventLoop::RunUntil(done);
    worker.join();
    EXPECT_EQ(workedOn, std::this_thread::get_id());
}
