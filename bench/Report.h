#pragma once
// How every benchmark hands its figures to bench/run.sh's table: the engine's figure as the counter
// "engine", each baseline measured in the same iterations as "base:<what>", figures that stand alone
// as "info:<what>", and the unit of them all as the label. The table prints one line per baseline
// with the ratio engine / baseline, and one line per figure that stands alone.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace bench {

struct Baseline {
    const char *mpWhat;
    double mValue;
};

inline void Report(benchmark::State &state, const char *unit, double engine, std::initializer_list<Baseline> baselines) {
    state.counters["engine"] = engine;
    for (const Baseline &baseline : baselines)
        state.counters[std::string("base:") + baseline.mpWhat] = baseline.mValue;
    state.SetLabel(unit);
}

// A figure of no baseline of its own (frames per second, a share of the frame); its unit follows
// its name in brackets.
inline void Info(benchmark::State &state, const char *what, const char *unit, double value) {
    state.counters[std::string("info:") + what + " [" + unit + "]"] = value;
}

} // namespace bench
