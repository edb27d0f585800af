#pragma once
// The game view, the content of the game window: it turns the display's mouse, wheel, key and
// modifier events into the window messages the engine reads, and owns the mouse cursor (whether it
// shows, and whether the game owns the pointer). Events arrive on the main thread; the cursor calls
// come from the game thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

union SDL_Event;
struct SDL_KeyboardEvent;

namespace Cocoa {
class Window;
}

class GameOpenGLView {
public:
    // Modifier flags of key events, as the view tracks them.
    static constexpr uint32_t kShiftFlag = 0x20000;
    static constexpr uint32_t kControlFlag = 0x40000;
    static constexpr uint32_t kOptionFlag = 0x80000;
    static constexpr uint32_t kCommandFlag = 0x100000;

    GameOpenGLView() = default;
    ~GameOpenGLView();
    GameOpenGLView(const GameOpenGLView &) = delete;
    GameOpenGLView &operator=(const GameOpenGLView &) = delete;

    // The view now shows in the window: its fields start again; the cursor takes the visibility the
    // game wants.
    void viewDidMoveToWindow(Cocoa::Window *window);

    bool cursorVisible() const { return mWantVisible; }
    // Records whether the game wants the cursor visible and re-evaluates the cursor.
    void setCursorVisible(bool visible);
    bool canUseBigCursors() const { return mBigMouse; }
    // Records the system cursor's visibility (after a display-mode switch).
    void resetSystemCursorFlagTo(bool visible) { mSystemMouseVisible = visible; }
    bool ownMouse() const { return mOwnMouse; }

    // Re-evaluates the cursor at the pointer's current position (the mouse-watch timer's tick).
    void watchMouse();
    // Decides whether the game owns the pointer at the point (view coordinates, origin top-left),
    // shows or hides the cursor and posts WM_MOUSEMOVE with the point (clamped or centred).
    void updateMouseTo(double x, double y, bool stayLocked, bool forceVisible);

    void mouseMoved(double x, double y);
    // A left press with Control held is a right press, and so is its release.
    void mouseDown(double x, double y, uint32_t modifierFlags);
    void mouseUp(double x, double y);
    void rightMouseDown(double x, double y);
    void rightMouseUp(double x, double y);
    void scrollWheel(float deltaY);

    // One key event: the characters without and with modifiers, index by index.
    void keyDown(const std::u32string &charactersIgnoringModifiers, const std::u32string &characters,
                 uint32_t modifierFlags);
    void keyUp(const std::u32string &charactersIgnoringModifiers, const std::u32string &characters,
               uint32_t modifierFlags);
    // Posts WM_CHAR (down only), the changed modifier keys and WM_KEYDOWN / WM_KEYUP of one key.
    bool handleKey(uint32_t character, uint32_t characterWithModifiers, bool down, uint32_t modifierFlags);
    void flagsChanged(uint32_t modifierFlags);
    void addWindowMessageForModifiers(uint32_t modifierFlags);
    // Bit 0 Command, 1 Control, 2 Shift, 3 Option.
    static uint32_t convertModifiers(uint32_t modifierFlags);

    // The translation of one display event of the game window (main thread).
    void handleEvent(const SDL_Event &event);
    // The characters and modifier flags of a key event: without modifiers from the key, with
    // modifiers from the text it typed (empty: none).
    static uint32_t characterOfKey(const SDL_KeyboardEvent &key);
    static uint32_t modifierFlagsOf(uint16_t sdlModifiers);

    // The DirectInput key code of a character; the keypad flag picks the keypad's digits.
    static uint8_t DInputScanCodeFromUnicode(uint32_t character, bool wasNumPad);

    // Where the translated window messages go (the emulated window's queue); null drops them.
    using MessagePoster = void (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);
    static void setMessagePoster(MessagePoster poster);

    // Whether the application is active (the game has focus only then); true at start.
    static void setApplicationActive(bool active);
    static bool applicationActive();

    // The main thread has paused the game thread: the view does not draw.
    std::atomic<bool> mThreadNotRendering{false};

private:
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) const;
    void applyCursor(bool forceVisible);

    Cocoa::Window *mWindow = nullptr;
    bool mHardwareMouse = true;
    bool mBigMouse = true;
    bool mWantVisible = true;
    std::mutex mMouseLock;
    bool mOwnMouse = false;
    // A remembered pointer position; nothing assigns it.
    double mLastX = 0.0;
    double mLastY = 0.0;
    bool mWasRightClick = false;
    bool mSystemMouseVisible = true;
    uint32_t mWinMsgKnownModifierKeys = 0;
    // The mouse-watch timer is made once, with the first window.
    bool mWatchTimer = false;
};
