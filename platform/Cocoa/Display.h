#pragma once
// The display the game's windows, cursor and alert panels live on. With no display (no DISPLAY or
// WAYLAND_DISPLAY, or SDL's video that will not start) everything runs headless: the window objects
// still exist, without windows on screen.
#include <cstdint>
#include <vector>

namespace Cocoa {

class Display {
public:
    // True when a display is there; starts SDL's video the first time.
    static bool Available();

    // The size of the primary display's current mode; false (outputs untouched) when headless.
    static bool Size(int32_t &width, int32_t &height);

    // One mode of a display. Modes of 24 bits per pixel count as 32: the pixel is padded to a word.
    struct Mode {
        int32_t width = 0;
        int32_t height = 0;
        int32_t refreshRate = 0;
        int32_t bitsPerPixel = 0;

        // A mode of no size is none.
        bool IsSet() const { return width > 0 && height > 0; }
        bool operator==(const Mode &) const = default;
    };
    // Fills the identifiers of the active displays (never 0), at most `capacity`, and answers their
    // number; -1 when the list cannot be read (also headless).
    static int32_t ActiveDisplays(uint32_t *displays, int32_t capacity);
    // The modes a display offers; false for an unknown display.
    static bool AvailableModes(uint32_t display, std::vector<Mode> &modes);
    static bool CurrentMode(uint32_t display, Mode &mode);
    // The display's best mode for the depth and size (and refresh rate, when not 0): the smallest of
    // the given depth that holds the size; none when no mode does.
    static Mode BestMode(uint32_t display, int32_t bitsPerPixel, int32_t width, int32_t height,
                         double refreshRate = 0.0);
    // The display's rectangle in desktop coordinates (origin at the top-left); false when unknown.
    static bool Bounds(uint32_t display, int32_t &x, int32_t &y, int32_t &width, int32_t &height);
    // The display the game uses when none is named: the first one; 0 headless.
    static uint32_t Main();
};

} // namespace Cocoa
