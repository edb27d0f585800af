#include "platform/Cocoa/Window.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/PixelFormat.h"

#include <SDL.h>

#include <memory>

// Last: Xlib defines names (Window, None, Status) that others use.
#ifdef COCOA_HAS_XLIB
#include <SDL_syswm.h>
#endif

namespace Cocoa {
namespace {

// The X window under an SDL window, and SDL's connection it lives on; 0 on another kind of display.
unsigned long XWindowOf(SDL_Window *native, void *&xDisplay) {
    xDisplay = nullptr;
#ifdef COCOA_HAS_XLIB
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (native && SDL_GetWindowWMInfo(native, &info) && info.subsystem == SDL_SYSWM_X11) {
        xDisplay = info.info.x11.display;
        return static_cast<unsigned long>(info.info.x11.window);
    }
#else
    (void)native;
#endif
    return 0;
}

} // namespace

Window::Window(int32_t width, int32_t height, const std::string &title, bool hidden, const PixelFormat *format)
    : mWidth(width), mHeight(height) {
    if (width <= 0 || height <= 0 || !Display::Available())
        return;
    // The game draws into this window with OpenGL. The pixel format is chosen with the window, so
    // the attributes go first.
    if (format) {
        format->Apply();
    } else {
        PixelFormat::Attributes attributes;
        attributes.depthBits = 24;
        PixelFormat::Apply(attributes);
    }
    mNative = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : 0));
    // Another client may destroy it: the game then ends as when the display goes away.
    void *xDisplay = nullptr;
    mXWindow = XWindowOf(mNative, xDisplay);
    Display::WatchWindow(xDisplay, mXWindow);
}

Window::~Window() {
    Close();
}

void Window::Close() {
    if (!mNative)
        return;
    // Its destruction from here on is the program's own.
    Display::UnwatchWindow(mXWindow);
    mXWindow = 0;
    // A display that went away takes its windows with it: nothing is sent over the broken connection.
    if (!Display::Lost())
        SDL_DestroyWindow(mNative);
    mNative = nullptr;
}

bool Window::Changeable() const {
    return mNative && !Display::Lost();
}

double Window::FrameHeight() const {
    if (!mNative)
        return mHeight;
    int width = 0, height = 0;
    SDL_GetWindowSize(mNative, &width, &height);
    return height;
}

void Window::ContentSize(int32_t &width, int32_t &height) const {
    width = mWidth;
    height = mHeight;
    if (mNative) {
        int w = 0, h = 0;
        SDL_GetWindowSize(mNative, &w, &h);
        width = w;
        height = h;
    }
}

void Window::FrameRect(int32_t &x, int32_t &y, int32_t &width, int32_t &height) const {
    ContentSize(width, height);
    x = 0;
    y = 0;
    if (!mNative)
        return;
    int left = 0, top = 0, right = 0, bottom = 0, windowX = 0, windowY = 0;
    SDL_GetWindowPosition(mNative, &windowX, &windowY);
    // Without a window manager there are no decorations, and the call says so by failing.
    if (SDL_GetWindowBordersSize(mNative, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    x = windowX - left;
    y = windowY - top;
    width += left + right;
    height += top + bottom;
}

Point Window::MouseLocation() const {
    const double frameHeight = FrameHeight();
    if (!mNative)
        return {0.0, frameHeight};
    // The global position works without pumping events on this thread.
    int mouseX = 0, mouseY = 0, windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    SDL_GetWindowPosition(mNative, &windowX, &windowY);
    return {static_cast<double>(mouseX - windowX), frameHeight - static_cast<double>(mouseY - windowY)};
}

void Window::SetCursorShown(bool shown) const {
    if (Changeable())
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool Window::WarpMouse(int32_t x, int32_t y) const {
    if (!Changeable())
        return false;
    SDL_WarpMouseInWindow(mNative, x, y);
    return true;
}

void Window::OrderFront() const {
    if (!Changeable())
        return;
    SDL_ShowWindow(mNative);
    SDL_RaiseWindow(mNative);
}

void Window::OrderOut() const {
    if (Changeable())
        SDL_HideWindow(mNative);
}

bool Window::IsVisible() const {
    return mNative && (SDL_GetWindowFlags(mNative) & SDL_WINDOW_SHOWN) != 0;
}

bool Window::IsKey() const {
    return mNative && (SDL_GetWindowFlags(mNative) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Window::SetTitle(const std::string &title) const {
    if (Changeable())
        SDL_SetWindowTitle(mNative, title.c_str());
}

void Window::SetContentSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0)
        return;
    mWidth = width;
    mHeight = height;
    if (Changeable())
        SDL_SetWindowSize(mNative, width, height);
}

void Window::SetFrameOrigin(int32_t x, int32_t y) const {
    if (!Changeable())
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(mNative, &top, &left, &bottom, &right) != 0)
        top = left = 0;
    SDL_SetWindowPosition(mNative, x + left, y + top);
}

bool Window::EnterFullscreen(int32_t width, int32_t height, int32_t refreshRate) {
    if (!Changeable())
        return false;
    SDL_DisplayMode mode{};
    mode.w = width;
    mode.h = height;
    mode.refresh_rate = refreshRate;
    return SDL_SetWindowDisplayMode(mNative, &mode) == 0 && SDL_SetWindowFullscreen(mNative, SDL_WINDOW_FULLSCREEN) == 0;
}

void Window::LeaveFullscreen() {
    if (Changeable() && IsFullscreen())
        SDL_SetWindowFullscreen(mNative, 0);
}

bool Window::IsFullscreen() const {
    return mNative && (SDL_GetWindowFlags(mNative) & SDL_WINDOW_FULLSCREEN) != 0;
}

} // namespace Cocoa
