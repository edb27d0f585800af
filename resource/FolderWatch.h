#pragma once
// Tells whether entries were added to, removed from or renamed in any watched folder, through the
// kernel's change notification (inotify), so that cached listings of folder trees stay exact at
// the cost of one non-blocking read per question. One watch serves the whole process.
#include <cstdint>
#include <string>

class FolderWatch {
public:
    static FolderWatch &Shared();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // False when change notification is unavailable or a folder could not be watched; the
    // generation then means nothing.
    bool IsWorking() const { return mDescriptor >= 0 && !mBroken; }
    // Watches a folder (a system path); watching one twice is harmless. A folder that does not
    // exist is passed over: its creation shows in its parent.
    void Watch(const std::string &folder);
    // A number that changes whenever something changed in a watched folder. Asks the kernel each
    // time, but only once within a Batch.
    uint64_t Generation();

    // Lookups that belong together (one search over all the directories) ask the kernel once.
    class Batch {
    public:
        Batch() { ++Shared().mBatchDepth; }
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
    };

private:
    FolderWatch();
    ~FolderWatch();

    int mDescriptor = -1;
    bool mBroken = false;
    uint64_t mGeneration = 0;
    int mBatchDepth = 0;
    bool mAskedInBatch = false;
};
