/*
 * Checks that the critical section is recursive for its owner, shuts out other threads and ignores
 * a leave from a thread that does not own it. Each test holds the section on the main thread while
 * a second thread tries to enter, then releases it and joins. The count and owner fields are read
 * only when no other thread is changing them.
 */
#include "Shared/WindowsCompat/CriticalSection.h"
#include "tests/support/HangGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Windows;
using Clock = std::chrono::steady_clock;

TEST(CriticalSection, RecursiveOwnerBlocksOthersUntilTheLastLeave) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // Three enters and two leaves keep one level held, so the section still belongs to this
    // thread.
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);

    std::atomic<bool> entered{false};
    // Needs no atomic: the thread writes it once and it is read only after the join.
    Clock::time_point enteredAt;
    std::thread other([&] {
        EnterCriticalSection(&section);
        enteredAt = Clock::now();
        entered = true;
        LeaveCriticalSection(&section);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered);
    // Taken before the leave, so a waiter that enters properly cannot carry an earlier time.
    const Clock::time_point released = Clock::now();
    {
        // A waiter that never looks again would leave the join waiting for ever.
        const HangGuard guard("CriticalSection.RecursiveOwnerBlocksOthersUntilTheLastLeave", std::chrono::seconds(120));
        LeaveCriticalSection(&section);
        other.join();
    }
    ASSERT_TRUE(entered);
    // The waiter enters only after the last leave.
    EXPECT_GE(enteredAt, released);
    EXPECT_EQ(section.count, 0);
    EXPECT_EQ(section.owner, pthread_t{});
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, OnlyTheOwnerCanLeave) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    std::atomic<bool> entered{false};
    // The foreign leave must change neither the count nor the owner; the thread started afterwards
    // proves that the section is still really locked.
    std::thread intruder([&] { LeaveCriticalSection(&section); });
    intruder.join();
    EXPECT_EQ(section.count, 1);
    EXPECT_TRUE(pthread_equal(section.owner, pthread_self()));

    std::thread other([&] {
        EnterCriticalSection(&section);
        entered = true;
        LeaveCriticalSection(&section);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&section);
    other.join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&section);
}
