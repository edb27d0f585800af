#pragma once
// The application's start: the main thread starts the launch clock and the game thread, then runs the
// event loop; the game thread settles in the resource folder, creates the data folders and runs the
// engine, and the application ends when it returns. An interrupt or termination signal ends the game
// as a quit does.
#include <atomic>

class FunctionBase;

class GameAppDelegate {
public:
    // Runs the whole application on the calling (main) thread; returns the process exit code: 1 when
    // the resource folder cannot be entered or a script (the boot script among them) failed to load.
    int run();

    // The game thread's body: settles in the resource folder, creates the data folders and runs the
    // engine; returns the exit code.
    int mainWinThreadProc();

    // The listener the shell adds to the engine's console: it copies every finished line, with its
    // channel, to the system log.
    static FunctionBase *MakeConsoleListener();

private:
    std::atomic<bool> mGameThreadDone{false};
};
