#include "platform/GameShell/GameThread.h"

#include "platform/Cocoa/EventLoop.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "platform/GameShell/ShownFrame.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::atomic<std::thread::id> gGameThread{};

// `AppLock`, and how often the main thread holds it (so that DestroyAppLock can give it all back).
std::recursive_timed_mutex gAppLock;
std::atomic<std::thread::id> gAppLockMain{};
std::atomic<int32_t> gMainHolds{0};

// The pause handshake: the lock the main thread holds while the game thread is parked, and two flags,
// each written by one thread and read by the other. A parked game thread shows its window's frame
// again when asked (gRepaintWanted).
std::timed_mutex gPauseLock;
std::atomic<bool> gPauseHeld{false};
std::atomic<bool> gSuspended{false};
std::atomic<bool> gWaiting{false};
std::atomic<bool> gRepaintWanted{false};
std::atomic<GameOpenGLView *> gPausedView{nullptr};

bool OnMainLockThread() {
    return gAppLockMain.load() == std::this_thread::get_id();
}

// Takes `AppLock` on the main thread without blocking the work the game thread hands to it while it
// holds the lock itself.
void MainTakeAppLock() {
    while (!gAppLock.try_lock_for(std::chrono::milliseconds(2)))
        Cocoa::EventLoop::ServePendingWork(0);
}

} // namespace

void GameThreadRegister() {
    gGameThread = std::this_thread::get_id();
}

void GameThreadUnregister() {
    if (IsGameThread())
        gGameThread = std::thread::id();
}

bool IsGameThread() {
    return gGameThread.load() == std::this_thread::get_id();
}

void CreateAppLock() {
    gAppLock.lock();
    ++gMainHolds;
    gAppLockMain = std::this_thread::get_id();
}

void DestroyAppLock() {
    if (!OnMainLockThread())
        return;
    for (int32_t holds = gMainHolds.exchange(0); holds > 0; --holds)
        gAppLock.unlock();
    gAppLockMain = std::thread::id();
}

void LockAppLock() {
    if (OnMainLockThread()) {
        MainTakeAppLock();
        ++gMainHolds;
        return;
    }
    if (!IsGameThread()) {
        gAppLock.lock();
        return;
    }
    // While the game thread waits here the main thread may want to park it: it checks in.
    while (!gAppLock.try_lock_for(std::chrono::milliseconds(5)))
        GameThreadCheckIn();
}

void UnlockAppLock() {
    if (OnMainLockThread()) {
        if (gMainHolds.load() <= 0)
            return;
        --gMainHolds;
    }
    gAppLock.unlock();
}

void AppLockIdle(uint32_t milliseconds) {
    if (!OnMainLockThread() || gMainHolds.load() <= 0) {
        Cocoa::EventLoop::ServePendingWork(milliseconds);
        return;
    }
    --gMainHolds;
    gAppLock.unlock();
    Cocoa::EventLoop::ServePendingWork(milliseconds);
    MainTakeAppLock();
    ++gMainHolds;
}

int32_t GameThreadSleep(uint32_t milliseconds) {
    const bool paused = GameThreadCheckIn();
    if (milliseconds == 0)
        return paused ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}

void GameThreadYield() {
    GameThreadSleep(10);
}

bool SuspendGameThread(bool pause) {
    if (!pause) {
        if (GameOpenGLView *view = gPausedView.load())
            view->mThreadNotRendering = false;
        // Only a pause this thread holds is given back (a second pause that returned at once holds none).
        if (gPauseHeld.exchange(false))
            gPauseLock.unlock();
        return false;
    }
    if (gSuspended.load() || gPauseHeld.load())
        return gSuspended.load();
    gPauseLock.lock();
    gPauseHeld = true;
    // The game thread may be waiting for work of this thread before its next check-in: that work
    // keeps running while this thread waits. That work may end the application, which gives the pause
    // back so that the game thread can finish (it checks in on its way): the wait ends there, as it
    // does when the game thread has ended without checking in again.
    while (!gWaiting.load()) {
        if (!gPauseHeld.load())
            return false;
        if (gGameThread.load() == std::thread::id()) {
            SuspendGameThread(false);
            return false;
        }
        Cocoa::EventLoop::ServePendingWork(5);
    }
    if (GameOpenGLView *view = gPausedView.load())
        view->mThreadNotRendering = true;
    gSuspended = true;
    return true;
}

bool GameThreadCheckIn() {
    if (!IsGameThread())
        return false;
    if (!gPauseLock.try_lock()) {
        // Parked: nothing else draws the game window meanwhile, so what other windows uncover of it
        // is drawn here again, from the frame it showed.
        gRepaintWanted = false;
        gWaiting = true;
        while (!gPauseLock.try_lock_for(std::chrono::milliseconds(10)))
            if (gRepaintWanted.exchange(false))
                ShownFrame::Show();
    }
    const bool paused = gSuspended.load();
    gWaiting = false;
    gSuspended = false;
    gPauseLock.unlock();
    return paused;
}

void RepaintWhileParked() {
    gRepaintWanted = true;
}

void SetPausedDrawingView(GameOpenGLView *view) {
    gPausedView = view;
}
