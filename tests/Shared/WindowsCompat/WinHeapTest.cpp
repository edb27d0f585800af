#include "Shared/WindowsCompat/WinHeap.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Windows;

TEST(WinHeap, ZeroFillCoversNewBlocksAndTheGrownPartOfOldOnes) {
    EXPECT_EQ(HeapCreate(0, 0, 0), nullptr);
    EXPECT_EQ(GetProcessHeap(), nullptr);
    auto *block = static_cast<unsigned char *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0) << i;
    std::memset(block, 0xAB, 64);
    block = static_cast<unsigned char *>(HeapReAlloc(nullptr, HEAP_ZERO_MEMORY, block, 128));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0xAB) << i;
    for (int i = 64; i < 128; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(HeapFree(nullptr, 0, block), TRUE);
}
