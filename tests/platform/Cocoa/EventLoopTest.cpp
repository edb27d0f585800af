#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

namespace {

struct LoopEnding {
    std::atomic<bool> done{false};
    std::atomic<bool> workRan{false};
    std::thread sender;
};

// A timer of the loop ends it while another thread hands it work (as a second termination signal
// does while the first one's quit ends the loop).
void EndWhileWorkIsHandedOver(void *context) {
    LoopEnding &ending = *static_cast<LoopEnding *>(context);
    if (ending.done)
        return;
    ending.done = true;
    ending.sender = std::thread([&ending] {
        Cocoa::EventLoop::PerformOnMainThread([](void *ran) { *static_cast<std::atomic<bool> *>(ran) = true; },
                                              &ending.workRan);
    });
    // The sender queues its work well before the loop looks at `done` again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

} // namespace

TEST(EventLoop, WorkHandedOverAsTheLoopEndsStillRuns) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    const HangGuard guard("EventLoop.WorkHandedOverAsTheLoopEndsStillRuns", std::chrono::seconds(120));
    LoopEnding ending;
    Cocoa::EventLoop::AddTimer(10, &EndWhileWorkIsHandedOver, &ending);
    Cocoa::EventLoop::RunUntil(ending.done);
    Cocoa::EventLoop::RemoveTimers();
    ending.sender.join();
    EXPECT_TRUE(ending.workRan) << "the sender was not left waiting for a loop that had ended";
}
