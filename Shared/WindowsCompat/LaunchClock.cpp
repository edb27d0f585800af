/*
 * Derives the millisecond and microsecond counts from one monotonic reading taken at launch, so
 * they agree with each other and do not jump when the wall clock is set. GetLocalTime reads the
 * wall clock instead and does not depend on the launch. StartLaunchClock must run before the
 * counts begin to move.
 */
#include "Shared/WindowsCompat/LaunchClock.h"

#include <atomic>
#include <ctime>

#include "platform/GameShell/GameThread.h"

namespace Windows {
namespace {

std::atomic<int64_t> gLaunchNanoseconds{0};
std::atomic<bool> gLaunched{false};

int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t ElapsedNanoseconds() {
    // The acquire load pairs with the release store in StartLaunchClock: a thread that sees the
    // flag set also sees the start time, which is why the time itself can be loaded relaxed.
    if (!gLaunched.load(std::memory_order_acquire))
        return 0;
    const int64_t elapsed = MonotonicNanoseconds() - gLaunchNanoseconds.load(std::memory_order_relaxed);
    return elapsed > 0 ? elapsed : 0;
}

} // namespace

void StartLaunchClock() {
    gLaunchNanoseconds.store(MonotonicNanoseconds(), std::memory_order_relaxed);
    gLaunched.store(true, std::memory_order_release);
}

DWORD timeGetTime() {
    const int64_t milliseconds = ElapsedNanoseconds() / 1000000;
    // The 32-bit limit is reached after about 49.7 days.
    return milliseconds > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<DWORD>(milliseconds);
}

DWORD GetTickCount() { return timeGetTime(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
    if (count)
        count->QuadPart = ElapsedNanoseconds() / 1000;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
    if (frequency)
        frequency->QuadPart = 1000000;
    return TRUE;
}

void GetLocalTime(SYSTEMTIME *time) {
    if (!time)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 2024 arrives as 124 and January as 0.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = 0;
}

void Sleep(DWORD milliseconds) { GameThreadSleep(milliseconds); }

} // namespace Windows
