#pragma once
// One top-level window on the display. Headless (see Display) the object still exists and answers
// its queries from the size it was made with, without a window on screen.
#include <cstdint>
#include <string>

struct SDL_Window;

namespace Cocoa {

// A point in window coordinates: origin at the bottom-left corner, y upwards.
struct Point {
    double x;
    double y;
};

class PixelFormat;

class Window {
public:
    // A hidden window stays off the screen until OrderFront; a window made hidden only to carry an
    // OpenGL drawable is never ordered front. The drawable has the pixel format's buffers (null: a
    // double-buffered one with a depth buffer).
    Window(int32_t width, int32_t height, const std::string &title, bool hidden = false,
           const PixelFormat *format = nullptr);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Takes the window off the screen for good; the object keeps answering its queries.
    void Close();

    bool IsOnScreen() const { return mNative != nullptr; }
    SDL_Window *Native() const { return mNative; }

    double FrameHeight() const;

    // The size of the content area; headless, the size the window was made with.
    void ContentSize(int32_t &width, int32_t &height) const;
    // The frame (content and decorations) in screen coordinates, origin at the top-left corner of
    // the screen; headless, the content size at the origin.
    void FrameRect(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const;

    // Where the mouse is, relative to this window; (0, frame height), its top-left corner, when headless.
    Point MouseLocation() const;

    void SetCursorShown(bool shown) const;
    // Moves the pointer to the point of the content area (origin at the top-left); false headless.
    bool WarpMouse(int32_t x, int32_t y) const;

    // Shows the window, brings it to the front and gives it the keyboard.
    void OrderFront() const;
    // Takes the window off the screen until the next OrderFront.
    void OrderOut() const;
    bool IsVisible() const;
    bool IsKey() const;

    void SetTitle(const std::string &title) const;
    void SetContentSize(int32_t width, int32_t height);
    // Moves the frame's top-left corner to the point (desktop coordinates, origin at the top-left).
    void SetFrameOrigin(int32_t x, int32_t y) const;

    // Covers the display in the mode (width, height, refresh rate); false when the display refuses.
    bool EnterFullscreen(int32_t width, int32_t height, int32_t refreshRate);
    // Back to a window; the display returns to the mode it had.
    void LeaveFullscreen();
    bool IsFullscreen() const;

private:
    // Whether the window is on a display that is still there: a display that went away takes its
    // windows with it, and nothing is asked of it (some changes wait for the display's answer).
    bool Changeable() const;

    SDL_Window *mNative = nullptr;
    // Its X window, watched for a destruction by another client (0: none).
    unsigned long mXWindow = 0;
    int32_t mWidth;
    int32_t mHeight;
};

} // namespace Cocoa
