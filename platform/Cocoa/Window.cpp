#include "platform/Cocoa/Window.h"

#include "platform/Cocoa/Display.h"

#include <SDL.h>

namespace Cocoa {

Window::Window(int32_t width, int32_t height, const std::string &title) : mHeight(height) {
    if (width <= 0 || height <= 0 || !Display::Available())
        return;
    // The game draws into this window with OpenGL.
    mNative = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL);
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
