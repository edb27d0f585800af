#pragma once
// The one window object that stands for the game's HWND: it owns the game's window on the display,
// the game view and the current screen state, and carries the emulated window's procedure.
#include "Shared/WindowsCompat/WinTypes.h"
#include "platform/GameShell/ScreenState.h"

#include <atomic>
#include <string>

namespace Cocoa {
class OpenGLContext;
class Window;
} // namespace Cocoa
class GameOpenGLView;

class BasicHWNDImpOBJC : public Windows::HWND__ {
public:
    // Makes a window object of the given size and title (null: no title) and its window; it becomes
    // the current window object. The caller holds the one reference. Null when it cannot be made.
    static BasicHWNDImpOBJC *initWith(int32_t width, int32_t height, const char *title);

    GameOpenGLView *renderView() const { return theView; }

    // Presents the game in the state (windowed at its size). The first reset makes the window on
    // the display and its OpenGL context (on the main thread); later ones only record the state.
    // The context becomes current on the calling thread, cleared to black. False when the state
    // has no area.
    bool resetToState(const ScreenState &state);

    // The Direct3D device's way in: presents the game windowed at the size (depth, rate, sync and
    // anti-aliasing are not chosen separately here; the window's pixel format serves them all).
    void openOnAdapter(uint32_t display, float width, float height, int32_t depth, bool fullscreen,
                       uint32_t rate, bool sync, int32_t fsaa);

    // Shows the frame drawn into the context.
    void present();

    // Saves the current screen state (up to three deep) for the span of an alert panel; the game
    // window is never full screen here, so nothing else changes. Done returns to the saved state.
    void startTemporaryWindowedMode();
    void doneTemporaryWindowedMode();

    // Takes the window off the screen, drops the context and the view and stops being the current
    // window object.
    void close();

    // Drops the caller's reference; the last one destroys the object.
    void release();

    // The emulated window's procedure; null until set.
    Windows::WNDPROC userRefCon = nullptr;
    GameOpenGLView *theView = nullptr;
    // Made by the first reset; until then the size queries answer mWidth x mHeight.
    Cocoa::Window *window = nullptr;
    Cocoa::OpenGLContext *context = nullptr;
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

// The current object's OpenGL context, or null (also headless).
Cocoa::OpenGLContext *GetGameGLContext();

// The current screen state's size; the outputs are left as they were without a window object.
void GetDisplaySize(int32_t &width, int32_t &height);

// Ends the wait state of start-up; no waiting indicator is shown on this platform.
void DoneWaitState();

// Around an alert panel: the game has no windows besides its own, so hiding takes nothing off the
// screen; restoring brings the game window back to the front.
void HideOtherWindows();
void RestoreOtherWindows();
