/*
 * Checks the memory manager that serves the program's allocations: direct calls, the global new
 * and delete operators, the standard-library allocator and the written usage report. Failure has
 * two forms, and the tests keep them apart: direct calls and nothrow new return null, while
 * ordinary new and the allocator end the program with a message. An impossible size provokes both.
 */
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GameMemoryManager.h"
#include "core/StdAllocator.h"
#include "core/TrackingAllocator.h"

// g++ names AddressSanitizer with a macro, clang as a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GAME_MEMORY_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(GAME_MEMORY_TEST_ASAN)
// A failed allocation must reach the engine as null rather than as the sanitizer's own report.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Past PTRDIFF_MAX: larger than any object can be, on 32-bit and 64-bit hosts alike.
volatile size_t gHugeSize = std::numeric_limits<size_t>::max() / 2 + 1;

std::string ReadFile(const std::string &path) {
    std::string text;
    // A file that cannot be opened yields empty text, which then fails the comparison in the
    // caller.
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[512];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    return text;
}

TEST(GameMemoryManager, IsReadyOnTheProcessHeap) {
    EXPECT_TRUE(TheGameMemoryManager().IsReady());
    EXPECT_EQ(GameMemoryManager::HeapFlags(), 0u);
}

TEST(GameMemoryManager, AllocatesReallocatesAndReportsFailureAsNull) {
    auto *block = static_cast<char *>(GameMemoryManager::Alloc(4));
    ASSERT_NE(block, nullptr);
    // Four bytes include the terminating zero, so the string comparison after the move to a larger
    // block also proves that the end was carried over.
    std::memcpy(block, "abc", 4);
    block = static_cast<char *>(GameMemoryManager::Realloc(block, 4096));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    GameMemoryManager::Free(block);
    GameMemoryManager::Free(nullptr);
    EXPECT_EQ(GameMemoryManager::Alloc(gHugeSize), nullptr);
    EXPECT_EQ(::operator new(gHugeSize, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](gHugeSize, std::nothrow), nullptr);
}

TEST(GameMemoryManager, GlobalOperatorsServeZeroBytesAndNullDeletes) {
    void *empty = ::operator new(0);
    EXPECT_NE(empty, nullptr);
    ::operator delete(empty);
    ::operator delete(nullptr);
    ::operator delete[](nullptr);
    // An alignment of 64 exceeds what plain new usually promises, so this array goes through the
    // aligned forms of new and delete.
    struct alignas(64) Wide {
        char bytes[64];
    };
    auto *wide = new Wide[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete[] wide;
}

TEST(GameMemoryManagerDeathTest, ThrowingNewEndsTheProgramWithAReportInsteadOfNull) {
    EXPECT_DEATH(::operator delete[](::operator new[](gHugeSize)), "Out of memory");
    EXPECT_DEATH(::operator delete(::operator new(gHugeSize)), "Out of memory");
    // For a 4-byte int this count times the element size wraps to 0, so the allocator must notice
    // the overflow instead of asking for zero bytes.
    EXPECT_DEATH({ StdAllocator<int>().allocate(gHugeSize); }, "Out of memory");
}

TEST(StdAllocator, AllocatesThroughTheManagerAndCompareEqual) {
    std::vector<int, StdAllocator<int>> values;
    for (int i = 0; i < 1000; ++i)
        values.push_back(i);
    EXPECT_EQ(values[999], 999);
    EXPECT_TRUE(StdAllocator<int>() == StdAllocator<char>());
}

TEST(GameMemoryManager, WritesItsReportWithTheTrackedTotal) {
    // The block stays allocated until the report is written and compared, so the tracked total
    // cannot be zero.
    void *block = TrackedAllocate("LUA", 0, "", kTrackedRealloc, 3);
    ASSERT_NE(block, nullptr);
    const std::string path = ::testing::TempDir() + "memreport.txt";
    ASSERT_TRUE(GameMemoryManager::WriteReport(path.c_str()));
    char expected[160];
    std::snprintf(expected, sizeof(expected),
                  "Game Memory Manager reports %i bytes allocated.\nWindows reports 0 bytes process working size.\n\n",
                  static_cast<int>(GetTrackingStatistics().totalActualMemory));
    EXPECT_EQ(ReadFile(path), expected);
    // The total exceeds the 3 bytes requested, since it counts actual memory and not just the
    // requested size.
    EXPECT_GE(GetTrackingStatistics().totalActualMemory, 35u);
    TrackedDeallocate("LUA", 0, "", kTrackedFree, block);
    // A path that cannot be opened and a null path both end in false.
    EXPECT_FALSE(GameMemoryManager::WriteReport("/nonexistent-folder/x/report.txt"));
    EXPECT_FALSE(GameMemoryManager::WriteReport(nullptr));
}

} // namespace
