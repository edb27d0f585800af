#pragma once
// The application's start, its two threads and its end. The main thread runs the event loop and
// owns the windows; the game thread settles in the resource folder, creates the data folders and
// runs the engine. A quit request while the game runs asks the user first; a confirmed quit (and an
// interrupt, termination, hang-up or quit signal, or the display going away) ends the engine as
// closing its window does, so that it shuts down and writes the preferences. The application ends
// when the game thread has finished; a game thread that has not within a bound after the quit is
// named, and the process ends without it, its preferences written from the engine's kept copy.
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/Cocoa/Screen.h"

class FunctionBase;
class GameOpenGLView;
namespace Cocoa {
class Window;
}

class GameAppDelegate {
public:
    GameAppDelegate() = default;
    GameAppDelegate(const GameAppDelegate &) = delete;
    GameAppDelegate &operator=(const GameAppDelegate &) = delete;

    // The delegate of the running application, or null.
    static GameAppDelegate *getMain();

    // Runs the whole application on the calling (main) thread; returns the process exit status: 1
    // when the resource folder cannot be entered or a script (the boot script among them) failed to
    // load, else 0.
    int run();

    // Main thread: the start (launch clock, `AppLock`, idle timer, game thread).
    void applicationDidFinishLaunching();
    // Main thread, every 0.75 s: the game thread's window for taking `AppLock`; first the alert of a
    // boot that did not load, when the console listener noted one.
    void idle();
    // The game thread's body.
    void mainWinThreadProc();
    // The end of the game thread: closes what is left of the window and asks the application to end
    // (unless it is ending already).
    void quitGameThread();

    void applicationDidBecomeActive();
    void applicationWillResignActive();
    // Hiding (the window minimised) parks the game thread and gives full screen way to a window.
    void applicationWillHide();
    void applicationDidUnhide();

    // Asks the application to end: when the game runs, the user confirms first. True when it ended.
    bool terminate();
    // Whether the application may end now (asks the user while the game runs).
    bool applicationShouldTerminate();
    // Ends the game (when a quit was confirmed or forced) and waits until the game thread finished.
    void applicationWillTerminate();

    // A quit that asks nobody (an interrupt or termination signal): ends the game as a confirmed quit.
    void forceQuit();
    // Main thread, once the loop ended (or in place of its end): waits for the game thread and puts
    // the application's parts away.
    void finishAfterQuit();

    // The listener the shell adds to the engine's console: it copies every finished line, with its
    // channel, to the system log, and ends the game when its boot script did not load (windowed, after
    // an alert over the game window that shows the first script error line's text).
    static FunctionBase *MakeConsoleListener();

    // The game's area, which movies are shown over: the game window's content size (the size it is
    // to have while it has no window on the display); 0 x 0 without a window object.
    static void getGameArea(int32_t &width, int32_t &height);

    // The game window and view: the delegate's own when it has them (it has none here), else the
    // window object's; null without either.
    Cocoa::Window *getGameWindow() const;
    GameOpenGLView *getGameResponder() const;
    // The screen the game window is on; none without a window on the display.
    std::optional<Cocoa::Screen> getGameScreen() const;
    // The game thread (the default id until it started) and the main thread.
    std::thread::id mainGameThread() const { return mGameThreadID.load(); }
    std::thread::id mainAppThread() const { return appThread; }

    // While set (until the engine starts), events get the standard handling only.
    static bool eventPassThrough();

private:
    std::atomic<bool> mThreadDone{true};
    std::atomic<bool> mAppQuitThrown{false};
    std::atomic<bool> mGameQuitThrown{false};
    // A quit that asks nobody was requested: a declined quit still in progress cannot undo it.
    std::atomic<bool> mForcedQuit{false};
    std::atomic<bool> mTerminated{false};
    std::atomic<bool> mHidden{false};
    // Whether the hide parked the game thread (and so gave a full screen way to a window).
    bool mHiddenParked = false;
    std::atomic<int> mExitStatus{0};
    Cocoa::Window *mGameWindow = nullptr;
    GameOpenGLView *mGameResponder = nullptr;
    std::thread gameThread;
    std::atomic<std::thread::id> mGameThreadID{};
    std::thread::id appThread;
};

// Runs the quit confirmation and answers it.
bool AskQuit();
// The quit alert ("quit_no" the default button, "quit_yes" the alternate): true when the user
// confirms; the game thread is parked and the presentation windowed while the alert is up. True
// without an alert when the game thread ended, or the application was ended, before it was parked.
bool ShowQuitConfirmation();
