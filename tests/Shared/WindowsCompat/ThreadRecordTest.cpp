#include "Shared/WindowsCompat/ThreadRecord.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Shared/WindowsCompat/LaunchClock.h"

using namespace Windows;

namespace {

std::atomic<int> gStarted{0};

DWORD ReturnSeven(LPVOID parameter) {
    ++*static_cast<std::atomic<int> *>(parameter);
    return 7;
}

std::atomic<bool> gBusy{false};

// Busy (no cancellation point) while gBusy is set, then sleeps until cancelled.
DWORD SleepForever(LPVOID) {
    ++gStarted;
    while (gBusy)
        ;
    for (;;)
        Sleep(1);
    return 0;
}

bool WaitFor(const std::atomic<int32_t> &flag) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag != 0;
}

} // namespace

TEST(ThreadRecord, RoutineRunsAtOnceAndSetsFinished) {
    std::atomic<int> runs{0};
    auto *record =
        static_cast<ThreadRecord *>(CreateThread(nullptr, 0, &ReturnSeven, &runs, CREATE_SUSPENDED, nullptr));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tag, ThreadRecord::kLiveTag);
    EXPECT_EQ(record->parameter, &runs);
    ASSERT_TRUE(WaitFor(record->finished));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(record->pool, nullptr);
    ThreadRecord::Destroy(record);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(ThreadRecord, CancelledThreadFinishesAndItsRecordOutlivesTheCleanUp) {
    gStarted = 0;
    gBusy = true;
    auto *kept = static_cast<ThreadRecord *>(CreateThread(nullptr, 0, &SleepForever, nullptr, 0, nullptr));
    auto *dropped = static_cast<ThreadRecord *>(CreateThread(nullptr, 0, &SleepForever, nullptr, 0, nullptr));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    while (gStarted < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Busy threads ignore cancellation for longer than Terminate waits.
    ThreadRecord::Destroy(dropped);
    // Waiting for a busy thread without a time limit answers at once.
    EXPECT_EQ(WaitForSingleObject(kept, 0xFFFFFFFFu), 0u);
    kept->Terminate();
    EXPECT_EQ(kept->finished, 0);
    // Once they reach a cancellation point their clean-up runs; the destroyed record must still be
    // there for it (the sanitizer watches).
    gBusy = false;
    EXPECT_TRUE(WaitFor(kept->finished));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ThreadRecord::Destroy(kept);
}

TEST(ThreadRecord, CurrentThreadIdIsPerThread) {
    const DWORD_PTR here = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), here);
    DWORD_PTR there = 0;
    std::thread([&] { there = GetCurrentThreadId(); }).join();
    EXPECT_NE(there, here);
    EXPECT_NE(there, 0u);
}
