/*
 * Builds a Screen from a display number or a window; the window path finds its display and ends in
 * ForDisplay, so both give an empty optional on failure.
 */
#include "platform/Cocoa/Screen.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

namespace Cocoa {

std::optional<Screen> Screen::ForDisplay(uint32_t display) {
    Screen screen;
    if (display == 0 || !Display::Bounds(display, screen.x, screen.y, screen.width, screen.height))
        return std::nullopt;
    screen.screenNumber = display;
    return screen;
}

std::optional<Screen> Screen::OfWindow(const Window &window) {
    if (!window.Native())
        return std::nullopt;
    const int index = SDL_GetWindowDisplayIndex(window.Native());
    if (index < 0)
        return std::nullopt;
    // SDL counts displays from 0, but 0 means no display here: index 0 becomes 1.
    return ForDisplay(static_cast<uint32_t>(index) + 1);
}

} // namespace Cocoa
