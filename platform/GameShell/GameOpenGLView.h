#pragma once
// The game's view inside the game window; it owns whether the game cursor shows.

namespace Cocoa {
class Window;
}

class GameOpenGLView {
public:
    // The view of the given window (null: a view without a window).
    explicit GameOpenGLView(const Cocoa::Window *window) : mWindow(window) {}

    // Records whether the game cursor should be visible and updates the cursor at once.
    void setCursorVisible(bool visible);
    bool cursorVisible() const { return mCursorVisible; }

private:
    const Cocoa::Window *mWindow;
    bool mCursorVisible = true;
};
