#include "platform/Cocoa/Window.h"

#include "platform/Cocoa/Display.h"

#include <SDL.h>

namespace Cocoa {

Window::Window(int32_t width, int32_t height, const std::string &title, bool hidden)
    : mWidth(width), mHeight(height) {
    if (width <= 0 || height <= 0 || !Display::Available())
        return;
    // The game draws into this window with OpenGL: a double-buffered compatibility-profile context
    // with a depth buffer. The pixel format is chosen with the window, so the attributes go first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    mNative = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : 0));
}

Window::~Window() {
    Close();
}

void Window::Close() {
    if (!mNative)
        return;
    SDL_DestroyWindow(mNative);
    mNative = nullptr;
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
    if (mNative)
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void Window::OrderFront() const {
    if (mNative)
        SDL_RaiseWindow(mNative);
}

} // namespace Cocoa
