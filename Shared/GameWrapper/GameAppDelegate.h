#pragma once
// The application's start: the main thread starts the launch clock and the game thread, then runs the
// event loop; the game thread settles in the resource folder, creates the data folders and runs the
// engine, and the application ends when it returns.
#include <atomic>

class GameAppDelegate {
public:
    // Runs the whole application on the calling (main) thread; returns the process exit code.
    int run();

    // The game thread's body: settles in the resource folder, creates the data folders and runs the
    // engine; returns the exit code (1 when the resource folder cannot be entered).
    int mainWinThreadProc();

private:
    std::atomic<bool> mGameThreadDone{false};
};
