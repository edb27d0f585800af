#pragma once
// The engine clock: the time of the current frame (clamped and scaled), the total time and the
// average frame time, advanced once per frame by the engine loop through UpdateFrameTime and read by
// scripts. Game thread only.
#include <cstdint>

// Incremented by every UpdateFrameTime.
extern int32_t gFrameCount;
// Seconds of the current frame, scaled; 0 means that no time passed.
extern float gFrameTime;
// Sum of all frame times.
extern float gTotalTime;
// Mean of the positive entries of the last 64 frame times.
extern float gAverageFrameTime;
// Multiplies every frame time; whoever changes it also raises gbResetFrameTimeHistory.
extern float gTimeScale;
// When set, the next positive frame time clears the history instead of entering it.
extern bool gbResetFrameTimeHistory;
// True: frame times from the millisecond clock; false: from the high-resolution counter.
extern bool gbMillisecondFrameClock;
// When set, a frame shorter than 1/24 s is stretched by sleeping for the rest.
extern bool gbFrameCap;

// Measures the time since the previous call, clamps it (above 1 s counts as 0, then at most 0.2 s),
// scales it and advances the clock values.
void UpdateFrameTime();

// Puts every clock value back as the program started with it (no frames, no time, scale 1, the
// history to be cleared, the last readings those of the start), so that an engine started again
// counts its time as the first one did: its eyes, pulses and camera easing follow the clock. The
// sources stay as they are.
void ResetFrameTime();

// Seconds per tick of the high-resolution counter; computed on first use.
double GetSecondsPerTick();

// The last measured interval before clamping and scaling, in seconds.
float GetUnscaledFrameDelta();
// The seconds since this frame's reading of the clock (UpdateFrameTime), from the same clock: the
// frame's own time so far, which the frame cap compares. The wait that ended the frame before is no
// part of it.
float GetSecondsIntoFrame();

// The sources the clock reads; tests point them at a clock of their own.
struct FrameClockSource {
    uint32_t (*mpMilliseconds)();
    int64_t (*mpCounter)();
};
extern FrameClockSource gFrameClockSource;
