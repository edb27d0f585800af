/*
 * Turns inotify events into a counter: Watch adds folders to one shared descriptor, and Generation
 * drains it and raises the count. A caller keeps a cached listing for as long as the count stays
 * the same.
 */
#include "resource/FolderWatch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Entries appearing, disappearing or being renamed, and the folder itself going away.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                             IN_ONLYDIR;

} // namespace

FolderWatch &FolderWatch::Shared() {
    static FolderWatch watch;
    return watch;
}

FolderWatch::FolderWatch() : mDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
    if (mDescriptor >= 0)
        close(mDescriptor);
}

FolderWatch::Batch::~Batch() {
    FolderWatch &watch = Shared();
    if (--watch.mBatchDepth == 0)
        watch.mAskedInBatch = false;
}

void FolderWatch::Watch(const std::string &folder) {
    if (mDescriptor < 0)
        return;
    // A plain file fails with ENOTDIR because of IN_ONLYDIR and is passed over like a missing
    // folder; any other failure sets mBroken for good.
    if (inotify_add_watch(mDescriptor, folder.empty() ? "." : folder.c_str(), kEvents) < 0 && errno != ENOENT &&
        errno != ENOTDIR)
        mBroken = true;
}

uint64_t FolderWatch::Generation() {
    if (mDescriptor < 0 || (mBatchDepth > 0 && mAskedInBatch))
        return mGeneration;
    mAskedInBatch = mBatchDepth > 0;
    alignas(inotify_event) char events[4096];
    for (;;) {
        // One read may return many events, so the count rises per read, not per event; an empty
        // queue fails with EAGAIN and ends the loop.
        const ssize_t got = read(mDescriptor, events, sizeof(events));
        if (got > 0) {
            ++mGeneration; // any event, an overflow included, means the listings must be read again
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return mGeneration;
    }
}
