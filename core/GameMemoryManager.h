#pragma once
// The one source of the engine's dynamic memory. It sits on the process heap; the global
// operators new and delete, StdAllocator, the pools and the tracking allocator all come here.
#include <cstddef>

class GameMemoryManager {
public:
    GameMemoryManager();
    ~GameMemoryManager();
    GameMemoryManager(const GameMemoryManager &) = delete;
    GameMemoryManager &operator=(const GameMemoryManager &) = delete;

    // Usable before the manager is constructed and after it is destroyed: they read only the
    // process-wide heap state, whose initial values already designate the process heap.
    static void *Alloc(size_t bytes);
    static void Free(void *block);
    static void *Realloc(void *block, size_t bytes);

    // Writes the allocation report; false when the file cannot be opened.
    static bool WriteReport(const char *fileName);

    // Ends the program with a report when memory the caller cannot do without is not there.
    [[noreturn]] static void OutOfMemory(size_t bytes);

    bool IsReady() const { return mReady; }
    static unsigned HeapFlags();

private:
    [[maybe_unused]] bool mUnused = false;
    bool mReady = false;
};

// The program's one manager, constructed during static initialisation.
GameMemoryManager &TheGameMemoryManager();
