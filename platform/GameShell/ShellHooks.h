#pragma once
// Small hooks through which the shell and the rest of the program meet.
#include <cstdint>

// Does nothing: a place to stop in a debugger (a type name missing from the name table, the start of
// the bump and environment shader set-ups).
void DebugHook();

// Does nothing: the game view calls it instead of drawing while the game thread is paused.
void DrawRectWhilePaused();

// Adds to one of five debugging counters (index 0 to 4). Index 0 reports every 6 s: it writes
// "Stats (%d) %.0f %.0f %.0f %.0f" (counter 0, then counters 1 to 4 as percentages of it) and answers
// the time; otherwise it answers the seconds since the last report. Another index answers itself.
int32_t DebugStatsAdd(int32_t index, int32_t amount);

// The step by which the Direct3D emulation advances the serial number of the surfaces it creates.
int32_t SurfaceSerialStep();
