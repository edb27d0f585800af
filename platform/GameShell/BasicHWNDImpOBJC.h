#pragma once
// The one window object that stands for the game's HWND: it owns the game's window on the display,
// the game view and the current screen state, and carries the emulated window's procedure.
#include "Shared/WindowsCompat/WinTypes.h"
#include "platform/GameShell/ScreenState.h"

#include <atomic>
#include <string>

namespace Cocoa {
class Window;
}
class GameOpenGLView;

class BasicHWNDImpOBJC : public Windows::HWND__ {
public:
    // Makes a window object of the given size and title (null: no title) and its window; it becomes
    // the current window object. The caller holds the one reference. Null when it cannot be made.
    static BasicHWNDImpOBJC *initWith(int32_t width, int32_t height, const char *title);

    GameOpenGLView *renderView() const { return theView; }

    // Saves the current screen state (up to three deep) for the span of an alert panel; the game
    // window is never full screen here, so nothing else changes. Done returns to the saved state.
    void startTemporaryWindowedMode();
    void doneTemporaryWindowedMode();

    // Takes the window off the screen, drops the view and stops being the current window object.
    void close();

    // Drops the caller's reference; the last one destroys the object.
    void release();

    // The emulated window's procedure; null until set.
    Windows::WNDPROC userRefCon = nullptr;
    GameOpenGLView *theView = nullptr;
    Cocoa::Window *window = nullptr;
    ScreenState now;
    ScreenState stateStack[3];
    int32_t stateUsed = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::string mName;

private:
    BasicHWNDImpOBJC() = default;
    ~BasicHWNDImpOBJC();

    std::atomic<int32_t> mReferences{1};
};

// The current window object, or null before one exists and after it closed.
BasicHWNDImpOBJC *GetGameWindowObject();

// The current object's window on the display, or null.
Cocoa::Window *GetGameNSWindow();

// The current screen state's size; the outputs are left as they were without a window object.
void GetDisplaySize(int32_t &width, int32_t &height);

// Around an alert panel: the game has no windows besides its own, so hiding takes nothing off the
// screen; restoring brings the game window back to the front.
void HideOtherWindows();
void RestoreOtherWindows();
