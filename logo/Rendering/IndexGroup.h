#pragma once
// One drawable part of a static mesh: a primitive type and either an index buffer (2 or 4 bytes
// per index) or a vertex range [first, end). Indexes can be had widened to 32 bits.
#include <cstdint>

class IndexGroup {
public:
    IndexGroup() = default;
    ~IndexGroup();
    IndexGroup(const IndexGroup &) = delete;
    IndexGroup &operator=(const IndexGroup &) = delete;

    // Resizes the buffer to n indexes of bpi bytes, keeping the old bytes; null when it cannot be
    // allocated (the group then has no buffer).
    void *Resize(uint32_t n, uint32_t bpi);
    // The number of indexes, or of vertices of the range.
    uint32_t GetCount() const;
    // The indexes as 32-bit values: the buffer itself, or the scratch filled from the 16-bit buffer
    // or the range; null when the scratch cannot be allocated.
    const uint32_t *GetIndexes32();
    // Makes the group the range [first, end); a buffer still present is freed.
    void SetRange(uint32_t first, uint32_t end);

    uint32_t mPrimitiveType = 0;
    void *mIndexes = nullptr;
    uint32_t mCount = 0; // the first vertex of a range
    uint32_t mBPI = 0;   // the vertex after a range

private:
    uint32_t *mScratch = nullptr;
    uint64_t mScratchBytes = 0;
};
