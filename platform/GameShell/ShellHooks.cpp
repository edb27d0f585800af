/*
 * Keeps five running totals behind one mutex and, on calls for counter 0, logs the other four as
 * percentages of it; the other hooks do nothing or return a constant.
 */
#include "platform/GameShell/ShellHooks.h"

#include "platform/Cocoa/SystemLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

std::mutex gStatsMutex;
int32_t gStats[5] = {};
int32_t gLastReport = 0;

} // namespace

void DebugHook() {}

void DrawRectWhilePaused() {}

int32_t DebugStatsAdd(int32_t index, int32_t amount) {
    // An index outside the counters counts nothing.
    if (index < 0 || index > 4)
        return index;
    std::lock_guard<std::mutex> lock(gStatsMutex);
    gStats[index] += amount;
    if (index != 0)
        return index;
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    // Spaces reports at least six seconds apart; gLastReport starts at 0, so the first call for
    // counter 0 reports at once.
    if (now - gLastReport < 6)
        return now - gLastReport;
    const auto percent = [](int32_t count) {
        // A total of 50 against 200 in counter 0 gives 25; a zero base gives 0 instead of
        // dividing.
        return gStats[0] ? static_cast<double>(count) * 100.0 / static_cast<double>(gStats[0]) : 0.0;
    };
    char line[128];
    std::snprintf(line, sizeof line, "Stats (%d) %.0f %.0f %.0f %.0f", gStats[0], percent(gStats[1]),
                  percent(gStats[2]), percent(gStats[3]), percent(gStats[4]));
    SystemLog::Write(SystemLog::kInfo, line);
    gLastReport = now;
    return now;
}

int32_t SurfaceSerialStep() {
    return 20;
}
