/*
 * Keeps the global list of counters and prints the timing tree by recursion, with one shared
 * indent that each level raises by 4 and restores.
 */
#include "core/PerfCounter.h"

#include "core/ConsoleBase.h"
#include "Shared/WindowsCompat/LaunchClock.h"

namespace {

int32_t gIndent = 0;

ConsoleBase *Console() {
    return ConsoleFor();
}

void WriteIndent() {
    for (int32_t i = 0; i < gIndent; ++i)
        if (ConsoleBase *console = Console())
            *console << ' ';
}

} // namespace

PerfCounter::ChildCallInfo::ChildCallInfo() {
    Windows::LARGE_INTEGER now{};
    Windows::QueryPerformanceCounter(&now);
    mStartTime = now.QuadPart;
}

LinkedList<PerfCounter> &PerfCounter::Counters() {
    // Built on first use, so counters constructed during static initialisation find the list
    // ready.
    static LinkedList<PerfCounter> counters;
    return counters;
}

PerfCounter::PerfCounter(const char *name) : mName(name) { Counters().AddTail(this); }

void PerfCounter::Print(float totalTime) {
    gIndent += 4;
    float sum = 0.0f;
    // Children come in the map's pointer order, not by time.
    for (auto &[child, info] : mChildCalls) {
        WriteIndent();
        if (ConsoleBase *console = Console())
            *console << child->mName << " : " << info.mTotalTime << " (" << info.mCallCount << ")\n";
        child->Print(info.mTotalTime);
        sum += info.mTotalTime;
    }
    // Time no child accounts for: a total of 10 with children of 4 and 3 prints 3.
    if (!mChildCalls.empty() && totalTime > 0.0001f) {
        WriteIndent();
        if (ConsoleBase *console = Console())
            *console << "Other: " << totalTime - sum << "\n";
    }
    gIndent -= 4;
}
