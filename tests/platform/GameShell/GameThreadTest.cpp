#include "platform/GameShell/GameThread.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/EventLoop.h"
#include "tests/support/HangGuard.h"
#include "tests/support/WaitUntil.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

TEST(GameThread, ACheckInAnswersTrueExactlyOnceAfterAPause) {
    std::atomic<bool> started{false}, stop{false};
    std::atomic<int32_t> pausedAnswers{0}, checkIns{0};
    std::thread game([&] {
        GameThreadRegister();
        started = true;
        while (!stop) {
            pausedAnswers += GameThreadSleep(0);
            ++checkIns;
            std::this_thread::sleep_for(1ms);
        }
        GameThreadUnregister();
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(GameThreadCheckIn()) << "only the game thread checks in";
    EXPECT_EQ(GameThreadSleep(0), 0);

    EXPECT_TRUE(SuspendGameThread(true));
    EXPECT_TRUE(SuspendGameThread(true)); // already paused: returns at once
    const int32_t parked = checkIns.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(checkIns.load(), parked) << "the game thread waits in its check-in";
    EXPECT_EQ(pausedAnswers.load(), 0);
    SuspendGameThread(false);
    SuspendGameThread(false); // nothing left to release
    while (checkIns.load() < parked + 5)
        std::this_thread::sleep_for(1ms);
    stop = true;
    game.join();
    EXPECT_EQ(pausedAnswers.load(), 1);
}

namespace {

// How often the thread has been switched out (voluntary and not), from /proc; -1 when unknown.
int64_t ContextSwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    int64_t switches = -1;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            switches = (switches < 0 ? 0 : switches) + std::stoll(line.substr(line.find(':') + 1));
    return switches;
}

} // namespace

// Parked, the game thread sleeps: it wakes for a repaint asked of it (and stays parked) and for the
// release, not to look again every few milliseconds.
TEST(GameThread, AParkedGameThreadSleepsUntilARepaintOrTheRelease) {
    std::atomic<bool> stop{false};
    std::atomic<pid_t> thread{0};
    std::atomic<int32_t> checkIns{0}, pausedAnswers{0};
    std::thread game([&] {
        GameThreadRegister();
        thread = static_cast<pid_t>(syscall(SYS_gettid));
        while (!stop) {
            pausedAnswers += GameThreadCheckIn() ? 1 : 0;
            ++checkIns;
            std::this_thread::sleep_for(1ms);
        }
        GameThreadUnregister();
    });
    while (!thread)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(RepaintWhileParked()) << "not parked: nothing to do, and the caller draws";
    ASSERT_TRUE(SuspendGameThread(true));
    const int32_t parked = checkIns.load();
    // Counted, not timed: once the park has settled, a thread that sleeps on what it waits for
    // wakes none of the times in a second, one that polls (every 10 ms before) a hundred; the
    // bound lies far from both, on a busy machine and under the emulator alike.
    std::this_thread::sleep_for(200ms);
    const int64_t before = ContextSwitches(thread);
    std::this_thread::sleep_for(1s);
    const int64_t after = ContextSwitches(thread);
    if (before >= 0 && after >= 0) {
        EXPECT_LE(after - before, 10) << "a parked thread that polls wakes every few milliseconds";
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(RepaintWhileParked()) << "the parked game thread draws";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(checkIns.load(), parked) << "a repaint leaves the game thread parked";
    EXPECT_EQ(pausedAnswers.load(), 0);
    SuspendGameThread(false);
    while (checkIns.load() < parked + 3)
        std::this_thread::sleep_for(1ms);
    stop = true;
    game.join();
    EXPECT_EQ(pausedAnswers.load(), 1);
}

namespace {

// An OpenAL Soft device whose context is current while it lives (the one before is current again
// afterwards), and its clock: the time it has played, which stands still while it is paused.
class CurrentSoundDevice {
public:
    CurrentSoundDevice() : mPrevious(alcGetCurrentContext()), mDevice(alcOpenDevice(nullptr)) {
        mContext = mDevice ? alcCreateContext(mDevice, nullptr) : nullptr;
        if (mContext && alcMakeContextCurrent(mContext) && alcIsExtensionPresent(mDevice, "ALC_SOFT_device_clock"))
            mGetInteger64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(mDevice, "alcGetInteger64vSOFT"));
    }
    ~CurrentSoundDevice() {
        if (mContext) {
            alcMakeContextCurrent(mPrevious);
            alcDestroyContext(mContext);
        }
        if (mDevice)
            alcCloseDevice(mDevice);
    }
    CurrentSoundDevice(const CurrentSoundDevice &) = delete;
    CurrentSoundDevice &operator=(const CurrentSoundDevice &) = delete;

    // Whether the device is current, tells its clock and can be paused.
    bool Ready() const { return mGetInteger64 && alcIsExtensionPresent(mDevice, "ALC_SOFT_pause_device"); }
    ALCint64SOFT Clock() const {
        ALCint64SOFT clock = 0;
        mGetInteger64(mDevice, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
        return clock;
    }

private:
    ALCcontext *mPrevious;
    ALCdevice *mDevice;
    ALCcontext *mContext = nullptr;
    LPALCGETINTEGER64VSOFT mGetInteger64 = nullptr;
};

} // namespace

// Parked, the game plays nothing, and its sound device does not mix on (its mixer thread would
// wake every few milliseconds for the whole park): the device stands still until the release and
// then plays on.
TEST(GameThread, TheSoundDeviceIsPausedWhileTheGameThreadIsParked) {
    const CurrentSoundDevice sound;
    if (!sound.Ready())
        GTEST_SKIP() << "no OpenAL Soft device that tells its clock and pauses opens on this machine";
    std::atomic<bool> started{false}, stop{false};
    std::thread game([&] {
        GameThreadRegister();
        started = true;
        while (!stop) {
            GameThreadCheckIn();
            std::this_thread::sleep_for(1ms);
        }
        GameThreadUnregister();
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    // The mixer runs in real time on a thread of its own: the bounds only catch a hang.
    const ALCint64SOFT before = sound.Clock();
    EXPECT_TRUE(WaitUntil([&] { return sound.Clock() > before; }, 120s)) << "the device plays";
    ASSERT_TRUE(SuspendGameThread(true));
    const ALCint64SOFT parked = sound.Clock();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(sound.Clock(), parked) << "the device stands still while the game thread is parked";
    SuspendGameThread(false);
    EXPECT_TRUE(WaitUntil([&] { return sound.Clock() > parked; }, 120s)) << "the device plays on after the release";
    stop = true;
    game.join();
}

TEST(GameThread, TheGameThreadTakesTheApplicationLockOnlyInTheMainThreadsIdleWindow) {
    CreateAppLock();
    std::atomic<bool> locked{false};
    std::thread game([&] {
        GameThreadRegister();
        LockAppLock();
        locked = true;
        UnlockAppLock();
        GameThreadUnregister();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(locked) << "the main thread holds the lock";
    // While the game thread waits for the lock it still checks in: the pause reaches it.
    SuspendGameThread(true);
    SuspendGameThread(false);
    while (!locked)
        AppLockIdle(10);
    game.join();
    DestroyAppLock();
}

// The game thread ends (its engine returned) while the main thread waits to pause it: the wait gives
// up rather than wait for a check-in that never comes, and keeps nothing locked.
TEST(GameThread, APauseAwaitedForAGameThreadThatEndsGivesUp) {
    const HangGuard guard("GameThread.APauseAwaitedForAGameThreadThatEndsGivesUp", 120s);
    std::atomic<bool> started{false}, finish{false};
    std::thread game([&] {
        GameThreadRegister();
        started = true;
        while (!finish) // busy, without a check-in
            std::this_thread::sleep_for(1ms);
        GameThreadUnregister();
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    std::thread ending([&] {
        std::this_thread::sleep_for(100ms);
        finish = true;
    });
    EXPECT_FALSE(SuspendGameThread(true)) << "nothing was parked";
    ending.join();
    game.join();
    std::thread next([] {
        GameThreadRegister();
        EXPECT_FALSE(GameThreadCheckIn()) << "the next game thread passes its check-ins";
        GameThreadUnregister();
    });
    next.join();
}

namespace {

struct ApplicationEnding {
    std::atomic<bool> busy{true};
    std::atomic<bool> finished{false};
};

// What ending the application does on the main thread: gives the pause back, lets the busy game
// thread go on (a termination stops the logo) and waits until it has finished.
void EndTheApplication(void *context) {
    ApplicationEnding &ending = *static_cast<ApplicationEnding *>(context);
    SuspendGameThread(false);
    ending.busy = false;
    while (!ending.finished)
        Cocoa::EventLoop::ServePendingWork(5);
}

} // namespace

// The main thread waits to pause a busy game thread (a quit asked during the logo), and the work it
// runs meanwhile ends the application (a termination signal): the game thread checks in on its way
// to its end, the work gives the pause back so that it can, and the wait then ends without a pause.
TEST(GameThread, WorkThatEndsTheApplicationWhileAPauseIsAwaitedLetsTheGameThreadFinish) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    const HangGuard guard("GameThread.WorkThatEndsTheApplicationWhileAPauseIsAwaitedLetsTheGameThreadFinish", 120s);
    Cocoa::EventLoop::Claim();
    ApplicationEnding ending;
    std::atomic<bool> started{false};
    std::thread game([&] {
        GameThreadRegister();
        started = true;
        while (ending.busy)
            std::this_thread::sleep_for(1ms);
        GameThreadCheckIn();
        ending.finished = true;
        GameThreadUnregister();
    });
    while (!started)
        std::this_thread::sleep_for(1ms);
    std::thread signal([&] {
        std::this_thread::sleep_for(100ms);
        Cocoa::EventLoop::PerformOnMainThread(&EndTheApplication, &ending);
    });
    EXPECT_FALSE(SuspendGameThread(true));
    signal.join();
    game.join();
    EXPECT_TRUE(ending.finished);
    // This thread gives the event loop up again.
    const std::atomic<bool> done{true};
    Cocoa::EventLoop::RunUntil(done);
}
