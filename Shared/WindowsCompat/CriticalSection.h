#pragma once
// Recursive critical sections. A waiter polls every 10 ms through the game thread's yield, which is
// also the game thread's safe point; the mutex is held only for a few instructions at a time.
#include <cstdint>
#include <pthread.h>

namespace Windows {

struct CRITICAL_SECTION {
    int32_t count;         // the owner's recursion count
    pthread_mutex_t mutex; // guards count and owner
    pthread_t owner;       // 0 when no thread owns the section
};

void InitializeCriticalSection(CRITICAL_SECTION *section);
void EnterCriticalSection(CRITICAL_SECTION *section);
// Only the owner can leave; a call from any other thread changes nothing.
void LeaveCriticalSection(CRITICAL_SECTION *section);
void DeleteCriticalSection(CRITICAL_SECTION *section);

} // namespace Windows
