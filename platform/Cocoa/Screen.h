#pragma once
// One screen of the desktop: the display it shows (its device description's "NSScreenNumber") and
// its frame. Headless there are no screens.
#include <cstdint>
#include <optional>

namespace Cocoa {

class Window;

struct Screen {
    // The display the screen shows.
    uint32_t screenNumber = 0;
    // The frame in desktop coordinates, origin at the top-left.
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    // The screen that shows the display; none for an unknown display.
    static std::optional<Screen> ForDisplay(uint32_t display);
    // The screen that holds the window (the one with most of it); none while it is off the display.
    static std::optional<Screen> OfWindow(const Window &window);
};

} // namespace Cocoa
