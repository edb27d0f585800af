/*
 * Exercises the tracking allocator: guard words around blocks, fill patterns, running totals,
 * refusal of unknown pointers, concurrent use and the written report. The statistics cover the
 * whole process, so the tests mostly take a snapshot first and check differences against it.
 * Blocks have 16 guard bytes on either side, which is why actual memory exceeds reported memory by
 * 32 bytes per block. Tests release what they allocate, since a leftover block would shift the
 * absolute figure expected in the report.
 */
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/TrackingAllocator.h"

namespace {

// Copies the four bytes instead of dereferencing a uint32_t pointer, because the address may be
// unaligned: the suffix of a 3-byte block starts at offset 3.
uint32_t WordAt(const void *at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// Expects four guard words directly before the block and four directly after its last byte, with
// no padding between. The size must therefore be exactly the one last requested; for 3 bytes the
// suffix words lie at offsets 3, 7, 11 and 15.
void ExpectGuards(const void *block, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(block);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(WordAt(bytes - 4 * i), kTrackingPrefixGuard) << "prefix word " << i;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(WordAt(bytes + size + 4 * i), kTrackingSuffixGuard) << "suffix word " << i;
}

void *Realloc(void *block, size_t size) { return TrackedReallocate("LUA", 0, "", kTrackedRealloc, size, block); }
void Release(void *block) { TrackedDeallocate("LUA", 0, "", kTrackedFree, block); }

TEST(TrackingAllocator, FramesAThreeByteBlockWithGuardsAndTheFreshPattern) {
    const TrackingStatistics before = GetTrackingStatistics();
    auto *block = static_cast<uint8_t *>(Realloc(nullptr, 3));
    ASSERT_NE(block, nullptr);
    // The fill pattern starts at the block's first byte and is cut off at its end, so three bytes
    // receive only part of the four-byte word.
    EXPECT_EQ(block[0], 0xCE);
    EXPECT_EQ(block[1], 0xFA);
    EXPECT_EQ(block[2], 0xED);
    ExpectGuards(block, 3);

    const TrackingStatistics after = GetTrackingStatistics();
    EXPECT_EQ(after.totalReportedMemory - before.totalReportedMemory, 3u);
    // 16 prefix bytes, 3 requested bytes and 16 suffix bytes make 35.
    EXPECT_EQ(after.totalActualMemory - before.totalActualMemory, 35u);
    EXPECT_EQ(after.totalAllocationCount - before.totalAllocationCount, 1u);
    EXPECT_EQ(after.accumulatedAllocationCount - before.accumulatedAllocationCount, 1u);
    // Only a lower bound is possible, because an earlier test may have set a higher peak.
    EXPECT_GE(after.peakActualMemory, after.totalActualMemory);

    Release(block);
    const TrackingStatistics released = GetTrackingStatistics();
    EXPECT_EQ(released.totalReportedMemory, before.totalReportedMemory);
    EXPECT_EQ(released.totalActualMemory, before.totalActualMemory);
    EXPECT_EQ(released.totalAllocationCount, before.totalAllocationCount);
}

TEST(TrackingAllocator, GrowingKeepsOldBytesAndFillsOnlyTheNewTail) {
    auto *block = static_cast<uint8_t *>(Realloc(nullptr, 4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abcd", 4);
    // Taken after the first allocation, so its 4 bytes do not count towards the difference checked
    // below.
    const uint32_t accumulated = GetTrackingStatistics().accumulatedReportedMemory;
    block = static_cast<uint8_t *>(Realloc(block, 4096 + 6));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
    // The new tail is 4102 - 4 = 4098 bytes, or 1024 whole patterns and 2 bytes over. The check
    // here covers the first pattern, and the next two cover the cut one at offsets 4100 and 4101.
    EXPECT_EQ(WordAt(block + 4), kTrackingFreshPattern);
    EXPECT_EQ(block[4096 + 4], 0xCE);
    EXPECT_EQ(block[4096 + 5], 0xFA);
    ExpectGuards(block, 4096 + 6);
    // Growing adds only the increase, 4098 bytes, to the accumulated figure, not the full new size
    // of 4102.
    EXPECT_EQ(GetTrackingStatistics().accumulatedReportedMemory - accumulated, 4096u + 2);

    // Shrinking has to write a new suffix directly after byte 2, where the old contents were.
    block = static_cast<uint8_t *>(Realloc(block, 2));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "ab", 2), 0);
    ExpectGuards(block, 2);
    EXPECT_TRUE(ValidateAllAllocations());
    Release(block);
}

TEST(TrackingAllocator, RefusesBlocksItNeverHandedOut) {
    Release(nullptr);
    void *block = Realloc(nullptr, 16);
    ASSERT_NE(block, nullptr);
    const TrackingStatistics before = GetTrackingStatistics();
    char foreign[64];
    // The pointer lies 16 bytes into the array, so the space where a real block would have its
    // prefix guards is still inside it.
    EXPECT_EQ(Realloc(foreign + 16, 8), nullptr);
    Release(foreign + 16);
    // An address inside a live block is refused too; only the exact address that was handed out
    // identifies a block.
    EXPECT_EQ(Realloc(static_cast<char *>(block) + 1, 8), nullptr);
    const TrackingStatistics after = GetTrackingStatistics();
    EXPECT_EQ(after.totalActualMemory, before.totalActualMemory);
    EXPECT_EQ(after.totalAllocationCount, before.totalAllocationCount);
    // A size the 32-bit record cannot hold is refused rather than wrapped.
    EXPECT_EQ(Realloc(block, size_t(UINT32_MAX)), nullptr);
    // This is the smallest size that fails once the guards are added: 4294967264 + 32 is 2^32, one
    // more than 32 bits can hold, and would wrap to 0.
    EXPECT_EQ(TrackedAllocate("x", 1, "f", kTrackedMalloc, size_t(UINT32_MAX) - 31), nullptr);
    EXPECT_EQ(GetTrackingStatistics().totalAllocationCount, before.totalAllocationCount);
    // The refused reallocation left the old block alive, so it still has to be released here.
    Release(block);
}

TEST(TrackingAllocator, TotalsMatchTheLiveBlocksAcrossManyRecordBlocks) {
    const TrackingStatistics before = GetTrackingStatistics();
    std::vector<void *> blocks;
    uint32_t reported = 0;
    for (size_t i = 0; i < 600; ++i) {
        // Sizes run from 0 to 36. A zero-byte request must also return a real pointer, and it
        // counts as an allocation with its own guards.
        const size_t size = i % 37;
        blocks.push_back(TrackedAllocate("file.cpp", 7, "Fn", kTrackedCalloc, size));
        ASSERT_NE(blocks.back(), nullptr);
        // The calloc kind must deliver zeroed bytes instead of the fresh pattern.
        for (size_t b = 0; b < size; ++b)
            ASSERT_EQ(static_cast<uint8_t *>(blocks.back())[b], 0);
        reported += static_cast<uint32_t>(size);
    }
    // Releasing every other block leaves gaps among the records, so the totals and the walk are
    // checked with live and released entries mixed.
    for (size_t i = 0; i < blocks.size(); i += 2) {
        reported -= static_cast<uint32_t>(i % 37);
        Release(blocks[i]);
    }
    const TrackingStatistics after = GetTrackingStatistics();
    EXPECT_EQ(after.totalAllocationCount - before.totalAllocationCount, 300u);
    EXPECT_EQ(after.totalReportedMemory - before.totalReportedMemory, reported);
    // The 300 remaining blocks carry 300 * 32 = 9600 guard bytes on top of the reported ones.
    EXPECT_EQ(after.totalActualMemory - before.totalActualMemory, reported + 300u * 32);
    // The peak was reached while all 600 blocks were live, and releasing half of them must not
    // lower it.
    EXPECT_GE(after.peakAllocationCount, before.totalAllocationCount + 600);
    EXPECT_TRUE(ValidateAllAllocations());
    for (size_t i = 1; i < blocks.size(); i += 2)
        Release(blocks[i]);
    EXPECT_EQ(GetTrackingStatistics().totalAllocationCount, before.totalAllocationCount);
}

// Reallocation and release take no allocator lock: threads that allocate, grow, shrink and release
// their own blocks side by side, while another validates and reads the totals, keep every block's
// bytes and guards, and leave the totals where they found them.
TEST(TrackingAllocator, ThreadsAllocatingResizingAndReleasingTogetherKeepEveryBlockWhole) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    constexpr size_t kLive = 48;
    const TrackingStatistics before = GetTrackingStatistics();
    std::atomic<bool> done{false};
    // Workers only count damage here; the assertion follows on the main thread after they have
    // been joined.
    std::atomic<int> damaged{0};
    const auto work = [&damaged](int thread) {
        struct Live {
            uint8_t *block = nullptr;
            size_t size = 0;
        };
        std::vector<Live> live(kLive);
        uint32_t seed = 977u * static_cast<uint32_t>(thread + 1);
        // A linear congruential generator that relies on unsigned wraparound. The seed depends
        // only on the thread number, so each thread repeats the same sequence of choices on every
        // run.
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        // Each thread writes its own value, 0x40 to 0x43, so a block that two threads received at
        // once shows a foreign byte.
        const auto stamp = static_cast<uint8_t>(0x40 + thread);
        const auto intact = [stamp](const Live &item) {
            for (size_t b = 0; b < std::min<size_t>(item.size, 8); ++b)
                if (item.block[b] != stamp)
                    return false;
            return true;
        };
        for (int round = 0; round < kRounds; ++round) {
            Live &item = live[next() % kLive];
            // The shift drops the low bits, which repeat after short periods in such a generator.
            // The result is 1 to 700, never 0.
            const size_t size = 1 + (next() >> 8) % 700;
            if (!item.block) {
                item.block = static_cast<uint8_t *>(next() & 1 ? Realloc(nullptr, size)
                                                               : TrackedAllocate("t.cpp", 1, "T", kTrackedMalloc, size));
                item.size = size;
                if (item.block)
                    std::memset(item.block, stamp, std::min<size_t>(size, 8));
            } else if (next() & 1) {
                if (!intact(item))
                    ++damaged;
                auto *moved = static_cast<uint8_t *>(Realloc(item.block, size));
                // A failed reallocation keeps the old block, so the slot retains its pointer and
                // size, and the block is still released later.
                if (!moved) {
                    ++damaged;
                    continue;
                }
                item.block = moved;
                // Must be computed before item.size changes. Growing from 3 to 700 bytes keeps 3
                // stamped bytes and stamps bytes 3 to 7; otherwise the next check would take the
                // allocator's fill for damage.
                const size_t kept = std::min<size_t>(std::min(item.size, size), 8);
                item.size = size;
                for (size_t b = kept; b < std::min<size_t>(size, 8); ++b)
                    item.block[b] = stamp;
            } else {
                if (!intact(item))
                    ++damaged;
                Release(item.block);
                // Empties the slot, so that neither a later round nor the final loop releases the
                // block a second time.
                item = Live{};
            }
        }
        for (Live &item : live)
            Release(item.block);
    };
    std::thread watcher([&done] {
        while (!done.load()) {
            ValidateAllAllocations(); // counts may be between operations: only the walk is exercised
            GetTrackingStatistics();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    // The workers are joined before the flag is set, so the watcher keeps walking the records for
    // as long as they run.
    for (std::thread &thread : threads)
        thread.join();
    done = true;
    watcher.join();

    EXPECT_EQ(damaged.load(), 0);
    // No other thread is running now, so the verdict ignored inside the watcher can be relied on
    // here.
    EXPECT_TRUE(ValidateAllAllocations());
    const TrackingStatistics after = GetTrackingStatistics();
    EXPECT_EQ(after.totalAllocationCount, before.totalAllocationCount);
    EXPECT_EQ(after.totalReportedMemory, before.totalReportedMemory);
    EXPECT_EQ(after.totalActualMemory, before.totalActualMemory);
    EXPECT_GT(after.accumulatedAllocationCount, before.accumulatedAllocationCount);
}

TEST(TrackingAllocator, NoticesAnOverwrittenGuard) {
    auto *block = static_cast<uint8_t *>(Realloc(nullptr, 8));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(ValidateAllAllocations());
    // Offset 8 is the first suffix byte of an 8-byte block. Flipping its bits guarantees a
    // mismatch, and flipping them again restores the guard before the release.
    block[8] ^= 0xFF;
    EXPECT_FALSE(ValidateAllAllocations());
    block[8] ^= 0xFF;
    Release(block);
}

TEST(TrackingAllocator, ReportsAndDumpsItsRecords) {
    // Has to come before TrackedNew, which takes no location itself; the report then shows this
    // one without its folder and with the line padded to five digits.
    SetAllocationOwner("C:\\src\\engine\\Thing.cpp", 42, "Make");
    void *owned = TrackedNew(20, false);
    // 2000 bytes appear as 0x7D0 reported and, with the 32 guard bytes, as 0x7F0 actual.
    void *lua = Realloc(nullptr, 2000);
    const std::string path = ::testing::TempDir() + "tracking-report.txt";
    ASSERT_TRUE(WriteMemoryReport(path.c_str(), true));
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    for (const char *part : {"Memory report for: ", "T O T A L S", "P E A K S", "A C C U M U L A T E D", "U N U S E D",
                             "Allocation unit count: ", "Reported to application: ", "Actual total memory in use: ",
                             "Memory tracking overhead: ", "Memory allocated but not in use: ",
                             "Alloc.   Addr       Size       Addr       Size", "Thing.cpp(00042)::Make",
                             "LUA(00000)::", " new         N       N    ", "0x00000014 ", "0x000007D0 0x", "0x000007F0"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    // 20 + 2000 = 2020 bytes, and 2020 / 1024 is 1.97.
    EXPECT_NE(text.find("     2,020 (   1.97K)"), std::string::npos);
    TrackedDelete(owned, false);
    Release(lua);
}

} // namespace
