#pragma once
// Win32 threads on POSIX threads. The thread HANDLE is the address of the thread's record.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "Shared/WindowsCompat/WinTypes.h"

namespace Windows {

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 4;

// Shared by the record's owner and its thread: it is freed once the owner has destroyed it and the
// thread's clean-up has run, whichever comes last, so the clean-up never writes to a freed record.
class ThreadRecord {
public:
    static constexpr uint32_t kLiveTag = 0x1001beef;

    pthread_t thread{};
    uint32_t tag = kLiveTag;
    std::atomic<int32_t> finished{0}; // set by the clean-up when the routine returned or was cancelled
    void *pool = nullptr;             // no autorelease pools on this platform: stays empty
    LPTHREAD_START_ROUTINE routine;
    LPVOID parameter;

    // Requests cancellation until the thread has finished, waiting 10 us between requests, at most 201 times.
    void Terminate();
    // Terminates the thread and gives up the owner's share of the record.
    static void Destroy(ThreadRecord *record);

private:
    friend HANDLE CreateThread(LPVOID, size_t, LPTHREAD_START_ROUTINE, LPVOID, DWORD, DWORD *);

    ThreadRecord(LPTHREAD_START_ROUTINE routine, LPVOID parameter) : routine(routine), parameter(parameter) {}
    ~ThreadRecord() = default;
    static void *Body(void *record);
    static void CleanUp(void *record);
    void Release();

    std::mutex mFinishLock; // cancellation is requested only while the thread has not finished
    std::atomic<int32_t> mShares{2};
};

// Starts the routine at once on a new thread (the creation flags, stack size and security are
// ignored; the thread id is not written); null when no thread can be made.
HANDLE CreateThread(LPVOID security, size_t stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creationFlags, DWORD *threadId);
// The calling thread's POSIX identity, pointer-sized: on this platform it is an address.
DWORD_PTR GetCurrentThreadId();
// Waits for nothing: answers 0 (the object signalled) at once, whatever the handle and time limit.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

} // namespace Windows
