#pragma once
// The clocks of the Win32 emulation. They all count from the launch clock, which the application
// starts once when launching has finished; before that they read 0.
#include <cstdint>

#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth; // 1 to 12
    WORD wDayOfWeek; // 0 (Sunday) to 6
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds; // always 0
};

void StartLaunchClock();
// Milliseconds since launch; stays at 4294967295 rather than wrapping.
DWORD timeGetTime();
DWORD GetTickCount();
// Microseconds since launch; the frequency is always 1000000.
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);
void GetLocalTime(SYSTEMTIME *time);
// The game thread's sleep, also its safe point for the main thread's pause.
void Sleep(DWORD milliseconds);

} // namespace Windows
