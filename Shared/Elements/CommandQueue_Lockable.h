#pragma once
// A command queue guarded by a mutex, so any thread can append while another runs the commands.
#include "Shared/Elements/CommandQueue.h"

#include <pthread.h>

namespace Tovik {

class CommandQueue_Lockable : public CommandQueue {
public:
    CommandQueue_Lockable();
    CommandQueue_Lockable(const CommandQueue_Lockable &) = delete;
    CommandQueue_Lockable &operator=(const CommandQueue_Lockable &) = delete;
    ~CommandQueue_Lockable();

    // With lock-while-running on (the default) a run holds the mutex for all its commands, so a command
    // must not append to its own queue.
    void SetLockWhileRunning(bool on) { mLockWhileRunning = on; }

    bool IsEmpty();
    // Runs waiting commands until the queue is empty or one answers true; true when any ran.
    bool Run();
    // Appends at the back under the mutex.
    void Append(const Command &command);

protected:
    pthread_mutex_t mMutex;
    bool mLockWhileRunning = true;
};

} // namespace Tovik
