#pragma once
// The display the game's windows, cursor and alert panels live on. With no display (no DISPLAY or
// WAYLAND_DISPLAY, or SDL's video that will not start) everything runs headless: the window objects
// still exist, without windows on screen.
#include <cstdint>

namespace Cocoa {

class Display {
public:
    // True when a display is there; starts SDL's video the first time.
    static bool Available();

    // The size of the primary display's current mode; false (outputs untouched) when headless.
    static bool Size(int32_t &width, int32_t &height);
};

} // namespace Cocoa
