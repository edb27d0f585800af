#pragma once
// A table of registered window classes in registration order; a class's atom is its 1-based position.
// Each entry keeps its own copy of the class name, and its record points at that copy.
#include "Shared/WindowsCompat/WinTypes.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace Tovik {

template <typename Record, typename Char> class WindowClassTable {
public:
    // Appends the record and returns its atom; 0 when the table is full.
    Windows::ATOM Add(const Record &record) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mEntries.size() >= 0xFFFF)
            return 0;
        Entry &entry = mEntries.emplace_back(Entry{record, {}});
        if (IsName(record.lpszClassName)) {
            entry.name = record.lpszClassName;
            entry.record.lpszClassName = entry.name.c_str();
        }
        return static_cast<Windows::ATOM>(mEntries.size());
    }

    // A value up to 0xFFFF is an atom; anything else a name, the first registration of it wins.
    bool Find(const Char *classNameOrAtom, Record &out) const {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!IsName(classNameOrAtom)) {
            const uintptr_t atom = reinterpret_cast<uintptr_t>(classNameOrAtom);
            if (atom == 0 || atom > mEntries.size())
                return false;
            out = mEntries[atom - 1].record;
            return true;
        }
        for (const Entry &entry : mEntries) {
            if (IsName(entry.record.lpszClassName) && entry.name == classNameOrAtom) {
                out = entry.record;
                return true;
            }
        }
        return false;
    }

    size_t Count() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries.size();
    }

private:
    struct Entry {
        Record record;
        std::basic_string<Char> name;
    };

    static bool IsName(const Char *value) { return reinterpret_cast<uintptr_t>(value) > 0xFFFF; }

    mutable std::mutex mMutex;
    // A deque keeps every entry (and so its name) in place as the table grows.
    std::deque<Entry> mEntries;
};

} // namespace Tovik
