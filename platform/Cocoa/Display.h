#pragma once
// The display the game's windows, cursor and alert panels live on. With no display (no DISPLAY or
// WAYLAND_DISPLAY, or SDL's video that will not start) everything runs headless: the window objects
// still exist, without windows on screen.
#include <cstdint>
#include <string>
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

    // Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY) whose video did not
    // start: `named` receives "DISPLAY=:99" (or the Wayland one), `why` what the system said.
    static bool NamedButUnreachable(std::string &named, std::string &why);

    // The connection to the display broke (its server ended, a remote session dropped, the client
    // killed from outside): called once, on the thread whose call into the display found it, inside
    // that call. That call never returns (one into an own connection fails and returns): the thread
    // waits there for the program's end, which the handler brings without waiting for any other
    // thread. Without a handler the program ends at once with status 1. Null removes it.
    // What was lost: the connection, or a window of the program's that another client destroyed
    // (nothing can draw there any more, and nobody sees the game); the program ends alike.
    enum class Loss { kConnection, kWindowDestroyed };
    using LostHandler = void (*)(const char *display, Loss loss);
    static void SetLostHandler(LostHandler handler);
    // Whether the connection broke: nothing draws or changes windows on it from then on.
    static bool Lost();
    // A connection the program owns (the alert placement's, which draws nothing): a call into it that
    // finds it broken fails and returns once the lost handler was told. Nothing is sent over it from then on,
    // nor is it closed: closing waits on what the broken call left held.
    static void OwnConnection(void *xDisplay);
    // A connection found closed by the server outside Xlib (a wait that watches its socket): as a
    // call that finds it broken, on this thread, which does not return from here.
    [[noreturn]] static void ConnectionClosed(void *xDisplay);
    // Before such a connection is closed.
    static void DisownConnection(void *xDisplay);

    // A window of the program's on the display (its X window, on the connection `xDisplay`, which
    // selects the window's structure events), from when it is made until the program itself
    // destroys it: one that another client destroys meanwhile is lost as when the connection breaks,
    // on the thread that reads the news of its destruction from the connection or whose call into
    // it fails (the handler ends the program), or by TakenFromOutside. Any number at once.
    static void WatchWindow(void *xDisplay, unsigned long xWindow);
    static void UnwatchWindow(unsigned long xWindow);
    // A watched window another client destroyed (a watch over a connection of the program's own
    // saw it go): the lost handler is told, which ends the program. Returns at once for a window
    // that is not watched, or when a loss was told before (the program is ending already).
    static void TakenFromOutside(void *xDisplay, unsigned long xWindow);
    // Whether the window is watched.
    static bool Watched(unsigned long xWindow);
    // The loop's thread, when SDL says a window of its was hidden (taken off the screen, as a
    // destroyed window is first): a watched window that is gone is lost, and the program ends.
    static void LookAtHiddenWindow(uint32_t sdlWindowId);
};

} // namespace Cocoa
