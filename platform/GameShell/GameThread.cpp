#include "platform/GameShell/GameThread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::atomic<std::thread::id> gGameThread{};
std::mutex gPauseLock;
std::atomic<bool> gPauseRequested{false};
std::atomic<bool> gArrived{false};

} // namespace

void GameThreadRegister() { gGameThread = std::this_thread::get_id(); }

bool IsGameThread() { return gGameThread.load() == std::this_thread::get_id(); }

int GameThreadCheckIn() {
    if (!IsGameThread())
        return 0;
    gArrived = true;
    const bool paused = gPauseRequested.load();
    {
        std::lock_guard<std::mutex> wait(gPauseLock);
    }
    gArrived = false;
    return paused ? 1 : 0;
}

void GameThreadSleep(unsigned milliseconds) {
    GameThreadCheckIn();
    if (milliseconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void GameThreadYield() { GameThreadSleep(10); }

void GameThreadPause() {
    gPauseLock.lock();
    gPauseRequested = true;
}

void GameThreadResume() {
    gPauseRequested = false;
    gPauseLock.unlock();
}
