#include "core/GameMemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include <unistd.h>

#include "core/TrackingAllocator.h"
#include "Shared/WindowsCompat/StdioFiles.h"
#include "Shared/WindowsCompat/WinHeap.h"

namespace {

// Process-wide heap state, read by every allocation. The initial values (no private heap, no
// flags) already name the process heap, so allocation works before the manager is constructed.
Windows::HANDLE gHeap = nullptr;
Windows::DWORD gHeapFlags = 0;

constexpr Windows::DWORD kHeapNoSerialize = 1;
constexpr size_t kPrivateHeapSize = 134217728;

} // namespace

// Constructed ahead of every other static object so that engine statics can rely on it.
__attribute__((init_priority(101))) static GameMemoryManager gGameMemoryManager;

GameMemoryManager &TheGameMemoryManager() { return gGameMemoryManager; }

GameMemoryManager::GameMemoryManager() {
    // A private heap would be unserialised and need its callers to serialise; without one the
    // process heap serves, with no flags.
    if (Windows::HANDLE heap = Windows::HeapCreate(kHeapNoSerialize, kPrivateHeapSize, 0)) {
        gHeap = heap;
        gHeapFlags = kHeapNoSerialize;
    } else {
        gHeap = Windows::GetProcessHeap();
        gHeapFlags = 0;
    }
    mReady = true;
}

GameMemoryManager::~GameMemoryManager() {
    if (gHeap != Windows::GetProcessHeap()) {
        Windows::HeapDestroy(gHeap);
        gHeap = Windows::GetProcessHeap();
        gHeapFlags = 0;
    }
}

unsigned GameMemoryManager::HeapFlags() { return gHeapFlags; }

void *GameMemoryManager::Alloc(size_t bytes) { return Windows::HeapAlloc(gHeap, gHeapFlags, bytes); }

void GameMemoryManager::Free(void *block) {
    if (block)
        Windows::HeapFree(gHeap, 0, block);
}

void *GameMemoryManager::Realloc(void *block, size_t bytes) {
    return Windows::HeapReAlloc(gHeap, gHeapFlags, block, bytes);
}

bool GameMemoryManager::WriteReport(const char *fileName) {
    FILE *file = Windows::fopen(fileName, "wt");
    if (!file)
        return false;
    std::fprintf(file, "Game Memory Manager reports %i bytes allocated.\n",
                 static_cast<int>(GetTrackingStatistics().totalActualMemory));
    std::fprintf(file, "Windows reports %i bytes process working size.\n\n", 0);
    return std::fclose(file) == 0;
}

void GameMemoryManager::OutOfMemory(size_t bytes) {
    // No allocation on this path: format into a fixed buffer and write it straight out.
    char text[96];
    const int length = std::snprintf(text, sizeof(text), "Out of memory: %zu bytes requested\n", bytes);
    if (length > 0) {
        const size_t count = static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length) : sizeof(text) - 1;
        (void)!::write(STDERR_FILENO, text, count);
    }
    std::abort();
}

// The global allocation functions forward to the manager. They live in this file so that any
// program that uses the manager also links them in, ahead of the run time's own.
//
// The throwing forms cannot hand back null (the compiler constructs into the result without a
// test), so an exhausted heap ends the program with a report there; code that can cope with a
// failure asks through the nothrow forms, which return null. Nothing here throws.

namespace {

void *AllocOrDie(size_t bytes) {
    void *block = GameMemoryManager::Alloc(bytes);
    if (!block) {
        // malloc(0) may legitimately answer null; a new-expression still needs a unique block.
        if (bytes == 0 && (block = GameMemoryManager::Alloc(1)))
            return block;
        GameMemoryManager::OutOfMemory(bytes);
    }
    return block;
}

void *AlignedAlloc(size_t bytes, std::align_val_t alignment) {
    void *block = nullptr;
    size_t align = static_cast<size_t>(alignment);
    if (align < sizeof(void *))
        align = sizeof(void *);
    if (posix_memalign(&block, align, bytes ? bytes : 1) != 0)
        return nullptr;
    return block;
}

void *AlignedAllocOrDie(size_t bytes, std::align_val_t alignment) {
    void *block = AlignedAlloc(bytes, alignment);
    if (!block)
        GameMemoryManager::OutOfMemory(bytes);
    return block;
}

} // namespace

void *operator new(size_t bytes) { return AllocOrDie(bytes); }
void *operator new[](size_t bytes) { return AllocOrDie(bytes); }
void *operator new(size_t bytes, const std::nothrow_t &) noexcept { return GameMemoryManager::Alloc(bytes); }
void *operator new[](size_t bytes, const std::nothrow_t &) noexcept { return GameMemoryManager::Alloc(bytes); }
void *operator new(size_t bytes, std::align_val_t alignment) { return AlignedAllocOrDie(bytes, alignment); }
void *operator new[](size_t bytes, std::align_val_t alignment) { return AlignedAllocOrDie(bytes, alignment); }
void *operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return AlignedAlloc(bytes, alignment);
}
void *operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return AlignedAlloc(bytes, alignment);
}

void operator delete(void *block) noexcept { GameMemoryManager::Free(block); }
void operator delete[](void *block) noexcept { GameMemoryManager::Free(block); }
void operator delete(void *block, size_t) noexcept { GameMemoryManager::Free(block); }
void operator delete[](void *block, size_t) noexcept { GameMemoryManager::Free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { GameMemoryManager::Free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { GameMemoryManager::Free(block); }
void operator delete(void *block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { std::free(block); }
