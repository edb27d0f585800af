/*
 * Stores a group in one of two forms that share their fields. With a buffer, mCount is the number
 * of indexes and mBPI their width in bytes; without one, mCount is the first vertex and mBPI the
 * end of the range. Whether mIndexes is null decides which reading holds, so test it before using
 * the other two.
 */
#include "logo/Rendering/IndexGroup.h"

#include "logo/Core/Assertion.h"

#include <cstdlib>
#include <cstring>

IndexGroup::~IndexGroup() {
    std::free(mIndexes);
    std::free(mScratch);
}

void *IndexGroup::Resize(uint32_t n, uint32_t bpi) {
    if (mBPI != 0 && mBPI != bpi)
        ReportAssertion("mBPI == 0 || mBPI == inBPI", "StaticMesh", 298);
    const uint64_t bytes = static_cast<uint64_t>(n) * bpi;
    void *grown = bytes == 0 || bytes > SIZE_MAX ? nullptr : std::realloc(mIndexes, static_cast<size_t>(bytes));
    // A size of zero ends here like a failed allocation: the old buffer goes and the group becomes
    // the empty range [0, 0).
    if (!grown) {
        std::free(mIndexes);
        mIndexes = nullptr;
        mCount = 0;
        mBPI = 0;
        return nullptr;
    }
    mIndexes = grown;
    mBPI = bpi;
    mCount = n;
    return mIndexes;
}

uint32_t IndexGroup::GetCount() const {
    if (mIndexes)
        return mCount;
    // The range [4, 10) gives 6; a reversed one gives 0 instead of wrapping around.
    return mBPI > mCount ? mBPI - mCount : 0;
}

const uint32_t *IndexGroup::GetIndexes32() {
    if (mIndexes && mBPI == 4)
        return static_cast<const uint32_t *>(mIndexes);
    const uint32_t count = GetCount();
    const uint64_t bytes = static_cast<uint64_t>(count) * 4;
    if (bytes > mScratchBytes) {
        uint32_t *grown = static_cast<uint32_t *>(std::realloc(mScratch, static_cast<size_t>(bytes)));
        if (!grown)
            return nullptr;
        mScratch = grown;
        mScratchBytes = bytes;
    }
    if (mIndexes) {
        const uint16_t *narrow = static_cast<const uint16_t *>(mIndexes);
        for (uint32_t i = 0; i < count; ++i)
            mScratch[i] = narrow[i];
    } else {
        // The range [4, 7) is written out as 4, 5, 6.
        for (uint32_t i = 0; i < count; ++i)
            mScratch[i] = mCount + i;
    }
    return mScratch;
}

void IndexGroup::SetRange(uint32_t first, uint32_t end) {
    if (mIndexes != nullptr) {
        ReportAssertion("mIndexes == NULL", "StaticMesh", 309);
        std::free(mIndexes);
        mIndexes = nullptr;
    }
    mCount = first;
    mBPI = end;
}
