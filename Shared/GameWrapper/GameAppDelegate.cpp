#include "Shared/GameWrapper/GameAppDelegate.h"

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/WindowsCompat/LaunchClock.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "core/TextBuffer.h"
#include "engine/GameEngine.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/GameShell/GameThread.h"
#include "resource/Function.h"
#include "script/ScriptManager.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constinit LogChannel gLog("code", "GameAppDelegate", LogChannel::kError);

// Creates every folder listed under "dataDirs" in the bundle's defaults, relative to the resource folder.
void CreateDataDirs() {
    ConstPropertyListRef dirs = PlistPrefs::Get().CopyDefaultsValue("dataDirs");
    if (!dirs || !dirs->Is(PropertyList::Kind::Array))
        return;
    for (const PropertyListRef &dir : dirs->Array())
        if (dir && dir->Is(PropertyList::Kind::String) && !dir->Text().empty())
            CreateDirectoryPath(dir->Text().c_str());
}

// A finished console line goes to the system log as "LEVEL [channel] text"; script errors are errors.
void CopyConsoleLine(const TextBuffer::Line &line) {
    const char *channel = line.mChannel ? line.mChannel : "Console";
    const bool error = std::strcmp(channel, "ScriptError") == 0;
    std::string text = error ? "ERROR [" : "INFO [";
    text += channel;
    text += "] ";
    text += line.Text();
    SystemLog::Write(error ? SystemLog::kError : SystemLog::kInfo, text.c_str());
}

// Interrupt and termination signals are taken by one thread of their own, which asks the game to
// close its window as the user would; every other thread keeps them blocked.
class StopSignals {
public:
    explicit StopSignals(const std::atomic<bool> &gameDone) : mGameDone(gameDone) {
        sigemptyset(&mSignals);
        sigaddset(&mSignals, SIGINT);
        sigaddset(&mSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &mSignals, &mPrevious);
        mWaiter = std::thread([this] { Wait(); });
    }
    ~StopSignals() {
        mEnding = true;
        pthread_kill(mWaiter.native_handle(), SIGTERM);
        mWaiter.join();
        pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    void Wait() {
        for (;;) {
            int signal = 0;
            if (sigwait(&mSignals, &signal) != 0)
                continue;
            if (mEnding)
                return;
            if (!mGameDone.load())
                Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
        }
    }

    const std::atomic<bool> &mGameDone;
    std::atomic<bool> mEnding{false};
    sigset_t mSignals;
    sigset_t mPrevious;
    std::thread mWaiter;
};

} // namespace

FunctionBase *GameAppDelegate::MakeConsoleListener() {
    return new Function<TextBuffer::Line>(&CopyConsoleLine);
}

int GameAppDelegate::run() {
    mGameThreadDone = false;
    StopSignals signals(mGameThreadDone);
    Windows::StartLaunchClock();
    // The display is started here, on the main thread, which owns the windows from now on.
    Cocoa::EventLoop::Claim();
    int result = 0;
    std::thread game([this, &result] {
        result = mainWinThreadProc();
        mGameThreadDone = true;
        Cocoa::EventLoop::Wake();
    });
    Cocoa::EventLoop::RunUntil(mGameThreadDone);
    game.join();
    return result;
}

int GameAppDelegate::mainWinThreadProc() {
    GameThreadRegister();
    const char *resources = GetResourcePath();
    if (chdir(resources) != 0) {
        gLog.Error("Failed to set base data directory (%s), err %d. Probably have funny characters in a "
                   "directory name on disk somewhere along the way",
                   resources, errno);
        return 1;
    }
    CreateDataDirs();
    GameEngine_SetConsoleListenerFactory(&GameAppDelegate::MakeConsoleListener);
    const uint32_t failedLoads = ScriptManager::GetFailedLoadCount();
    // The engine's own result is not the program's: when it returns, the application ends normally,
    // unless a script it was given never loaded.
    GameThreadMain();
    GameEngine_SetConsoleListenerFactory(nullptr);
    if (ScriptManager::GetFailedLoadCount() != failedLoads) {
        gLog.Error("A script failed to load (see the lines before); the game ends with status 1.");
        return 1;
    }
    return 0;
}
