/*
 * Builds a recursive lock on a plain mutex by recording the owning thread and its depth, which
 * enter and leave touch only while holding that mutex. Initialization must come before any other
 * call.
 */
#include "Shared/WindowsCompat/CriticalSection.h"

#include <cstring>

#include "platform/GameShell/GameThread.h"

namespace Windows {
namespace {

constexpr pthread_t kNoOwner{};

} // namespace

void InitializeCriticalSection(CRITICAL_SECTION *section) {
    std::memset(static_cast<void *>(section), 0, sizeof(*section));
    pthread_mutex_init(&section->mutex, nullptr);
    section->owner = kNoOwner;
}

void EnterCriticalSection(CRITICAL_SECTION *section) {
    const pthread_t self = pthread_self();
    pthread_mutex_lock(&section->mutex);
    if (section->owner != kNoOwner && pthread_equal(section->owner, self)) {
        ++section->count;
        pthread_mutex_unlock(&section->mutex);
        return;
    }
    // The mutex is dropped around the yield because the owner needs it to leave. Another waiter
    // may get in first, so the owner is tested again.
    while (section->owner != kNoOwner) {
        pthread_mutex_unlock(&section->mutex);
        GameThreadYield();
        pthread_mutex_lock(&section->mutex);
    }
    section->owner = self;
    section->count = 1;
    pthread_mutex_unlock(&section->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION *section) {
    pthread_mutex_lock(&section->mutex);
    if (section->owner == kNoOwner || !pthread_equal(section->owner, pthread_self())) {
        pthread_mutex_unlock(&section->mutex);
        return;
    }
    // After two enters, the first leave gives 1 and keeps the owner; the second gives 0 and frees
    // it.
    if (--section->count <= 0) {
        section->owner = kNoOwner;
        section->count = 0;
    }
    pthread_mutex_unlock(&section->mutex);
}

void DeleteCriticalSection(CRITICAL_SECTION *section) { pthread_mutex_destroy(&section->mutex); }

} // namespace Windows
