#pragma once
// The one place that keeps a run's warnings to one line a place. A place is what a warning is about
// without the value that set it off: the function, the argument, the kind of problem and the script
// line ("AgentSetPos, argument 2, no vector, game.lua:7"), or the file a warning names. The first
// warning at a place is written to the system log with its value; its repeats are counted, with
// the values they came with, and the end of the run writes one line for each place that came again:
// "<first line> (N times this run, with M other values)".
//
// A repeat allocates nothing: the place is found by its text in a hash map, and its value by its
// hash in a small table of the place's own (made when a second value comes). Past kCountedValues
// distinct values a place stops telling them apart, and its count says "more than". Past
// kMostPlaces places a run, a warning at a new place is counted, not written: a script that makes
// new places without end (a generated chunk's name, a save named by a counter) cannot grow the
// tally without bound.
#include <cstdint>
#include <string_view>

class WarningTally {
public:
    // The distinct values, the first included, that a place counts exactly.
    static constexpr uint32_t kCountedValues = 32;
    // The places a run keeps.
    static constexpr uint32_t kMostPlaces = 4096;

    // Counts a warning at the place, with the text of the value it came with (empty: none). True
    // when it is the first at the place this run: the caller then writes it with WriteFirst.
    static bool Count(std::string_view place, std::string_view value);
    // Writes the place's first line to the system log as a warning, and keeps it for the run's end.
    static void WriteFirst(std::string_view place, const char *line);
    // At the end of the run: for each place whose warning came more than once, in the order they
    // first came, its first line and the count, and how many warnings past the places kept were
    // not written. The next run starts with no place known.
    static void EndRun();
    // Forgets the places whose text starts with the prefix, without writing their counts (a
    // reader's own reset, and tests).
    static void Forget(std::string_view prefix);
};
