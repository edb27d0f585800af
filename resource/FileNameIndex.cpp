/*
 * Keeps a chain of holders for each distinct name, all chains sharing one vector and linked by
 * slot number. Add appends at a chain's tail, so a chain is sorted only while callers add in
 * ascending order, and Find counts on that to stop early. Clear empties both containers together,
 * since chains store indexes into the vector.
 */
#include "resource/FileNameIndex.h"

namespace {

inline unsigned char AsciiLowerByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

} // namespace

// Must fold exactly as FoldedEqual does: two names that compare equal have to hash alike, or the
// lookup misses.
size_t FileNameIndex::FoldedHash::operator()(std::string_view text) const {
    // FNV-1a over the folded bytes.
    uint64_t hash = 1469598103934665603ull;
    for (char c : text) {
        hash ^= AsciiLowerByte(c);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

bool FileNameIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLowerByte(a[i]) != AsciiLowerByte(b[i]))
            return false;
    return true;
}

void FileNameIndex::Clear() {
    mNames.clear();
    mHolders.clear();
}

void FileNameIndex::Add(std::string_view fileName, FileSys_Directory *holder, uint32_t order) {
    const int32_t slot = static_cast<int32_t>(mHolders.size());
    auto found = mNames.find(fileName);
    if (found == mNames.end()) {
        mNames.emplace(std::string(fileName), Chain{slot, slot});
    } else {
        // This reference points into the vector, so it must be finished with before the push_back
        // below can reallocate.
        Holder &last = mHolders[static_cast<size_t>(found->second.last)];
        if (last.directory == holder) // names differing only in case, in one folder
            return;
        last.next = slot;
        found->second.last = slot;
    }
    mHolders.push_back({holder, order, -1});
}

FileSys_Directory *FileNameIndex::Find(std::string_view fileName, uint32_t begin, uint32_t end) const {
    const auto found = mNames.find(fileName);
    if (found == mNames.end())
        return nullptr;
    for (int32_t slot = found->second.first; slot >= 0;) {
        const Holder &holder = mHolders[static_cast<size_t>(slot)];
        // With holders numbered 2 and 7, the range [3, 7) skips 2 and gives up at 7, while [3, 9)
        // returns 7.
        if (holder.order >= end)
            return nullptr;
        if (holder.order >= begin)
            return holder.directory;
        slot = holder.next;
    }
    return nullptr;
}
