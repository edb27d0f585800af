#include "Shared/GameWrapper/GameAppDelegate.h"

#include "Shared/Elements/FilenameUtils.h"
#include "Shared/Elements/LogChannel.h"
#include "Shared/Elements/MovieHooks.h"
#include "Shared/Elements/PlistPrefs.h"
#include "Shared/GameWrapper/CreateMoviePlayer.h"
#include "Shared/GameWrapper/IntroSequence.h"
#include "Shared/GameWrapper/OBApplication.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "Shared/WindowsCompat/LaunchClock.h"
#include "Shared/WindowsCompat/WinMessages.h"
#include "core/ConsoleBase.h"
#include "core/TextBuffer.h"
#include "engine/GameEngine.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/AlertPanel.h"
#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/EventLoop.h"
#include "platform/Cocoa/SystemLog.h"
#include "platform/Cocoa/Window.h"
#include "platform/GameShell/GameOpenGLView.h"
#include "platform/GameShell/GameThread.h"
#include "resource/Function.h"
#include "resource/Preferences.h"
#include "script/LuaCompat.h"
#include "script/ScriptGuard.h"
#include "script/ScriptManager.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

constinit LogChannel gGameAppDelegateLog("code", "GameAppDelegate", LogChannel::kWarning);

std::atomic<GameAppDelegate *> gMain{nullptr};
std::atomic<bool> gEventPassThrough{true};

// The boot script's outcome, watched by the console listener: loads failed before the engine ran,
// whether the game was already ended for a boot that did not load or for being unable to go on, and
// whether a later script's failed load was said.
std::atomic<uint32_t> gFailedLoadsAtStart{0};
std::atomic<bool> gBootFailureHandled{false};
std::atomic<bool> gLaterFailureSaid{false};
std::atomic<bool> gCouldNotGoOn{false};
// The display went away: the game ends with status 1 for it.
std::atomic<bool> gDisplayLost{false};
// What a windowed game that cannot start or go on shows on the main thread before it ends, with the
// text of the first error line of the scripts (else of the first error line at all).
enum class PanelToShow : int { kNone, kBootFailed, kNothingStarted, kStuck };
std::atomic<PanelToShow> gPanelToShow{PanelToShow::kNone};
std::mutex gFirstErrorMutex;
std::string gFirstScriptError;
std::string gFirstError;

// Creates every folder listed under "dataDirs" in the bundle's defaults, relative to the resource folder.
void CreateDataDirs() {
    ConstPropertyListRef dirs = PlistPrefs::Get().CopyDefaultsValue("dataDirs");
    if (!dirs || !dirs->Is(PropertyList::Kind::Array))
        return;
    for (const PropertyListRef &dir : dirs->Array())
        if (dir && dir->Is(PropertyList::Kind::String) && !dir->Text().empty())
            CreateDirectoryPath(dir->Text().c_str());
}

// The system log's level of a console line: the severity its writer gave, else errors for script
// errors and information for the rest.
int LevelOfConsoleLine(const TextBuffer::Line &line, const char *channel) {
    switch (line.mFlags & TextBuffer::Line::kSeverityMask) {
    case ConsoleBase::kDebug:
        return SystemLog::kDebug;
    case ConsoleBase::kInfo:
        return SystemLog::kInfo;
    case ConsoleBase::kWarning:
        return SystemLog::kWarning;
    case ConsoleBase::kError:
        return SystemLog::kError;
    default:
        return std::strcmp(channel, "ScriptError") == 0 ? SystemLog::kError : SystemLog::kInfo;
    }
}

const char *TextOfLogLevel(int level) {
    switch (level) {
    case SystemLog::kDebug:
        return "DEBUG";
    case SystemLog::kWarning:
        return "WARNING";
    case SystemLog::kError:
        return "ERROR";
    default:
        return "INFO";
    }
}

// A finished console line goes to the system log as "LEVEL [channel] text". A boot script that did
// not load ends the game: headless at once; windowed once the main thread has shown why, since the
// line's writer may hold locks that the panel's wait must not keep.
void CopyConsoleLine(const TextBuffer::Line &line) {
    const char *channel = line.mChannel ? line.mChannel : "Console";
    const int level = LevelOfConsoleLine(line, channel);
    std::string text = TextOfLogLevel(level);
    text += " [";
    text += channel;
    text += "] ";
    text += line.Text();
    SystemLog::Write(level, text.c_str());
    if (level == SystemLog::kError) {
        std::lock_guard<std::mutex> lock(gFirstErrorMutex);
        std::string &first = std::strcmp(channel, "ScriptError") == 0 ? gFirstScriptError : gFirstError;
        if (first.empty())
            first = line.Text();
    }
    if (ScriptManager::GetFailedLoadCount() == gFailedLoadsAtStart.load())
        return;
    if (!ScriptManager::GetCurrentScriptName().empty()) {
        // A script loaded later: the game goes on as far as it can.
        if (!gLaterFailureSaid.exchange(true))
            gGameAppDelegateLog.Warning(Cocoa::EventLoop::IsClaimed()
                                            ? "A script failed to load (see the lines before); the game goes on, and "
                                              "ends with status 1 when it is quit."
                                            : "A script failed to load (see the lines before); the headless run goes "
                                              "on, and ends with status 1 once no script is left to run.");
    } else if (!gBootFailureHandled.exchange(true)) {
        if (Cocoa::EventLoop::IsClaimed())
            gPanelToShow = PanelToShow::kBootFailed;
        else
            Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
    }
}

// Game thread: a windowed game that can never go on by itself (the engine's main loop found it) shows
// why and ends, unless it is already ending for a boot that did not load.
void ReportStuckGame(bool afterError, bool sceneWasOpen) {
    // A game whose display went away is ending already, and has said why. A game that is quitting
    // has had its scripts unwound: the engine finds nothing left to run before the close reaches
    // it, and that is the quit, not a game that could not go on.
    if (gDisplayLost.load() || ScriptGuard::Quitting())
        return;
    if (gBootFailureHandled.exchange(true))
        return;
    gCouldNotGoOn = true;
    gPanelToShow = !afterError ? PanelToShow::kNothingStarted : sceneWasOpen ? PanelToShow::kStuck : PanelToShow::kBootFailed;
}

// How long the main thread waits for the game thread to park before a panel shows anyway.
constexpr uint32_t kParkWaitMilliseconds = 200;

// Main thread: shows the panel over the game window (the game thread parked, a full screen given way
// to a window and the cursor shown while it is up), then gives the cursor and the game thread back,
// and the full screen when backToFullScreen says so for the answer. False, without the panel, when the
// game thread ended (or the application did) before it was parked. A game thread that does not reach
// a check-in within moments (a long C call, a blocking read, a wait) does not hold the panel back: it
// shows over the window as it is (the panel takes the window's place from the display, and draws what
// it uncovers again from the window's picture), and the game thread parks at its next check-in while
// it is up.
bool RunPanelOverTheGame(const Cocoa::AlertPanel &panel, bool (*backToFullScreen)(Cocoa::AlertPanel::Response),
                         Cocoa::AlertPanel::Response &answer) {
    // The game thread is parked before its window is changed: until then it may draw into it or close
    // it. A script running without yielding checks in at its guard's next call, until the panel ends.
    ScriptGuard::RequestCheckIn();
    const Park park = ParkGameThread(kParkWaitMilliseconds);
    if (park == Park::kNone) {
        ScriptGuard::CheckInDone();
        return false;
    }
    const bool parked = park == Park::kParked;
    BasicHWNDImpOBJC *window = GetGameWindowObject();
    GameOpenGLView *view = window ? window->renderView() : nullptr;
    if (window && parked)
        window->startTemporaryWindowedMode();
    const bool cursorWasVisible = view ? view->cursorVisible() : true;
    if (view)
        view->setCursorVisible(true);
    HideOtherWindows();
    answer = panel.RunModal(window ? window->getGameWindow() : nullptr);
    if (window && parked && window == GetGameWindowObject() && backToFullScreen(answer))
        window->doneTemporaryWindowedMode();
    if (view && window == GetGameWindowObject())
        view->setCursorVisible(cursorWasVisible);
    RestoreOtherWindows();
    SuspendGameThread(false);
    ScriptGuard::CheckInDone();
    return true;
}

// Main thread: why a windowed game cannot start (its boot did not load, or left nothing to run) or go
// on, in a panel over the game window with one button; the game ends afterwards.
void ShowWhyTheGameEnds(PanelToShow kind) {
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(gFirstErrorMutex);
        reason = gFirstScriptError.empty() ? gFirstError : gFirstScriptError;
    }
    if (kind == PanelToShow::kNothingStarted)
        reason = "The boot script opened no scene and left nothing to run: nothing can happen in the game.";
    else if (reason.empty())
        reason = kind == PanelToShow::kBootFailed ? "The game's boot script did not load."
                                                  : "The game met an error (see the lines on its standard error).";
    const Cocoa::AlertPanel panel(kind == PanelToShow::kStuck ? "The game cannot go on" : "The game cannot start",
                                  reason, "Quit");
    Cocoa::AlertPanel::Response answer = Cocoa::AlertPanel::kDismissed;
    // The game ends whatever the answer: a full screen is not brought back.
    RunPanelOverTheGame(panel, [](Cocoa::AlertPanel::Response) { return false; }, answer);
    Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
}

// The signals that end a program (interrupt, termination, the terminal's hang-up and quit) are taken
// by one thread of their own, which ends the game as a confirmed quit does; every other thread keeps
// them blocked.
class StopSignals {
public:
    explicit StopSignals(GameAppDelegate &app) : mApp(app) {
        sigemptyset(&mSignals);
        for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&mSignals, number);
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
            mApp.forceQuit();
        }
    }

    GameAppDelegate &mApp;
    std::atomic<bool> mEnding{false};
    sigset_t mSignals;
    sigset_t mPrevious;
    std::thread mWaiter;
};

// The seconds the game has to end once it was asked to: QUORVANE_QUIT_SECONDS when a positive number.
double QuitBoundSeconds() {
    const char *text = std::getenv("QUORVANE_QUIT_SECONDS");
    char *end = nullptr;
    const double seconds = text && *text ? std::strtod(text, &end) : 0.0;
    return end && *end == '\0' && seconds > 0.0 ? seconds : 5.0;
}

// The last resort: once the game was asked to end, a thread of its own waits for the application's
// end for the bound; past it, it names where the script was last seen, writes the preferences'
// kept copy (the stuck game thread holds the set itself) and ends the process with status 1. It
// costs nothing until the end was asked for.
class QuitWatch {
public:
    // The game was asked to end: the watch starts (once a run).
    static void Arm() {
        State &state = Get();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.armed)
            return;
        state.armed = true;
        state.ended = false;
        const uint32_t run = state.run;
        std::thread([run] { Watch(run); }).detach();
    }
    // The application ended in order: the watch ends without acting, and a new run may arm it.
    static void Ended() {
        State &state = Get();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.ended = true;
            state.armed = false;
            ++state.run;
        }
        state.changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool armed = false;
        bool ended = false;
        uint32_t run = 0;
    };
    // Never destroyed: a watch may still wait while the program's statics go.
    static State &Get() {
        static State *state = new State;
        return *state;
    }

    static void Watch(uint32_t run) {
        const double bound = QuitBoundSeconds();
        State &state = Get();
        {
            std::unique_lock<std::mutex> lock(state.mutex);
            if (state.changed.wait_for(lock, std::chrono::duration<double>(bound),
                                       [&] { return state.ended || state.run != run; }))
                return;
        }
        char seen[256];
        ScriptGuard::LastSeen(seen, sizeof seen);
        std::string path;
        const bool written = Preferences::WriteKeptCopy(path);
        char line[1024];
        std::snprintf(line, sizeof line,
                      "The game did not end within %g s after it was asked to; %s%s. %s%s, and it ends now with status 1.",
                      bound, seen[0] ? "its script was last seen running at " : "no script was seen running", seen,
                      written ? "The preferences are written to " : "The preferences could not be written",
                      written ? path.c_str() : "");
        // After a display that went away, its own ERROR has said why the game ends.
        if (gDisplayLost.load())
            gGameAppDelegateLog.Warning("%s", line);
        else
            gGameAppDelegateLog.Error("%s", line);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(1);
    }
};

void Idle(void *delegate) {
    static_cast<GameAppDelegate *>(delegate)->idle();
}

// The display went away (or the game's window on it was destroyed by another client), on the thread
// whose call into it found the connection broken (or the window gone), inside that call (see
// Cocoa::Display), which never returns: no thread may go on into SDL or the GL driver over the broken
// connection or the lost drawable, so the engine cannot shut down. The game ends here, at once, with
// status 1, its preferences written from the copy the engine keeps of them (none before it read them).
void OnDisplayLost(const char *display, Cocoa::Display::Loss loss) {
    gDisplayLost = true;
    if (loss == Cocoa::Display::Loss::kWindowDestroyed)
        gGameAppDelegateLog.Error("The game's window on the display \"%s\" was destroyed from outside (by another "
                                  "program); the game ends with status 1.",
                                  display);
    else
        gGameAppDelegateLog.Error("The display \"%s\" went away (the connection to it broke); the game ends with status 1.",
                                  display);
    std::string path;
    if (!Preferences::WriteKeptCopy(path) && !path.empty())
        gGameAppDelegateLog.Warning("The preferences could not be written to %s.", path.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

} // namespace

GameAppDelegate *GameAppDelegate::getMain() {
    return gMain.load();
}

void GameAppDelegate::getGameArea(int32_t &width, int32_t &height) {
    width = height = 0;
    BasicHWNDImpOBJC *object = GetGameWindowObject();
    if (!object)
        return;
    if (object->window) {
        object->window->ContentSize(width, height);
    } else if (object->now.mWide > 0 && object->now.mHigh > 0) {
        width = object->now.mWide;
        height = object->now.mHigh;
    } else {
        width = object->mWidth;
        height = object->mHeight;
    }
}

Cocoa::Window *GameAppDelegate::getGameWindow() const {
    if (mGameWindow)
        return mGameWindow;
    BasicHWNDImpOBJC *object = GetGameWindowObject();
    return object ? object->getGameWindow() : nullptr;
}

GameOpenGLView *GameAppDelegate::getGameResponder() const {
    if (mGameResponder)
        return mGameResponder;
    BasicHWNDImpOBJC *object = GetGameWindowObject();
    return object ? object->getResponder() : nullptr;
}

std::optional<Cocoa::Screen> GameAppDelegate::getGameScreen() const {
    Cocoa::Window *window = getGameWindow();
    return window ? Cocoa::Screen::OfWindow(*window) : std::nullopt;
}

bool GameAppDelegate::eventPassThrough() {
    return gEventPassThrough.load();
}

FunctionBase *GameAppDelegate::MakeConsoleListener() {
    return new Function<TextBuffer::Line>(&CopyConsoleLine);
}

int GameAppDelegate::run() {
    // A write to a stream nobody reads any more (a closed pipe, a launcher's log) loses only that
    // text; the game goes on. A write past the file-size limit fails as on a full disk (EFBIG)
    // instead of ending the game. Programs the game starts get both signals' defaults back.
    struct sigaction ignore {}, previousPipe {}, previousSize {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGXFSZ, &ignore, &previousSize);
    // The display may go away from its first use on (the question below connects to it).
    Cocoa::Display::SetLostHandler(&OnDisplayLost);
    // A display that is named but does not answer is not a headless run: nobody would see the game.
    if (std::string named, why; Cocoa::Display::NamedButUnreachable(named, why)) {
        Cocoa::Display::SetLostHandler(nullptr);
        gGameAppDelegateLog.Error("The display %s does not answer (%s); the game ends with status 1. To play without a "
                                  "window, start it with neither DISPLAY nor WAYLAND_DISPLAY set.",
                                  named.c_str(), why.empty() ? "no display server answers there" : why.c_str());
        sigaction(SIGPIPE, &previousPipe, nullptr);
        sigaction(SIGXFSZ, &previousSize, nullptr);
        return 1;
    }
    StopSignals signals(*this);
    applicationDidFinishLaunching();
    Cocoa::EventLoop::RunUntil(mTerminated);
    finishAfterQuit();
    Cocoa::Display::SetLostHandler(nullptr);
    QuitWatch::Ended();
    if (gDisplayLost.exchange(false)) {
        // Nothing may touch the broken connection, as the program's own end would.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(mExitStatus.load());
    }
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGXFSZ, &previousSize, nullptr);
    return mExitStatus.load();
}

void GameAppDelegate::finishAfterQuit() {
    if (gameThread.joinable())
        gameThread.join();
    ScriptGuard::Reset();
    Cocoa::EventLoop::SetEventHandler(nullptr);
    Cocoa::AlertPanel::SetParentUncoveredHandler(nullptr);
    Cocoa::EventLoop::RemoveTimers();
    Tovik::MovieHooks::Clear();
    StopIntroSequence(false);
    DestroyAppLock();
    GameAppDelegate *self = this;
    gMain.compare_exchange_strong(self, nullptr);
    Cocoa::AlertPanel::DismissPanels(false);
}

void GameAppDelegate::applicationDidFinishLaunching() {
    gMain = this;
    appThread = std::this_thread::get_id();
    Windows::StartLaunchClock();
    mThreadDone = true;
    mAppQuitThrown = false;
    mGameQuitThrown = false;
    mTerminated = false;
    ScriptGuard::Reset();
    Cocoa::AlertPanel::DismissPanels(false);
    StopIntroSequence(false);
    gEventPassThrough = true;
    CreateAppLock();
    // The display is started here, on the main thread, which owns the windows from now on.
    Cocoa::EventLoop::Claim();
    Cocoa::EventLoop::AddTimer(750, &Idle, this);
    Cocoa::EventLoop::SetEventHandler(&OBApplication::sendEvent);
    // While an alert is up over the game window the parked game thread repaints what it uncovers.
    Cocoa::AlertPanel::SetParentUncoveredHandler(&RepaintWhileParked);
    // The engine's splash sequence and script functions reach the movies through these.
    Tovik::MovieHooks::Set(&CreateMoviePlayer, [](bool first) { IntroSequence(first); });
    gameThread = std::thread([this] { mainWinThreadProc(); });
}

void GameAppDelegate::idle() {
    // The game ends by itself (a headless run's limit, a script's os.exit): it is watched as a quit.
    if (ScriptGuard::Quitting())
        QuitWatch::Arm();
    if (const PanelToShow kind = gPanelToShow.exchange(PanelToShow::kNone); kind != PanelToShow::kNone)
        ShowWhyTheGameEnds(kind);
    AppLockIdle(100);
}

void GameAppDelegate::mainWinThreadProc() {
    mGameThreadID = std::this_thread::get_id();
    GameThreadRegister();
    GameThreadSleep(1000);
    // The engine counts as running before the quit flags are read: a termination that sets them
    // after this read finds the thread running, and so ends the engine and waits for it; one that set
    // them before ends the thread here, before the engine starts.
    mThreadDone = false;
    if (mAppQuitThrown.load() || mGameQuitThrown.load()) {
        quitGameThread();
        return;
    }
    const char *resources = GetResourcePath();
    if (chdir(resources) != 0) {
        const int error = errno;
        if (error == ENOENT)
            gGameAppDelegateLog.Error("The data folder %s does not exist.", resources);
        else if (error == ENOTDIR)
            gGameAppDelegateLog.Error("The data folder %s is not a folder.", resources);
        else
            gGameAppDelegateLog.Error("The data folder %s cannot be entered: %s (err %d).", resources, std::strerror(error), error);
        mExitStatus = 1;
        quitGameThread();
        return;
    }
    CreateDataDirs();
    gEventPassThrough = false;
    GameEngine_SetConsoleListenerFactory(&GameAppDelegate::MakeConsoleListener);
    GameEngine_SetStuckHandler(&ReportStuckGame);
    const uint32_t failedLoads = ScriptManager::GetFailedLoadCount();
    gFailedLoadsAtStart = failedLoads;
    LuaCompat::ForgetExitStatus();
    gBootFailureHandled = false;
    gLaterFailureSaid = false;
    gCouldNotGoOn = false;
    gPanelToShow = PanelToShow::kNone;
    {
        std::lock_guard<std::mutex> lock(gFirstErrorMutex);
        gFirstScriptError.clear();
        gFirstError.clear();
    }
    // The engine's own result is not the program's: when it returns, the application ends normally,
    // unless a script it was given never loaded.
    const unsigned errorsAtStart = SystemLog::ErrorCount();
    GameThreadMain();
    GameEngine_SetStuckHandler(nullptr);
    GameEngine_SetConsoleListenerFactory(nullptr);
    if (const int status = LuaCompat::ExitStatus(); status >= 0) {
        // A script that ended the game with os.exit gave the run its status.
        mExitStatus = status;
    } else if (ScriptManager::GetFailedLoadCount() != failedLoads) {
        gGameAppDelegateLog.Error(
            "A script failed to load (see the lines before); the game ends with status 1.");
        mExitStatus = 1;
    } else if (gCouldNotGoOn.load()) {
        gGameAppDelegateLog.Error("The game could not go on (see the lines before); it ends with status 1.");
        mExitStatus = 1;
    } else if (const unsigned errors = SystemLog::ErrorCount() - errorsAtStart;
               errors != 0 && !Cocoa::EventLoop::IsClaimed()) {
        // Nobody watches a headless run: what went wrong shows in its status too.
        gGameAppDelegateLog.Error("The game met %u error(s) (see the lines before); the headless run ends with status 1.", errors);
        mExitStatus = 1;
    }
    quitGameThread();
}

void GameAppDelegate::quitGameThread() {
    // Closing the window hands work to the main thread, which serves it only while it waits for this
    // thread: the thread counts as done once that work is finished, not before.
    if (BasicHWNDImpOBJC *window = GetGameWindowObject()) {
        window->close();
        window->release();
    }
    mThreadDone = true;
    if (!mAppQuitThrown.load())
        terminate();
    GameThreadUnregister();
}

void GameAppDelegate::applicationDidBecomeActive() {
    GameOpenGLView::setApplicationActive(true);
}

void GameAppDelegate::applicationWillResignActive() {
    GameOpenGLView::setApplicationActive(false);
}

void GameAppDelegate::applicationWillHide() {
    if (mHidden.exchange(true))
        return;
    ScriptGuard::RequestCheckIn();
    const bool parked = ParkGameThread(kParkWaitMilliseconds) == Park::kParked;
    ScriptGuard::CheckInDone();
    BasicHWNDImpOBJC *window = parked ? GetGameWindowObject() : nullptr;
    mHiddenParked = parked;
    if (window)
        window->startTemporaryWindowedMode();
}

void GameAppDelegate::applicationDidUnhide() {
    if (!mHidden.exchange(false))
        return;
    if (BasicHWNDImpOBJC *window = mHiddenParked ? GetGameWindowObject() : nullptr)
        window->doneTemporaryWindowedMode();
    SuspendGameThread(false);
}

bool GameAppDelegate::terminate() {
    if (!applicationShouldTerminate())
        return false;
    applicationWillTerminate();
    mTerminated = true;
    Cocoa::EventLoop::Wake();
    return true;
}

bool GameAppDelegate::applicationShouldTerminate() {
    mAppQuitThrown = true;
    if (mThreadDone.load() || mGameQuitThrown.load() || mForcedQuit.load()) {
        if (mForcedQuit.load())
            mGameQuitThrown = true;
        return true;
    }
    if (AskQuit()) {
        mGameQuitThrown = true;
        return true;
    }
    mAppQuitThrown = false;
    mGameQuitThrown = false;
    return false;
}

void GameAppDelegate::applicationWillTerminate() {
    QuitWatch::Arm();
    mAppQuitThrown = true;
    // The logo and the intro movies end now, so the game thread reaches the engine's shutdown.
    StopIntroSequence(true);
    if (!mThreadDone.load() && !mGameQuitThrown.load() && !mForcedQuit.load()) {
        AskQuit();
        mGameQuitThrown = true;
    }
    // A script that runs without yielding is unwound, so that the engine reaches its shutdown.
    ScriptGuard::Quit();
    // The engine ends as when its window is closed: it shuts down and writes the preferences.
    if (!mThreadDone.load())
        Windows::PostMessage(nullptr, Windows::WM_CLOSE, 0, 0);
    // The game thread needs `AppLock`, its check-ins (a pause this thread holds or is waiting for,
    // when the quit came from work run inside that wait, is given back) and the main thread's work
    // to finish.
    if (std::this_thread::get_id() == appThread) {
        DestroyAppLock();
        SuspendGameThread(false);
    }
    while (!mThreadDone.load())
        Cocoa::EventLoop::ServePendingWork(20);
}

void GameAppDelegate::forceQuit() {
    QuitWatch::Arm();
    ScriptGuard::Quit();
    mForcedQuit = true;
    mGameQuitThrown = true;
    StopIntroSequence(true);
    // The main thread serves the quit only once an alert it shows (the quit question) has ended: the
    // alert is closed first, and answers as a confirmed quit; later ones answer at once.
    Cocoa::AlertPanel::DismissPanels(true);
    Cocoa::EventLoop::PerformOnMainThread([](void *delegate) { static_cast<GameAppDelegate *>(delegate)->terminate(); },
                                          this);
}

bool AskQuit() {
    return ShowQuitConfirmation();
}

bool ShowQuitConfirmation() {
    // The texts are shown as they are, never used as formats.
    Cocoa::AlertPanel panel(Bundle::LocalizedString("Elements", "quit_title"),
                            Bundle::LocalizedString("Elements", "quit_message"),
                            Bundle::LocalizedString("Elements", "quit_no"), Bundle::LocalizedString("Elements", "quit_yes"));
    // Escape, or closing the alert, keeps the game.
    panel.SetCancelResponse(Cocoa::AlertPanel::kDefault);
    // A question closed by a termination signal counts as a confirmed quit. The game then ends at
    // once: its full screen, which takes seconds to come back, is not brought back. A game that ended
    // before the question, or an application that ended while this waited, needs no question.
    Cocoa::AlertPanel::Response answer = Cocoa::AlertPanel::kDismissed;
    if (!RunPanelOverTheGame(panel, [](Cocoa::AlertPanel::Response r) { return r != Cocoa::AlertPanel::kDismissed; },
                             answer))
        return true;
    return answer == Cocoa::AlertPanel::kAlternate || answer == Cocoa::AlertPanel::kDismissed;
}
