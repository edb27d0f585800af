/*
 * Turns readings of one of two clocks into frame times. An update subtracts the last reading from
 * the new one, stores the new one and keeps the raw interval, then clamps and scales it for the
 * total and the average. Each clock has its own last reading, and GetSecondsIntoFrame measures
 * from it without moving it.
 */
#include "script/FrameTime.h"

#include "Shared/WindowsCompat/LaunchClock.h"

namespace {

constexpr int32_t kHistorySize = 64;

uint32_t ReadMilliseconds() {
    return Windows::timeGetTime();
}

int64_t ReadCounter() {
    Windows::LARGE_INTEGER now{};
    Windows::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

constinit float gFrameTimeHistory[kHistorySize] = {};
constinit uint32_t gLastMilliseconds = 0;
// The counter as it stood when the program started, and at the last reading.
const int64_t gCounterAtStart = ReadCounter();
// Must stay below gCounterAtStart, because these run-time initialisers run in order of
// declaration.
int64_t gLastCounter = gCounterAtStart;
constinit double gSecondsPerTick = 0.0;
constinit float gUnscaledDelta = 0.0f;

} // namespace

constinit int32_t gFrameCount = 0;
constinit float gFrameTime = 0.0f;
constinit float gTotalTime = 0.0f;
constinit float gAverageFrameTime = 0.0f;
constinit float gTimeScale = 1.0f;
constinit bool gbResetFrameTimeHistory = true;
constinit bool gbMillisecondFrameClock = true;
constinit bool gbFrameCap = false;
constinit FrameClockSource gFrameClockSource = {&ReadMilliseconds, &ReadCounter};

double GetSecondsPerTick() {
    // Zero means not known yet; if the query yields no frequency, zero is returned and the next
    // call asks again.
    if (gSecondsPerTick != 0.0)
        return gSecondsPerTick;
    Windows::LARGE_INTEGER frequency{};
    Windows::QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart > 0)
        gSecondsPerTick = 1.0 / static_cast<double>(frequency.QuadPart);
    return gSecondsPerTick;
}

float GetUnscaledFrameDelta() {
    return gUnscaledDelta;
}

float GetSecondsIntoFrame() {
    if (gbMillisecondFrameClock)
        return static_cast<float>(static_cast<double>(gFrameClockSource.mpMilliseconds() - gLastMilliseconds) / 1000.0);
    return static_cast<float>(static_cast<double>(gFrameClockSource.mpCounter() - gLastCounter) * GetSecondsPerTick());
}

void ResetFrameTime() {
    gFrameCount = 0;
    gFrameTime = 0.0f;
    gTotalTime = 0.0f;
    gAverageFrameTime = 0.0f;
    gTimeScale = 1.0f;
    gbResetFrameTimeHistory = true;
    gbMillisecondFrameClock = true;
    gbFrameCap = false;
    for (float &entry : gFrameTimeHistory)
        entry = 0.0f;
    gLastMilliseconds = 0;
    gLastCounter = gCounterAtStart;
    gUnscaledDelta = 0.0f;
}

void UpdateFrameTime() {
    ++gFrameCount;

    float delta;
    if (gbMillisecondFrameClock) {
        const uint32_t now = gFrameClockSource.mpMilliseconds();
        // Unsigned difference: a clock that wrapped still gives the true interval.
        delta = static_cast<float>(static_cast<double>(now - gLastMilliseconds) / 1000.0);
        gLastMilliseconds = now;
    } else {
        const int64_t now = gFrameClockSource.mpCounter();
        delta = static_cast<float>(static_cast<double>(now - gLastCounter) * GetSecondsPerTick());
        gLastCounter = now;
    }
    // Kept before the clamp, so a stall of 1.5 s reads as 1.5 here while gFrameTime becomes 0.
    gUnscaledDelta = delta;

    // A stall of more than a second counts as no time; no step is longer than 0.2 s.
    if (delta > 1.0f)
        delta = 0.0f;
    if (delta > 0.2f)
        delta = 0.2f;
    // Scaling follows the clamp: 0.5 s at scale 2 becomes 0.2, then 0.4.
    delta *= gTimeScale;
    gFrameTime = delta;

    if (delta > 0.0f) {
        // The frame that clears the history is not entered, and the old average stands until the
        // next positive frame time.
        if (gbResetFrameTimeHistory) {
            for (float &entry : gFrameTimeHistory)
                entry = 0.0f;
            gbResetFrameTimeHistory = false;
        } else {
            // The frame number picks the slot, so frame 65 writes slot 1.
            gFrameTimeHistory[static_cast<uint32_t>(gFrameCount) % kHistorySize] = delta;
            float sum = 0.0f;
            int32_t count = 0;
            for (float entry : gFrameTimeHistory) {
                // Empty slots are left out of the mean: 0.02 and 0.04 alone give 0.03, not their
                // sum over 64.
                if (entry > 0.0f) {
                    sum += entry;
                    ++count;
                }
            }
            // The count is at least 1, since a positive delta was stored just above.
            gAverageFrameTime = sum / static_cast<float>(count);
        }
    }
    gTotalTime += delta;
}
