#include "platform/Cocoa/WarningTally.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Cocoa/SystemLog.h"

namespace {

// A place's table of other values holds twice the values it counts, so that a probe ends soon at a
// free slot.
constexpr uint32_t kValueSlots = 2 * WarningTally::kCountedValues;
static_assert((kValueSlots & (kValueSlots - 1)) == 0, "the slot index is masked");

struct TalliedPlace {
    // The first line, as written; empty until its writer hands it over.
    std::string line;
    uint64_t times = 0;
    // When the place first came, among the run's places: the end's lines keep that order.
    uint64_t order = 0;
    // The distinct values seen, the first included, and whether there were more than were counted.
    uint32_t values = 0;
    bool moreValues = false;
    uint64_t firstValue = 0;
    // The other values' hashes, made when the first of them comes; 0 marks a free slot.
    std::unique_ptr<uint64_t[]> otherValues;
};

struct PlaceHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

using TalliedPlaces = std::unordered_map<std::string, TalliedPlace, PlaceHash, std::equal_to<>>;

struct TallyState {
    std::mutex mutex;
    TalliedPlaces places;
    uint64_t nextOrder = 0;
    // The warnings at new places once the run kept its most places.
    uint64_t untold = 0;
};

// Never destroyed: a warning may come from another thread, or from a destructor, while the
// program ends.
TallyState &Tally() {
    static TallyState *state = new TallyState;
    return *state;
}

// FNV-1a; 0 is kept for a free slot.
uint64_t ValueHash(std::string_view value) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : value) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash ? hash : 1;
}

void CountValue(TalliedPlace &place, uint64_t hash) {
    if (place.values == 0) {
        place.firstValue = hash;
        place.values = 1;
        return;
    }
    if (place.moreValues || hash == place.firstValue)
        return;
    if (!place.otherValues)
        place.otherValues = std::make_unique<uint64_t[]>(kValueSlots);
    for (uint32_t slot = static_cast<uint32_t>(hash ^ (hash >> 32)) & (kValueSlots - 1);;
         slot = (slot + 1) & (kValueSlots - 1)) {
        uint64_t &held = place.otherValues[slot];
        if (held == hash)
            return;
        if (held == 0) {
            if (place.values == WarningTally::kCountedValues) {
                place.moreValues = true;
                return;
            }
            held = hash;
            ++place.values;
            return;
        }
    }
}

void AppendTimes(std::string &out, const TalliedPlace &place) {
    out += " (";
    out += std::to_string(place.times);
    out += " times this run";
    const uint32_t others = place.values > 0 ? place.values - 1 : 0;
    if (others > 0 || place.moreValues) {
        out += place.moreValues ? ", with more than " : ", with ";
        out += std::to_string(others);
        out += others == 1 && !place.moreValues ? " other value" : " other values";
    }
    out += ')';
}

} // namespace

bool WarningTally::Count(std::string_view place, std::string_view value) {
    const uint64_t hash = ValueHash(value);
    TallyState &tally = Tally();
    {
        std::lock_guard<std::mutex> lock(tally.mutex);
        auto it = tally.places.find(place);
        if (it != tally.places.end()) {
            ++it->second.times;
            CountValue(it->second, hash);
            return false;
        }
        if (tally.places.size() < kMostPlaces) {
            TalliedPlace &first = tally.places.emplace(std::string(place), TalliedPlace()).first->second;
            first.times = 1;
            first.order = tally.nextOrder++;
            CountValue(first, hash);
            return true;
        }
        if (tally.untold++ > 0)
            return false;
    }
    SystemLog::Write(SystemLog::kWarning, ("WARNING [Warnings] More than " + std::to_string(kMostPlaces) +
                                           " places warned this run: a warning at a new place is counted, not "
                                           "written")
                                              .c_str());
    return false;
}

void WarningTally::WriteFirst(std::string_view place, const char *line) {
    if (!line)
        return;
    {
        TallyState &tally = Tally();
        std::lock_guard<std::mutex> lock(tally.mutex);
        auto it = tally.places.find(place);
        if (it != tally.places.end() && it->second.line.empty())
            it->second.line = line;
    }
    SystemLog::Write(SystemLog::kWarning, line);
}

void WarningTally::EndRun() {
    TalliedPlaces places;
    uint64_t untold;
    {
        TallyState &tally = Tally();
        std::lock_guard<std::mutex> lock(tally.mutex);
        places.swap(tally.places);
        tally.nextOrder = 0;
        untold = tally.untold;
        tally.untold = 0;
    }
    std::vector<const TalliedPlace *> repeated;
    for (const auto &[text, place] : places)
        if (place.times > 1 && !place.line.empty())
            repeated.push_back(&place);
    std::sort(repeated.begin(), repeated.end(),
              [](const TalliedPlace *a, const TalliedPlace *b) { return a->order < b->order; });
    for (const TalliedPlace *place : repeated) {
        std::string line = place->line;
        AppendTimes(line, *place);
        SystemLog::Write(SystemLog::kWarning, line.c_str());
    }
    if (untold > 0)
        SystemLog::Write(SystemLog::kWarning, ("WARNING [Warnings] " + std::to_string(untold) +
                                               (untold == 1 ? " warning" : " warnings") +
                                               " at new places past the first " + std::to_string(kMostPlaces) +
                                               " this run were not written")
                                                  .c_str());
}

void WarningTally::Forget(std::string_view prefix) {
    TallyState &tally = Tally();
    std::lock_guard<std::mutex> lock(tally.mutex);
    std::erase_if(tally.places, [prefix](const auto &entry) { return entry.first.starts_with(prefix); });
    if (prefix.empty())
        tally.untold = 0;
}
