#pragma once
// The one window object that stands for the game's HWND (it lives beside the HWND type of the Win32
// emulation, above the platform layers it uses). It owns everything the game draws into: the game
// window on the display (whose frame from the window manager carries the title bar), the game view
// and the OpenGL context the Direct3D emulation draws with. It keeps the current screen state,
// switches between windowed and full-screen presentation, and keeps a stack of three saved states
// for the temporary windowed mode. Headless the object exists without a window or context and
// answers its queries from the sizes it was given.
#include "Shared/WindowsCompat/WinTypes.h"
#include "platform/Cocoa/Screen.h"
#include "platform/GameShell/ScreenState.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace Cocoa {
class OpenGLContext;
class PixelFormat;
class Window;
} // namespace Cocoa
class GameOpenGLView;

class BasicHWNDImpOBJC : public Windows::HWND__ {
public:
    // Makes a window object of the given size and name (null: none), without windows yet; it becomes
    // the current window object. The caller holds the one reference. Null when it cannot be made.
    static BasicHWNDImpOBJC *initWith(int32_t width, int32_t height, const char *name);

    // Builds a state from the Direct3D device's reset parameters and, when the state can be used,
    // resets to it. The short form opens at any refresh rate, with sync and without multisampling.
    void openOnAdapter(uint32_t display, float width, float height, int32_t depth, bool fullscreen,
                       int32_t rate, bool sync, int32_t fsaa);
    void openOnAdapter(uint32_t display, float width, float height, int32_t depth, bool fullscreen);

    // Tears the presentation down and builds it for the state: the first time it makes the window,
    // view and context, later it adapts them. The context is left current on the calling thread,
    // cleared to black, with the state's swap interval. A failure is logged; the presentation then
    // stays without windows.
    void resetToState(const ScreenState &state, uint32_t display);
    // Creates the game window, the context and attaches the view (throws Tovik::osExcept).
    void makeToState(const ScreenState &state, uint32_t display);
    // Adapts the existing window to the state.
    void changeToState(const ScreenState &state, uint32_t display);
    // Hides the window and leaves full screen.
    void prepareForReset();
    // Destroys the window, the view and the context; the object stops being the current one.
    void close();
    // Drops the caller's reference; the last one destroys the object.
    void release();

    bool isFullscreen() const { return now.mFullscreen; }
    // Shows the finished frame of the context.
    void present();
    GameOpenGLView *getResponder() const { return theView; }
    GameOpenGLView *renderView() const { return theView; }
    Cocoa::Window *getGameWindow() const { return window; }

    // The wait panel: no waiting indicator is shown on this platform, so these only keep its state.
    void createWaitPanel();
    void startWaitState();
    void doneWaitState();

    // Saves `now` (up to three deep) and gives a full-screen presentation way to a window; done
    // returns to the saved state.
    void startTemporaryWindowedMode();
    void doneTemporaryWindowedMode();

    // Sends present to the current window object.
    static void presentCurrent();
    // Completes a state for the display: full-screen mode and depths, then the pixel-format search
    // that lowers multisampling, stencil and depth until a format exists. False when the state cannot
    // be used (no full-screen mode, or a windowed state without area).
    static bool prepareScreenStateForUse(ScreenState &state, uint32_t display);
    // The pixel format of a state (null: the display has none).
    static std::unique_ptr<Cocoa::PixelFormat> createPixelFormatForState(const ScreenState &state, uint32_t display,
                                                                         bool doubleBuffered);

    // The display the object is on (0 until the first reset: the main display).
    uint32_t display = 0;
    // Made by the first reset; until then the size queries answer mWidth x mHeight.
    Cocoa::Window *window = nullptr;
    GameOpenGLView *theView = nullptr;
    Cocoa::OpenGLContext *context = nullptr;
    // The current state and the saved ones of the temporary windowed mode (element 0 is the top).
    ScreenState now;
    ScreenState stateStack[3];
    int32_t stateUsed = 0;
    bool mWaitPanel = false;
    bool mWaitShown = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::string mName;
    bool firstTimeEver = true;
    // The emulated window's procedure; null until set.
    Windows::WNDPROC userRefCon = nullptr;

private:
    BasicHWNDImpOBJC() = default;
    ~BasicHWNDImpOBJC();

    // Destroys the window and the context on the main thread.
    void DestroyPresentation();

    std::atomic<int32_t> mReferences{1};
};

// The current window object, or null before one exists and after it closed.
BasicHWNDImpOBJC *GetGameWindowObject();
// The current object's window on the display, or null.
Cocoa::Window *GetGameNSWindow();
// The current object's OpenGL context, or null (also headless).
Cocoa::OpenGLContext *GetGameGLContext();
// The current object's display, or 0.
uint32_t GetGameDisplay();
// The screen that shows the current object's display (display 0 stands for the main one); none
// without a window object or headless.
std::optional<Cocoa::Screen> GetGameWindowScreen();
// The display a screen shows; 0 for no screen.
uint32_t DisplayForScreen(const std::optional<Cocoa::Screen> &screen);
// The current state's size; the outputs are left as they were without a window object.
void GetDisplaySize(int32_t &width, int32_t &height);
// The rectangle of the current display (desktop coordinates, origin at the top-left); left as the
// caller passed it without a window object or display.
void GetScreenBounds(int32_t &x, int32_t &y, int32_t &width, int32_t &height);
// The same as top, left, bottom, right kept to 16 bits.
void GetScreenBoundsRect(int16_t &top, int16_t &left, int16_t &bottom, int16_t &right);
// Moves the pointer to the centre of the game view when the view owns it; the centre (view
// coordinates) goes to the outputs that are given.
bool CenterCursorInGameView(int32_t *x, int32_t *y);
// Whether a context had to be made without sharing since the last call; clears the mark.
bool TakeContextRecreated();

// The class method present of the window object.
void PresentGameWindow();
void StartWaitState();
// Ends the wait state of start-up.
void DoneWaitState();
// Around an alert panel: the game has no other windows, so hiding takes nothing off the screen;
// restoring brings the game window back to the front and gives it the keyboard.
void HideOtherWindows();
void RestoreOtherWindows();
