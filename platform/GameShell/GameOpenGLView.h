#pragma once
// The game's view inside the game window: it owns whether the game cursor shows, and it turns the
// display's mouse, wheel, key and window events into the window messages the engine reads.
#include <cstdint>

union SDL_Event;

namespace Cocoa {
class Window;
}

class GameOpenGLView {
public:
    // The view of the given window (null: a view without a window yet).
    explicit GameOpenGLView(const Cocoa::Window *window) : mWindow(window) {}
    ~GameOpenGLView();
    GameOpenGLView(const GameOpenGLView &) = delete;
    GameOpenGLView &operator=(const GameOpenGLView &) = delete;

    // The view now shows in the window; the cursor takes the visibility the game wants.
    void viewDidMoveToWindow(const Cocoa::Window *window);

    // Records whether the game cursor should be visible and updates the cursor at once.
    void setCursorVisible(bool visible);
    bool cursorVisible() const { return mCursorVisible; }
    // Makes the view show a cursor of R, G, B, A bytes (row by row) with the hot spot; the previous
    // one is freed. False when the display cannot make it; without a window on the display there is
    // nothing to show, and the answer is true.
    bool setCursorImage(const uint8_t *rgba, int32_t width, int32_t height, int32_t hotSpotX, int32_t hotSpotY);

    // Where the translated window messages go (the emulated window's queue); null drops them.
    using MessagePoster = void (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);
    static void setMessagePoster(MessagePoster poster);

    // On the main thread: posts the window messages of one display event.
    static void dispatchEvent(const SDL_Event &event);

    // The virtual-key code of a key (its character without modifiers); 0 for keys without one.
    static uint32_t virtualKeyForKeycode(int32_t keycode);

private:
    const Cocoa::Window *mWindow;
    bool mCursorVisible = true;
    void *mCursor = nullptr;
};
