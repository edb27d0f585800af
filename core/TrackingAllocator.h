#pragma once
// Allocator that records every block it hands out (owner, type, size, serial number), frames
// each block with guard words and fills it with recognisable patterns. It serves the script
// language; nothing else in the engine allocates through it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum TrackedAllocationType : uint32_t {
    kTrackedUnknown = 0,
    kTrackedNew = 1,
    kTrackedNewArray = 2,
    kTrackedMalloc = 3,
    kTrackedCalloc = 4,
    kTrackedRealloc = 5,
    kTrackedDelete = 6,
    kTrackedDeleteArray = 7,
    kTrackedFree = 8,
};

struct AllocationRecord {
    uint32_t actualSize;
    uint32_t reportedSize;
    void *actualAddress;
    void *reportedAddress;
    char sourceFile[128];
    char sourceFunction[128];
    uint32_t sourceLine;
    uint32_t allocationType;
    uint8_t breakOnRelease;
    uint8_t breakOnReallocation;
    uint32_t allocationNumber;
    AllocationRecord *next;
    AllocationRecord *previous;
};

struct TrackingStatistics {
    uint32_t totalReportedMemory;
    uint32_t totalActualMemory;
    uint32_t peakReportedMemory;
    uint32_t peakActualMemory;
    uint32_t accumulatedReportedMemory;
    uint32_t accumulatedActualMemory;
    uint32_t accumulatedAllocationCount;
    uint32_t totalAllocationCount;
    uint32_t peakAllocationCount;
};

constexpr uint32_t kTrackingPrefixGuard = 0xBAADF00Du;
constexpr uint32_t kTrackingSuffixGuard = 0xDEADC0DEu;
constexpr uint32_t kTrackingFreshPattern = 0xFEEDFACEu;
constexpr uint32_t kTrackingReleasedPattern = 0xDEADBEEFu;

void *TrackedAllocate(const char *file, uint32_t line, const char *function, uint32_t type, size_t size);
void *TrackedReallocate(const char *file, uint32_t line, const char *function, uint32_t type, size_t size,
                        void *block);
void TrackedDeallocate(const char *file, uint32_t line, const char *function, uint32_t type, void *block);

// Tracked forms of new, new[], delete and delete[]. The owner-less forms use the pending owner.
void *TrackedNew(size_t size, const char *file, int line, bool array);
void *TrackedNew(size_t size, bool array);
void TrackedDelete(void *block, bool array);
void SetAllocationOwner(const char *file, uint32_t line, const char *function);

bool WriteMemoryReport(const char *fileName, bool overwrite);
// The table of all records, to the report (when given) and to the debug output.
void DumpAllocations(FILE *report);

TrackingStatistics GetTrackingStatistics();
// Compares every live block's guards and the record count; true when all are intact.
bool ValidateAllAllocations();

struct TrackingSwitches {
    bool wipeEverything = true;
    bool validateEverything = false;
    bool logEverything = false;
    bool randomWipe = false;
};
TrackingSwitches &TheTrackingSwitches();
