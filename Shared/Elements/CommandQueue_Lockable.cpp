/*
 * Puts a mutex around the base queue's operations. Run either holds it for the whole drain or
 * takes it once per command, as mLockWhileRunning selects.
 */
#include "Shared/Elements/CommandQueue_Lockable.h"

namespace Tovik {

CommandQueue_Lockable::CommandQueue_Lockable() {
    pthread_mutex_init(&mMutex, nullptr);
}

CommandQueue_Lockable::~CommandQueue_Lockable() {
    pthread_mutex_destroy(&mMutex);
}

bool CommandQueue_Lockable::IsEmpty() {
    pthread_mutex_lock(&mMutex);
    // The base version takes no lock; calling this class's own here would lock the mutex again.
    const bool empty = CommandQueue::IsEmpty();
    pthread_mutex_unlock(&mMutex);
    return empty;
}

void CommandQueue_Lockable::Append(const Command &command) {
    pthread_mutex_lock(&mMutex);
    mCommands.push_back(command);
    pthread_mutex_unlock(&mMutex);
}

bool CommandQueue_Lockable::Run() {
    if (mLockWhileRunning) {
        pthread_mutex_lock(&mMutex);
        const bool ran = RunAll();
        pthread_mutex_unlock(&mMutex);
        return ran;
    }
    bool ran = false;
    for (;;) {
        pthread_mutex_lock(&mMutex);
        if (mCommands.empty()) {
            pthread_mutex_unlock(&mMutex);
            return ran;
        }
        // Taken out under the lock but invoked after its release, so in this mode a command may
        // append to this queue.
        const Command command = mCommands.front();
        mCommands.pop_front();
        pthread_mutex_unlock(&mMutex);
        ran = true;
        if (command.invoker && command.invoker(command.params, command.arg))
            return true;
    }
}

} // namespace Tovik
