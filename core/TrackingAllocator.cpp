#include "core/TrackingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <thread>

#include "core/GameMemoryManager.h"
#include "Shared/WindowsCompat/CriticalSection.h"
#include "Shared/WindowsCompat/StdioFiles.h"
#include "Shared/WindowsCompat/WinStubs.h"

namespace {

constexpr size_t kGuardBytes = 16;
constexpr size_t kGuardWords = kGuardBytes / sizeof(uint32_t);
constexpr uint32_t kFrameBytes = 2 * kGuardBytes;
constexpr size_t kRecordsPerBlock = 256;
constexpr size_t kChainCount = 4096;

const char *const kTypeNames[] = {"Unknown", "new", "new[]", "malloc", "calloc", "realloc", "delete", "delete[]", "free"};

// All state is zero or constant-initialised, so the allocator is ready before any constructor runs.
//
// Allocation runs under the allocator's lock (TrackingLock); reallocation of an existing block and
// release run without it, so that the script language's frequent frees and resizes stay cheap, yet
// stay correct beside threads that allocate:
// - each address chain is claimed, for the few pointer moves of a look-up, link or unlink, by a flag
//   of its own (ChainClaim); a record sits in its chain only while its block is whole (guards
//   written, memory live), so that validation and the reports never read a block in change;
// - released records go onto a list of their own that releases push onto without a lock, and that
//   allocation, under its lock, takes whole when its free list runs dry;
// - the statistics and the allocation counter are atomic.
AllocationRecord *gChains[kChainCount];
std::atomic_flag gChainClaimed[kChainCount];
AllocationRecord *gFreeRecords;                       // under the allocator's lock
std::atomic<AllocationRecord *> gReleasedRecords;     // pushed by releases, taken whole by allocation
AllocationRecord **gRecordBlocks;
uint32_t gRecordBlockCount;
std::atomic<uint32_t> gAllocationCounter;
TrackingSwitches gSwitches;

struct SharedStatistics {
    std::atomic<uint32_t> totalReported, totalActual, peakReported, peakActual, accumulatedReported,
        accumulatedActual, accumulatedCount, totalCount, peakCount;
};
SharedStatistics gStats;

std::atomic<const char *> gOwnerFile{"??"};
std::atomic<uint32_t> gOwnerLine;
std::atomic<const char *> gOwnerFunction{"??"};

// Serialises allocation and the reports. Created on first use and kept to the end of the process,
// since script memory may be released during exit.
class TrackingLock {
public:
    TrackingLock() { Windows::EnterCriticalSection(Section()); }
    ~TrackingLock() { Windows::LeaveCriticalSection(Section()); }
    TrackingLock(const TrackingLock &) = delete;
    TrackingLock &operator=(const TrackingLock &) = delete;

private:
    static Windows::CRITICAL_SECTION *Section() {
        static Windows::CRITICAL_SECTION *section = [] {
            static Windows::CRITICAL_SECTION storage;
            Windows::InitializeCriticalSection(&storage);
            return &storage;
        }();
        return section;
    }
};

size_t ChainIndex(const void *reported) { return (reinterpret_cast<uintptr_t>(reported) >> 4) & 0xFFF; }

// Holds one address chain for a look-up, link or unlink. Waits are short: no holder does more than
// walk the chain or move a few pointers, except the reports, which run under the allocator's lock.
class ChainClaim {
public:
    explicit ChainClaim(size_t chain) : mFlag(gChainClaimed[chain]) {
        for (int spins = 0; mFlag.test_and_set(std::memory_order_acquire);)
            if (++spins > 64)
                std::this_thread::yield();
    }
    ~ChainClaim() { mFlag.clear(std::memory_order_release); }
    ChainClaim(const ChainClaim &) = delete;
    ChainClaim &operator=(const ChainClaim &) = delete;

private:
    std::atomic_flag &mFlag;
};

void RaiseStatisticPeak(std::atomic<uint32_t> &peak, uint32_t value) {
    uint32_t seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed))
        ;
}

// Adds a (possibly wrapped negative) change to a total; answers the new total.
uint32_t AddToStatistic(std::atomic<uint32_t> &total, uint32_t change) {
    return total.fetch_add(change, std::memory_order_relaxed) + change;
}

TrackingStatistics StatisticsNow() {
    const auto get = [](const std::atomic<uint32_t> &value) { return value.load(std::memory_order_relaxed); };
    return {get(gStats.totalReported),      get(gStats.totalActual),       get(gStats.peakReported),
            get(gStats.peakActual),         get(gStats.accumulatedReported), get(gStats.accumulatedActual),
            get(gStats.accumulatedCount),   get(gStats.totalCount),        get(gStats.peakCount)};
}

void ResetOwner() {
    gOwnerFile.store("??", std::memory_order_relaxed);
    gOwnerLine.store(0, std::memory_order_relaxed);
    gOwnerFunction.store("??", std::memory_order_relaxed);
}

void DebugOutput(const char *text) { Windows::OutputDebugString(text); }

// The text and its NUL only: a record taken from the free list is zero already, and on
// reallocation whatever follows the NUL is never read.
void CopyName(char (&to)[128], const char *from) {
    const size_t length = strnlen(from, sizeof(to) - 1);
    std::memcpy(to, from, length);
    to[length] = 0;
}

void SetOwner(AllocationRecord &record, const char *file, const char *function) {
    if (file) {
        const char *slash = std::strrchr(file, '\\');
        if (!slash)
            slash = std::strrchr(file, '/');
        CopyName(record.sourceFile, slash ? slash + 1 : file);
    } else {
        CopyName(record.sourceFile, "??");
    }
    CopyName(record.sourceFunction, function ? function : "??");
}

uint32_t FillPattern(uint32_t pattern) {
    if (!gSwitches.randomWipe)
        return pattern;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<uint32_t>(std::rand() & 0xFF);
    return value;
}

// Whole words in machine order, then the remaining bytes from the pattern's low byte up.
void Fill(uint8_t *at, size_t bytes, uint32_t pattern) {
    const size_t words = bytes / 4;
    for (size_t i = 0; i < words; ++i)
        std::memcpy(at + i * 4, &pattern, 4);
    for (size_t i = words * 4, shift = 0; i < bytes; ++i, shift += 8)
        at[i] = static_cast<uint8_t>(pattern >> shift);
}

void WriteGuards(const AllocationRecord &record) {
    auto *actual = static_cast<uint8_t *>(record.actualAddress);
    for (size_t i = 0; i < kGuardWords; ++i) {
        std::memcpy(actual + i * 4, &kTrackingPrefixGuard, 4);
        std::memcpy(actual + kGuardBytes + record.reportedSize + i * 4, &kTrackingSuffixGuard, 4);
    }
}

bool ValidateRecord(const AllocationRecord &record) {
    const auto *actual = static_cast<const uint8_t *>(record.actualAddress);
    for (size_t i = 0; i < kGuardWords; ++i) {
        uint32_t prefix, suffix;
        std::memcpy(&prefix, actual + i * 4, 4);
        std::memcpy(&suffix, actual + kGuardBytes + record.reportedSize + i * 4, 4);
        if (prefix != kTrackingPrefixGuard || suffix != kTrackingSuffixGuard)
            return false;
    }
    return true;
}

bool ValidateAllChains() {
    bool intact = true;
    uint32_t count = 0;
    for (size_t chain = 0; chain < kChainCount; ++chain) {
        ChainClaim claim(chain);
        for (AllocationRecord *record = gChains[chain]; record; record = record->next, ++count)
            intact = ValidateRecord(*record) && intact;
    }
    return intact && count == gStats.totalCount.load(std::memory_order_relaxed);
}

AllocationRecord *Find(const void *reported) {
    for (AllocationRecord *record = gChains[ChainIndex(reported)]; record; record = record->next)
        if (record->reportedAddress == reported)
            return record;
    return nullptr;
}

void Link(AllocationRecord *record) {
    AllocationRecord *&head = gChains[ChainIndex(record->reportedAddress)];
    record->previous = nullptr;
    record->next = head;
    if (head)
        head->previous = record;
    head = record;
}

void Unlink(AllocationRecord *record, const void *reported) {
    if (record->previous)
        record->previous->next = record->next;
    else
        gChains[ChainIndex(reported)] = record->next;
    if (record->next)
        record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

// A released record, zeroed, onto the released list; any thread may push.
void PutFreeRecord(AllocationRecord *record) {
    std::memset(record, 0, sizeof(*record));
    AllocationRecord *head = gReleasedRecords.load(std::memory_order_relaxed);
    do
        record->next = head;
    while (!gReleasedRecords.compare_exchange_weak(head, record, std::memory_order_release, std::memory_order_relaxed));
}

// Under the allocator's lock: a free record, zeroed; from the free list, else the released records
// taken whole, else a new record block.
bool AddRecordBlock();
AllocationRecord *PeekFreeRecord() {
    if (!gFreeRecords)
        gFreeRecords = gReleasedRecords.exchange(nullptr, std::memory_order_acquire);
    if (!gFreeRecords && !AddRecordBlock())
        return nullptr;
    return gFreeRecords;
}

bool AddRecordBlock() {
    auto **table = static_cast<AllocationRecord **>(
        GameMemoryManager::Realloc(gRecordBlocks, (gRecordBlockCount + 1) * sizeof(AllocationRecord *)));
    if (!table)
        return false;
    gRecordBlocks = table;
    auto *records = static_cast<AllocationRecord *>(GameMemoryManager::Alloc(kRecordsPerBlock * sizeof(AllocationRecord)));
    if (!records)
        return false;
    std::memset(records, 0, kRecordsPerBlock * sizeof(AllocationRecord));
    for (size_t i = 0; i + 1 < kRecordsPerBlock; ++i)
        records[i].next = &records[i + 1];
    records[kRecordsPerBlock - 1].next = gFreeRecords;
    gFreeRecords = records;
    gRecordBlocks[gRecordBlockCount++] = records;
    return true;
}

// The record's sizes are 32-bit: a request that cannot be framed and recorded is refused.
bool Fits(size_t size) { return size <= UINT32_MAX - kFrameBytes; }

// Points the record at a framed block of `size` reported bytes and stamps it with the request.
void Describe(AllocationRecord &record, void *actual, uint32_t size, uint32_t type, const char *file, uint32_t line,
              const char *function, uint32_t number) {
    record.actualSize = size + kFrameBytes;
    record.actualAddress = actual;
    record.reportedSize = size;
    record.reportedAddress = static_cast<uint8_t *>(actual) + kGuardBytes;
    record.allocationType = type;
    record.sourceLine = line;
    record.allocationNumber = number;
    SetOwner(record, file, function);
}

void *AllocateLocked(const char *file, uint32_t line, const char *function, uint32_t type, size_t size) {
    const uint32_t number = gAllocationCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    AllocationRecord *record = PeekFreeRecord();
    if (!record)
        return nullptr; // "Unable to allocate RAM for internal memory tracking data"
    if (!Fits(size))
        return nullptr; // "Request for allocation failed. Out of memory."
    void *actual = GameMemoryManager::Alloc(size + kFrameBytes);
    if (!actual)
        return nullptr; // "Request for allocation failed. Out of memory."; the record stays free
    gFreeRecords = record->next;
    // Free records are zero but for their link: the release or the new record block zeroed them.
    const auto n = static_cast<uint32_t>(size);
    Describe(*record, actual, n, type, file, line, function, number);

    RaiseStatisticPeak(gStats.peakReported, AddToStatistic(gStats.totalReported, n));
    RaiseStatisticPeak(gStats.peakActual, AddToStatistic(gStats.totalActual, n + kFrameBytes));
    RaiseStatisticPeak(gStats.peakCount, AddToStatistic(gStats.totalCount, 1));
    AddToStatistic(gStats.accumulatedReported, n);
    AddToStatistic(gStats.accumulatedActual, n + kFrameBytes);
    AddToStatistic(gStats.accumulatedCount, 1);

    auto *reported = static_cast<uint8_t *>(record->reportedAddress);
    if (gSwitches.wipeEverything)
        Fill(reported, n, FillPattern(kTrackingFreshPattern));
    WriteGuards(*record);
    if (type == kTrackedCalloc)
        std::memset(reported, 0, n);
    ChainClaim claim(ChainIndex(reported));
    Link(record);
    return reported;
}

struct Finish {
    // Every tracked operation ends by validating (when switched on) and forgetting the pending owner.
    ~Finish() {
        if (gSwitches.validateEverything)
            ValidateAllChains();
        ResetOwner();
    }
};

// "1,234,567"
void GroupDigits(char (&out)[32], uint32_t value) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%u", value);
    size_t o = 0;
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            out[o++] = ',';
        out[o++] = digits[i];
    }
    out[o] = 0;
}

void FormatSize(char (&out)[64], uint32_t bytes) {
    char grouped[32];
    GroupDigits(grouped, bytes);
    if (bytes > 1048576)
        std::snprintf(out, sizeof(out), "%10s (%7.2fM)", grouped, bytes / 1048576.0);
    else if (bytes < 1025)
        std::snprintf(out, sizeof(out), "%10s bytes     ", grouped);
    else
        std::snprintf(out, sizeof(out), "%10s (%7.2fK)", grouped, bytes / 1024.0);
}

uint32_t UnusedBytes(const AllocationRecord &record) {
    uint32_t unused = 0;
    const auto *reported = static_cast<const uint8_t *>(record.reportedAddress);
    for (uint32_t i = 0; i + 4 <= record.reportedSize; i += 4) {
        uint32_t word;
        std::memcpy(&word, reported + i, 4);
        if (word == kTrackingFreshPattern)
            unused += 4;
    }
    return unused;
}

void DumpLocked(FILE *report) {
    static const char kHeader[] =
        "Alloc.   Addr       Size       Addr       Size                        BreakOn BreakOn              \r\n";
    if (report)
        std::fputs(kHeader, report);
    DebugOutput(kHeader);
    for (size_t chain = 0; chain < kChainCount; ++chain) {
        ChainClaim claim(chain);
        for (const AllocationRecord *record = gChains[chain]; record; record = record->next) {
            char owner[300];
            std::snprintf(owner, sizeof(owner), "%s(%05u)::%s", record->sourceFile, record->sourceLine,
                          record->sourceFunction);
            const char *typeName = record->allocationType < 9 ? kTypeNames[record->allocationType] : "Unknown";
            char line[512];
            std::snprintf(line, sizeof(line), "%06u 0x%08lX 0x%08X 0x%08lX 0x%08X 0x%08X %-8s    %c       %c    %s\r\n",
                          record->allocationNumber, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record->reportedAddress)),
                          record->reportedSize, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record->actualAddress)),
                          record->actualSize, UnusedBytes(*record), typeName, record->breakOnRelease ? 'Y' : 'N',
                          record->breakOnReallocation ? 'Y' : 'N', owner);
            if (report)
                std::fputs(line, report);
            DebugOutput(line);
        }
    }
}

} // namespace

void *TrackedAllocate(const char *file, uint32_t line, const char *function, uint32_t type, size_t size) {
    TrackingLock hold;
    Finish finish;
    return AllocateLocked(file, line, function, type, size);
}

void *TrackedReallocate(const char *file, uint32_t line, const char *function, uint32_t type, size_t size,
                        void *block) {
    if (!block) {
        TrackingLock hold;
        Finish finish;
        return AllocateLocked(file, line, function, type, size);
    }
    Finish finish;
    const uint32_t number = gAllocationCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // The block's chain stays claimed until the record is whole again in it, or out of it when the
    // block moved.
    std::optional<ChainClaim> claim(std::in_place, ChainIndex(block));
    AllocationRecord *record = Find(block);
    if (!record)
        return nullptr; // "Request to reallocate RAM that was never allocated"
    if (!Fits(size))
        return nullptr; // "Request for reallocation failed. Out of memory."
    void *actual = record->actualAddress ? GameMemoryManager::Realloc(record->actualAddress, size + kFrameBytes)
                                         : GameMemoryManager::Alloc(size + kFrameBytes);
    if (!actual)
        return nullptr; // "Request for reallocation failed. Out of memory."

    const uint32_t oldSize = record->reportedSize;
    const uint32_t oldActualSize = record->actualSize;
    const auto n = static_cast<uint32_t>(size);
    Describe(*record, actual, n, type, file, line, function, number);
    const bool moved = record->reportedAddress != block;
    if (moved) {
        Unlink(record, block);
        claim.reset();
    }

    RaiseStatisticPeak(gStats.peakReported, AddToStatistic(gStats.totalReported, n - oldSize));
    RaiseStatisticPeak(gStats.peakActual, AddToStatistic(gStats.totalActual, n + kFrameBytes - oldActualSize));
    if (n > oldSize) {
        AddToStatistic(gStats.accumulatedReported, n - oldSize);
        AddToStatistic(gStats.accumulatedActual, n - oldSize);
        if (gSwitches.wipeEverything)
            Fill(static_cast<uint8_t *>(record->reportedAddress) + oldSize, n - oldSize,
                 FillPattern(kTrackingFreshPattern));
    }
    WriteGuards(*record);
    if (moved) {
        claim.emplace(ChainIndex(record->reportedAddress));
        Link(record);
    }
    return record->reportedAddress;
}

void TrackedDeallocate(const char *, uint32_t, const char *, uint32_t, void *block) {
    Finish finish;
    if (!block)
        return;
    AllocationRecord *record;
    {
        ChainClaim claim(ChainIndex(block));
        record = Find(block);
        if (!record)
            return; // "Request to deallocate RAM that was never allocated"
        Unlink(record, block);
    }
    if (gSwitches.wipeEverything)
        Fill(static_cast<uint8_t *>(record->reportedAddress), record->reportedSize,
             FillPattern(kTrackingReleasedPattern));
    WriteGuards(*record);
    GameMemoryManager::Free(record->actualAddress);
    AddToStatistic(gStats.totalReported, 0u - record->reportedSize);
    AddToStatistic(gStats.totalActual, 0u - record->actualSize);
    AddToStatistic(gStats.totalCount, 0u - 1u);
    PutFreeRecord(record);
}

void *TrackedNew(size_t size, const char *file, int line, bool array) {
    if (size == 0)
        size = 1;
    for (;;) {
        if (void *block = TrackedAllocate(file, static_cast<uint32_t>(line), "??",
                                          array ? kTrackedNewArray : kTrackedNew, size))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void *TrackedNew(size_t size, bool array) {
    const char *file, *function;
    uint32_t line;
    {
        TrackingLock hold;
        file = gOwnerFile.load(std::memory_order_relaxed);
        line = gOwnerLine.load(std::memory_order_relaxed);
        function = gOwnerFunction.load(std::memory_order_relaxed);
    }
    // Before the memory manager exists, an owner-less tracked new points at a missing owner.
    if (!TheGameMemoryManager().IsReady() && file[0] == '?')
        DebugOutput("Use StdNew!\n");
    if (size == 0)
        size = 1;
    for (;;) {
        if (void *block = TrackedAllocate(file, line, function, array ? kTrackedNewArray : kTrackedNew, size))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void TrackedDelete(void *block, bool array) {
    TrackingLock hold;
    if (block)
        TrackedDeallocate(gOwnerFile.load(std::memory_order_relaxed), gOwnerLine.load(std::memory_order_relaxed),
                          gOwnerFunction.load(std::memory_order_relaxed), array ? kTrackedDeleteArray : kTrackedDelete,
                          block);
    else
        ResetOwner();
}

void SetAllocationOwner(const char *file, uint32_t line, const char *function) {
    TrackingLock hold;
    gOwnerFile.store(file ? file : "??", std::memory_order_relaxed);
    gOwnerLine.store(line, std::memory_order_relaxed);
    gOwnerFunction.store(function ? function : "??", std::memory_order_relaxed);
}

bool WriteMemoryReport(const char *fileName, bool overwrite) {
    FILE *file = Windows::fopen(fileName, overwrite ? "w+b" : "ab");
    if (!file)
        return false;
    TrackingLock hold;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    static const char kRule[] =
        " ---------------------------------------------------------------------------------------------------------------------------------- \r\n";
    std::fputs(kRule, file);
    std::fprintf(file, "|                                          Memory report for: %02d/%02d/%04d %02d:%02d:%02d                                                  |\r\n",
                 local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    std::fputs(kRule, file);

    char a[64], b[64], c[64];
    char count[32];
    const uint32_t overhead = static_cast<uint32_t>(gRecordBlockCount * kRecordsPerBlock * sizeof(AllocationRecord) +
                                                    gRecordBlockCount * sizeof(AllocationRecord *));
    const TrackingStatistics stats = StatisticsNow();
    GroupDigits(count, stats.totalAllocationCount);
    FormatSize(a, stats.totalReportedMemory);
    FormatSize(b, stats.totalActualMemory);
    FormatSize(c, overhead);
    std::fprintf(file,
                 "\r\n                                                     T O T A L S\r\n"
                 "              Allocation unit count: %10s\r\n"
                 "            Reported to application: %s\r\n"
                 "         Actual total memory in use: %s\r\n"
                 "           Memory tracking overhead: %s\r\n",
                 count, a, b, c);

    GroupDigits(count, stats.peakAllocationCount);
    FormatSize(a, stats.peakReportedMemory);
    FormatSize(b, stats.peakActualMemory);
    std::fprintf(file,
                 "\r\n                                                      P E A K S\r\n"
                 "              Allocation unit count: %10s\r\n"
                 "            Reported to application: %s\r\n"
                 "                             Actual: %s\r\n",
                 count, a, b);

    GroupDigits(count, stats.accumulatedAllocationCount);
    FormatSize(a, stats.accumulatedReportedMemory);
    FormatSize(b, stats.accumulatedActualMemory);
    std::fprintf(file,
                 "\r\n                                                A C C U M U L A T E D\r\n"
                 "              Allocation unit count: %10s\r\n"
                 "            Reported to application: %s\r\n"
                 "                             Actual: %s\r\n",
                 count, a, b);

    uint32_t unused = 0;
    for (size_t chain = 0; chain < kChainCount; ++chain) {
        ChainClaim claim(chain);
        for (const AllocationRecord *record = gChains[chain]; record; record = record->next)
            unused += UnusedBytes(*record);
    }
    FormatSize(a, unused);
    std::fprintf(file,
                 "\r\n                                                      U N U S E D\r\n"
                 "    Memory allocated but not in use: %s\r\n\r\n",
                 a);
    DumpLocked(file);
    return std::fclose(file) == 0;
}

void DumpAllocations(FILE *report) {
    TrackingLock hold;
    DumpLocked(report);
}

TrackingStatistics GetTrackingStatistics() {
    return StatisticsNow();
}

bool ValidateAllAllocations() {
    TrackingLock hold;
    return ValidateAllChains();
}

TrackingSwitches &TheTrackingSwitches() { return gSwitches; }
