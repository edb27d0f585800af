#include "platform/Cocoa/WarningTally.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Cocoa/SystemLog.h"

namespace {

// A place's value table holds twice the values it counts, so that a probe ends soon at a free slot.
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
    // The values' hashes; 0 marks a free slot.
    uint64_t valueHashes[kValueSlots] = {};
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
    if (place.moreValues)
        return;
    for (uint32_t slot = static_cast<uint32_t>(hash ^ (hash >> 32)) & (kValueSlots - 1);;
         slot = (slot + 1) & (kValueSlots - 1)) {
        uint64_t &held = place.valueHashes[slot];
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
    std::lock_guard<std::mutex> lock(tally.mutex);
    auto it = tally.places.find(place);
    if (it != tally.places.end()) {
        ++it->second.times;
        CountValue(it->second, hash);
        return false;
    }
    TalliedPlace &first = tally.places.emplace(std::string(place), TalliedPlace()).first->second;
    first.times = 1;
    first.order = tally.nextOrder++;
    CountValue(first, hash);
    return true;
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
    {
        TallyState &tally = Tally();
        std::lock_guard<std::mutex> lock(tally.mutex);
        places.swap(tally.places);
        tally.nextOrder = 0;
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
}

void WarningTally::Forget(std::string_view prefix) {
    TallyState &tally = Tally();
    std::lock_guard<std::mutex> lock(tally.mutex);
    std::erase_if(tally.places, [prefix](const auto &entry) { return entry.first.starts_with(prefix); });
}
