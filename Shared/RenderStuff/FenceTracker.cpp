/*
 * Keeps one entry per context with its marks and an optional fence, and moves between contexts to
 * wait on or delete those fences. MarkInUse places a fence after the commands issued so far;
 * Finish and Test later clear the use once it is done. Sync calls act on the current context, so
 * these two make each used context current and restore the caller's at the end.
 */
#include "Shared/RenderStuff/FenceTracker.h"

#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/OpenGLContext.h"

namespace {

// How long Finish waits on one fence before it finishes the context instead (nanoseconds).
constexpr GLuint64 kFenceWait = 1000000000ull;

} // namespace

// Fences of the current context go first, without a switch. The contexts are switched only if
// another entry still holds a fence.
FenceTracker::~FenceTracker() {
    bool elsewhere = false;
    for (auto &[ref, entry] : mContexts) {
        if (!entry.fence)
            continue;
        if (SameGLContext(ref, GetCurrentGLContext()))
            DropFence(entry);
        else
            elsewhere = true;
    }
    if (!elsewhere)
        return;
    // The fences of other window contexts are deleted in them while they exist; a destroyed context
    // took its fences with it.
    GLContextRestorer restore;
    for (auto &[ref, entry] : mContexts) {
        if (!entry.fence || !ref.IsLiveWindowContext())
            continue;
        EnsureGLContextCurrent(ref);
        // Deletes only once the platform confirms the switch, since the fence name means nothing
        // in an unrelated context.
        if (Cocoa::OpenGLContext::Current() == ref.mNSContext)
            DropFence(entry);
    }
}

// The entry's context must be current. Clearing the pointer keeps the fence from being deleted
// twice.
void FenceTracker::DropFence(Entry &entry) {
    if (entry.fence)
        gGL.DeleteSync(entry.fence);
    entry.fence = nullptr;
}

void FenceTracker::SetObject(GLenum type, GLuint name) {
    mType = type;
    mName = name;
}

void FenceTracker::MarkInUse(const GLContextRef &ref) {
    Entry &entry = mContexts[ref];
    entry.inUse = true;
    // Two null references also count as the same context, so the null test keeps FenceSync from
    // being called without one. The newer fence can replace the old because it follows all earlier
    // commands of the context.
    if (SameGLContext(ref, GetCurrentGLContext()) && !GetCurrentGLContext().IsNull()) {
        DropFence(entry);
        entry.fence = gGL.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
}

void FenceTracker::MarkLoaded(const GLContextRef &ref) {
    mContexts[ref].loaded = true;
}

bool FenceTracker::IsLoaded(const GLContextRef &ref) {
    return mContexts[ref].loaded;
}

bool FenceTracker::HasContext(const GLContextRef &ref) const {
    return mContexts.find(ref) != mContexts.end();
}

bool FenceTracker::IsInUse(const GLContextRef &ref) const {
    auto found = mContexts.find(ref);
    return found != mContexts.end() && found->second.inUse;
}

int32_t FenceTracker::Forget(const GLContextRef &ref) {
    auto found = mContexts.find(ref);
    if (found == mContexts.end())
        return 0;
    if (SameGLContext(ref, GetCurrentGLContext()))
        DropFence(found->second);
    mContexts.erase(found);
    return 1;
}

void FenceTracker::Finish() {
    GLContextRestorer restore;
    for (auto &[ref, entry] : mContexts) {
        if (!entry.inUse)
            continue;
        EnsureGLContextCurrent(ref);
        // The flush bit sends the fence to the GPU; without it the wait could be for commands that
        // were never submitted. A missing fence or a timeout falls back on finishing the whole
        // context.
        if (!entry.fence || gGL.ClientWaitSync(entry.fence, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWait) ==
                                GL_TIMEOUT_EXPIRED)
            gGL.Finish();
        DropFence(entry);
        entry.inUse = false;
    }
}

bool FenceTracker::Test() {
    GLContextRestorer restore;
    for (auto &[ref, entry] : mContexts) {
        if (!entry.inUse)
            continue;
        EnsureGLContextCurrent(ref);
        if (entry.fence) {
            const GLenum state = gGL.ClientWaitSync(entry.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
            // Contexts already found done keep their cleared marks, so a later call polls only the
            // remaining ones.
            if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
                return false;
        } else {
            gGL.Finish();
        }
        DropFence(entry);
        entry.inUse = false;
    }
    return true;
}
