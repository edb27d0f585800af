#pragma once
// The logo library's containers: an ordered map, and an array whose element i is the entry under
// the boxed index i. Indexes are never renumbered.
#include "logo/Core/BaseObject.h"

#include <cstdint>
#include <functional>
#include <map>

namespace Tovik {

template <class K, class V> class TypedMap {
public:
    // Keys may be looked up by any type they compare with (names by their C text).
    using Entries = std::map<K, V, std::less<>>;

    uint32_t Size() const { return static_cast<uint32_t>(mEntries.size()); }
    bool Contains(const K &key) const { return mEntries.count(key) != 0; }
    // The value under the key, a default value inserted when absent.
    V &operator[](const K &key) { return mEntries[key]; }
    // The value under the key, or null; inserts nothing.
    template <class T> const V *Find(const T &key) const {
        auto found = mEntries.find(key);
        return found == mEntries.end() ? nullptr : &found->second;
    }
    template <class T> V *Find(const T &key) {
        auto found = mEntries.find(key);
        return found == mEntries.end() ? nullptr : &found->second;
    }
    typename Entries::iterator begin() { return mEntries.begin(); }
    typename Entries::iterator end() { return mEntries.end(); }
    typename Entries::const_iterator begin() const { return mEntries.begin(); }
    typename Entries::const_iterator end() const { return mEntries.end(); }

protected:
    Entries mEntries;
};

template <class V> class TypedArray : public TypedMap<Int_, V> {
public:
    uint32_t Count() const { return this->Size(); }
    V &operator[](int32_t index) { return TypedMap<Int_, V>::operator[](Int_(index)); }
    // Stores under the index Count().
    V &Append(const V &value) {
        V &slot = (*this)[static_cast<int32_t>(Count())];
        slot = value;
        return slot;
    }
};

} // namespace Tovik
