#pragma once
// How every benchmark hands its figures to bench/run.sh's table: the engine's figure as the counter
// "engine", each baseline measured in the same iterations as "base:<what>", figures that stand alone
// as "info:<what>", and the unit of them all as the label. The table prints one line per baseline
// with the ratio engine / baseline, and one line per figure that stands alone. A figure whose cost
// the engine's design sets (a full collection after every call into Lua, guard words and fill
// patterns on every block) names it in a few words, which the table prints in a column of its own,
// so that a reader tells the ratios the design fixes from those that are ours to improve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <initializer_list>
#include <string>
#include <utility>

namespace bench {

// The processor time of the calling thread, as a clock: on a machine shared with other work, time
// spent waiting for a processor does not count. Drawing, which GL carries out on threads of its own,
// is timed with the steady clock instead.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadClock>;
    static constexpr bool is_steady = true;
    static time_point now() {
        timespec at{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return time_point(std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec));
    }
};

struct Baseline {
    const char *mpWhat;
    double mValue;
};

// The label carries the unit and, after kBoundSeparator, what the design sets.
inline constexpr const char *kBoundSeparator = " | ";

inline void Report(benchmark::State &state, const char *unit, double engine, std::initializer_list<Baseline> baselines,
                   const char *boundBy = nullptr) {
    state.counters["engine"] = engine;
    for (const Baseline &baseline : baselines)
        state.counters[std::string("base:") + baseline.mpWhat] = baseline.mValue;
    state.SetLabel(boundBy ? std::string(unit) + kBoundSeparator + boundBy : std::string(unit));
}

// A figure of no baseline of its own (frames per second, a share of the frame); its unit follows
// its name in brackets.
inline void Info(benchmark::State &state, const char *what, const char *unit, double value) {
    state.counters[std::string("info:") + what + " [" + unit + "]"] = value;
}

} // namespace bench
