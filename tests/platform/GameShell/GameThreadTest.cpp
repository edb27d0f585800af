#include "platform/GameShell/GameThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(GameThread, ACheckInAnswersTrueExactlyOnceAfterAPause) {
    std::atomic<bool> started{false}, stop{false};
    std::atomic<int32_t> pausedAnswers{0}, checkIns{0};
    std::thread game([&] {
        GameThreadRegister();
        started = true;
        while (!stop) {
            pausedAnswers += GameThreadSleep(0);
            ++checkIns;
            std::this_thread::sleep_for(1ms);
        }
        GameThreadUnregister();
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(GameThreadCheckIn()) << "only the game thread checks in";
    EXPECT_EQ(GameThreadSleep(0), 0);

    SuspendGameThread(true);
    SuspendGameThread(true); // already paused: returns at once
    const int32_t parked = checkIns.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(checkIns.load(), parked) << "the game thread waits in its check-in";
    EXPECT_EQ(pausedAnswers.load(), 0);
    SuspendGameThread(false);
    SuspendGameThread(false); // nothing left to release
    while (checkIns.load() < parked + 5)
        std::this_thread::sleep_for(1ms);
    stop = true;
    game.join();
    EXPECT_EQ(pausedAnswers.load(), 1);
}

TEST(GameThread, TheGameThreadTakesTheApplicationLockOnlyInTheMainThreadsIdleWindow) {
    CreateAppLock();
    std::atomic<bool> locked{false};
    std::thread game([&] {
        GameThreadRegister();
        LockAppLock();
        locked = true;
        UnlockAppLock();
        GameThreadUnregister();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(locked) << "the main thread holds the lock";
    // While the game thread waits for the lock it still checks in: the pause reaches it.
    SuspendGameThread(true);
    SuspendGameThread(false);
    while (!locked)
        AppLockIdle(10);
    game.join();
    DestroyAppLock();
}
