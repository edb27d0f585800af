#pragma once
// Measures the processor time the calling thread spends from the timer's start: what a piece of work
// costs, which a busy machine's other programs do not stretch as they stretch the wall clock.
#include <ctime>

class ThreadCpuTimer {
public:
    ThreadCpuTimer() : mStart(Now()) {}
    double Seconds() const { return Now() - mStart; }

private:
    static double Now() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }
    double mStart;
};
