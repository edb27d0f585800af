/*
 * Covers a growable array, from its empty start through growth, copying and swapping, and a
 * fixed-size inline array. The tests read size, capacity and storage directly to tell the two
 * counts apart.
 */
#include "core/DArray.h"

#include <gtest/gtest.h>

#include "core/SArray.h"

TEST(DArray, StartsEmptyAndDoublesFrom8) {
    DArray<int32_t> a;
    EXPECT_EQ(a.mCapacity, 0);
    EXPECT_EQ(a.mpStorage, nullptr);
    for (int32_t i = 0; i < 9; ++i) {
        // Append returns a reference to the new last element, and the assignment fills it.
        a.Append() = i;
        if (i < 8) {
            EXPECT_EQ(a.mCapacity, 8);
        }
    }
    EXPECT_EQ(a.mCapacity, 16);
    EXPECT_EQ(a.mSize, 9);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(a.mpStorage[i], i);
}

TEST(DArray, CopiesKeepCapacityAndOwnTheirStorage) {
    DArray<int32_t> a;
    for (int32_t i = 0; i < 3; ++i)
        a.Append() = i * 10;
    DArray<int32_t> b(a);
    // The copy takes over the capacity of 8, not just room for its 3 elements.
    EXPECT_EQ(b.mCapacity, 8);
    EXPECT_EQ(b.mSize, 3);
    EXPECT_NE(b.mpStorage, a.mpStorage);
    b.mpStorage[0] = 99;
    EXPECT_EQ(a.mpStorage[0], 0);
    DArray<int32_t> c;
    c = a;
    DArray<int32_t> &same = c;
    // Assigns the array to itself through a reference; its elements must survive.
    c = same;
    EXPECT_EQ(c.mSize, 3);
    EXPECT_EQ(c.mpStorage[2], 20);
    EXPECT_NE(c.mpStorage, a.mpStorage);
}

TEST(DArray, Swap) {
    DArray<int32_t> a;
    a.Append() = 1;
    a.Append() = 2;
    EXPECT_TRUE(a.Swap(0, 0));
    EXPECT_EQ(a.mpStorage[0], 1);
    EXPECT_TRUE(a.Swap(0, 1));
    EXPECT_EQ(a.mpStorage[0], 2);
    EXPECT_EQ(a.mpStorage[1], 1);
    // Valid positions end at mSize - 1. A refused swap returns false and changes nothing.
    EXPECT_FALSE(a.Swap(0, a.mSize));
    EXPECT_FALSE(a.Swap(-1, 0));
    EXPECT_EQ(a.mpStorage[0], 2);
}

TEST(SArray, HoldsExactlyNInline) {
    SArray<int32_t, 3> s{{1, 2, 3}};
    static_assert(sizeof(s) == 3 * sizeof(int32_t));
    SArray<int32_t, 3> copy = s;
    copy[1] = 7;
    EXPECT_EQ(s[1], 2);
    EXPECT_EQ(copy[1], 7);
}
