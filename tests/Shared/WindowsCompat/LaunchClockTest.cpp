#include "Shared/WindowsCompat/LaunchClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

using namespace Windows;

TEST(LaunchClock, ClocksCountFromLaunch) {
    // Each test runs in a process of its own, so the clock has not been started yet.
    LARGE_INTEGER counter{};
    counter.QuadPart = 99;
    EXPECT_EQ(timeGetTime(), 0u);
    EXPECT_EQ(GetTickCount(), 0u);
    EXPECT_EQ(QueryPerformanceCounter(&counter), TRUE);
    EXPECT_EQ(counter.QuadPart, 0);

    // The clocks read in between what the monotonic clock measures around the start and the reading,
    // however long a busy machine takes between them.
    const auto beforeStart = std::chrono::steady_clock::now();
    StartLaunchClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const DWORD milliseconds = timeGetTime();
    QueryPerformanceCounter(&counter);
    const auto sinceStart = std::chrono::steady_clock::now() - beforeStart;
    EXPECT_GE(milliseconds, 50u);
    EXPECT_LE(static_cast<int64_t>(milliseconds),
              std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
    EXPECT_GE(counter.QuadPart / 1000, milliseconds);
    EXPECT_LE(counter.QuadPart, std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count());

    LARGE_INTEGER frequency{};
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    EXPECT_EQ(frequency.QuadPart, 1000000);

    LARGE_INTEGER before{}, after{};
    QueryPerformanceCounter(&before);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QueryPerformanceCounter(&after);
    EXPECT_GE(after.QuadPart - before.QuadPart, 1000);
}

TEST(LaunchClock, LocalTimeAndSleep) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_LE(now.wDayOfWeek, 6);
    EXPECT_GE(now.wDay, 1);
    EXPECT_EQ(now.wMilliseconds, 0);

    const auto start = std::chrono::steady_clock::now();
    Sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
