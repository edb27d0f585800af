#pragma once
// The time limits of the tests that run the game program. Each only catches a hang, or tells "at
// once" from "later": it lies ten times or more above what the work takes under the sanitizers on a
// slow, busy 2-core machine, and far below the "later" it tells apart. Under the PowerPC emulator
// the program runs ten times slower or more.
#include <chrono>

#ifdef PLAYER_EMULATOR
inline constexpr int kSlowdown = 10;
#else
inline constexpr int kSlowdown = 1;
#endif
// A start (to the window, to the boot script's mark), a run or an end that takes longer is hung. Under
// the emulator the PowerPC programs run optimised, not under the sanitizers: a whole test of them
// (a start, an alert and an end) takes under a minute on two busy cores, and the limit of one wait is
// five minutes rather than the slowdown's twenty, so that a run that hangs fails within minutes.
inline constexpr std::chrono::seconds kHang = kSlowdown == 1 ? std::chrono::seconds(120) : std::chrono::seconds(300);
