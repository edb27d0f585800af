/*
 * Runs a Win32 thread routine on a detached POSIX thread, with a record held by both sides. The
 * thread gives up its share in CleanUp, which runs when the routine returns and also when it is
 * cancelled; the owner gives up the other in Destroy, after asking the thread to stop.
 */
#include "Shared/WindowsCompat/ThreadRecord.h"

#include <new>
#include <time.h>

namespace Windows {

void *ThreadRecord::Body(void *argument) {
    auto *record = static_cast<ThreadRecord *>(argument);
    int previous;
    // Cancellation is held off until the clean-up handler is in place; a cancel taken earlier
    // would end the thread without setting finished or giving up its share.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    DWORD result = 0;
    pthread_cleanup_push(&ThreadRecord::CleanUp, record);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    result = record->routine(record->parameter);
    pthread_cleanup_pop(1); // the record may be gone after this
    return reinterpret_cast<void *>(static_cast<uintptr_t>(result));
}

void ThreadRecord::CleanUp(void *argument) {
    auto *record = static_cast<ThreadRecord *>(argument);
    record->pool = nullptr;
    {
        std::lock_guard<std::mutex> lock(record->mFinishLock);
        record->finished = 1;
    }
    // The finish lock has to be let go before this, since the record may be deleted here and the
    // mutex with it.
    record->Release();
}

void ThreadRecord::Release() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last share.
    if (mShares.fetch_sub(1) == 1)
        delete this;
}

void ThreadRecord::Terminate() {
    const timespec pause{0, 10000};
    // The pauses add up to about 2 ms at least (201 times 10 us). A thread that has not ended by
    // then is left running, and its own share keeps the record alive.
    for (int attempt = 0; attempt < 201; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(mFinishLock);
            if (finished)
                return;
            // Still running (its clean-up has not passed this lock), so the thread id is valid.
            pthread_cancel(thread);
        }
        nanosleep(&pause, nullptr);
    }
}

void ThreadRecord::Destroy(ThreadRecord *record) {
    if (!record)
        return;
    record->Terminate();
    record->Release();
}

HANDLE CreateThread(LPVOID, size_t, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD, DWORD *) {
    if (!routine)
        return nullptr;
    auto *record = new (std::nothrow) ThreadRecord(routine, parameter);
    if (!record)
        return nullptr;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const int failed = pthread_create(&record->thread, &attributes, &ThreadRecord::Body, record);
    pthread_attr_destroy(&attributes);
    if (failed) {
        // No thread exists to run CleanUp, so the record is deleted outright instead of share by
        // share.
        delete record;
        return nullptr;
    }
    return record;
}

DWORD_PTR GetCurrentThreadId() { return static_cast<DWORD_PTR>(pthread_self()); }

DWORD WaitForSingleObject(HANDLE, DWORD) {
    return 0;
}

} // namespace Windows
