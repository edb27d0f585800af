#include "platform/GameShell/GameThread.h"

#include "platform/Audio/AudioDevicePause.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "platform/GameShell/ShownFrame.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<std::thread::id> gGameThread{};

// `AppLock`, and how often the main thread holds it (so that DestroyAppLock can give it all back).
std::recursive_timed_mutex gAppLock;
std::atomic<std::thread::id> gAppLockMain{};
std::atomic<int32_t> gMainHolds{0};

// The pause handshake, under gPauseMutex: whether the main thread holds the game thread paused
// (gPauseHeld, also read without the lock by the check-in's quick test), whether the main thread
// saw it parked (gSuspended), whether the game thread is parked, and a repaint asked of it. The
// parked game thread sleeps on gPauseChanged; the main thread, waiting for it to park, sleeps in
// the event loop's wait for work, which the check-in wakes.
std::mutex gPauseMutex;
std::condition_variable gPauseChanged;
std::atomic<bool> gPauseHeld{false};
bool gSuspended = false;
bool gParked = false;
bool gRepaintWanted = false;
std::atomic<GameOpenGLView *> gPausedView{nullptr};

// What the main thread's wait for the park waits for: the game thread parked or ended, or the pause
// given back by work run meanwhile.
bool PauseSettled(void *) {
    std::lock_guard<std::mutex> lock(gPauseMutex);
    return gParked || !gPauseHeld.load() || gGameThread.load() == std::thread::id();
}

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
    if (!IsGameThread())
        return;
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        gGameThread = std::thread::id();
    }
    // A main thread waiting for the park stops waiting.
    Cocoa::EventLoop::Wake();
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
        {
            std::lock_guard<std::mutex> lock(gPauseMutex);
            if (!gPauseHeld.exchange(false))
                return false;
            // The sound plays on before the game thread does (nothing when no park paused it).
            if (gSuspended)
                AudioDevicePause::Resume();
            gSuspended = false;
        }
        gPauseChanged.notify_all();
        // A main thread still waiting for the park (given back from elsewhere) stops waiting.
        Cocoa::EventLoop::Wake();
        return false;
    }
    return ParkGameThread(0) == Park::kParked;
}

Park ParkGameThread(uint32_t milliseconds) {
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        if (gPauseHeld.load())
            return gSuspended || gParked                      ? Park::kParked
                   : gGameThread.load() == std::thread::id() ? Park::kNone
                                                             : Park::kStillRunning;
        gPauseHeld = true;
    }
    // The game thread may be waiting for work of this thread before its next check-in: that work
    // keeps running while this thread waits. That work may end the application, which gives the pause
    // back so that the game thread can finish (it checks in on its way): the wait ends there, as it
    // does when the game thread has ended without checking in again.
    if (milliseconds == 0)
        Cocoa::EventLoop::ServePendingWorkUntil(&PauseSettled, nullptr);
    else if (!Cocoa::EventLoop::ServePendingWorkUntil(&PauseSettled, nullptr, milliseconds))
        return Park::kStillRunning;
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        if (!gPauseHeld.load())
            return Park::kNone;
        if (gParked) {
            if (GameOpenGLView *view = gPausedView.load())
                view->mThreadNotRendering = true;
            gSuspended = true;
            // Parked, the game plays nothing: its sound device stops mixing (and waking its thread)
            // until the release.
            AudioDevicePause::Pause();
            return Park::kParked;
        }
    }
    // The game thread ended first.
    SuspendGameThread(false);
    return Park::kNone;
}

bool GameThreadCheckIn() {
    if (!gPauseHeld.load(std::memory_order_acquire) || !IsGameThread())
        return false;
    // Parked from here until the pause is given back. The frame the window shows is kept first,
    // before the main thread learns of the park and covers the window (a panel, a minimise): nothing
    // else draws the window meanwhile, so what other windows uncover of it is drawn again from it.
    ShownFrame::Keep();
    std::unique_lock<std::mutex> lock(gPauseMutex);
    if (!gPauseHeld.load()) {
        lock.unlock();
        ShownFrame::Drop();
        return false;
    }
    gParked = true;
    gRepaintWanted = false;
    lock.unlock();
    Cocoa::EventLoop::Wake();
    lock.lock();
    while (gPauseHeld.load()) {
        if (gRepaintWanted) {
            gRepaintWanted = false;
            lock.unlock();
            ShownFrame::Show();
            lock.lock();
            continue;
        }
        gPauseChanged.wait(lock);
    }
    gParked = false;
    lock.unlock();
    ShownFrame::Drop();
    return true;
}

bool RepaintWhileParked() {
    {
        std::lock_guard<std::mutex> lock(gPauseMutex);
        if (!gParked)
            return false;
        gRepaintWanted = true;
    }
    gPauseChanged.notify_all();
    return true;
}

void SetPausedDrawingView(GameOpenGLView *view) {
    gPausedView = view;
}
