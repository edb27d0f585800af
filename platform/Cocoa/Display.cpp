#include "platform/Cocoa/Display.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef COCOA_HAS_XLIB
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace Cocoa {
namespace {

bool EnvironmentNamesADisplay() {
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::string gVideoError;
std::atomic<bool> gDisplayLost{false};
std::atomic<Display::LostHandler> gLostHandler{nullptr};

// The program's windows on the display (X windows) that it has not destroyed itself, as many as it
// makes. They change only as windows are made and closed; they are looked at only when the display
// reports something of a window (an error, a hidden or destroyed window).
std::mutex gWatchMutex;
std::vector<unsigned long> gWatchedWindows;

// Tells the lost handler, once, that a watched window was destroyed by another client; without a
// handler the program ends at once with status 1. False when the loss was told before.
bool TellWindowTaken(const char *name) {
    if (gDisplayLost.exchange(true))
        return false;
    if (Display::LostHandler handler = gLostHandler.load())
        handler(name ? name : "", Display::Loss::kWindowDestroyed);
    std::fflush(stderr);
    _exit(1);
}

#ifdef COCOA_HAS_XLIB
XErrorHandler gPreviousXErrorHandler = nullptr;

// The connections of the program's own that give up when broken (the alert's placement), few at once.
constexpr int kOwnConnections = 8;
std::atomic<::Display *> gOwnConnections[kOwnConnections];

bool IsOwnConnection(::Display *display) {
    for (const std::atomic<::Display *> &own : gOwnConnections)
        if (own.load() == display)
            return true;
    return false;
}

// A broken call into an own connection returns: what the broken call left locked is let go, so
// that the connection's owner finds it failed rather than waiting.
void GiveUpOwnConnection(::Display *display, void *) {
    XUnlockDisplay(display);
}

// Xlib's handler of a broken connection, on whichever thread's call found it. The first call tells
// the lost handler. Only the alert placement's connection then fails and returns: its thread is ours
// and draws nothing. A call into SDL's connection never returns into what made it: SDL and the GL
// driver take a failed reply for a good one and crash on it (two threads of them at once while a
// context or the logo's first frames are made), and Xlib would end the program once this returned.
// The thread waits here for the end the lost handler started instead.
int OnConnectionBroken(::Display *display) {
    const bool first = !gDisplayLost.exchange(true);
    const char *name = DisplayString(display);
    if (first) {
        if (Display::LostHandler handler = gLostHandler.load()) {
            handler(name ? name : "", Display::Loss::kConnection);
        } else {
            std::fflush(stderr);
            _exit(1);
        }
    }
    if (IsOwnConnection(display))
        return 0;
    for (;;)
        pause();
}

// The GL driver asks the display through its own XCB calls too: a reply that never comes from a
// server gone away reaches it as none, which it follows, and it faults before Xlib learns of the
// break (while a context or a window's visual is made). A fault while the display's server no longer
// takes connections is that loss, and ends the game as it does; any other fault goes on to the
// handler that was there before (the sanitizer's, or the default's core dump). The server's local
// socket is found at the start, so that the handler only makes and connects a socket.
struct sigaction gPreviousFaultActions[2];
constexpr int kFaultSignals[2] = {SIGSEGV, SIGBUS};
sockaddr_un gServerSocket{};
bool gServerSocketKnown = false;
char gDisplayName[64] = {};

bool ServerGone() {
    if (!gServerSocketKnown)
        return false;
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const int connected = connect(probe, reinterpret_cast<const sockaddr *>(&gServerSocket), sizeof gServerSocket);
    const int error = errno;
    close(probe);
    return connected != 0 && (error == ECONNREFUSED || error == ENOENT);
}

void OnFault(int signal, siginfo_t *, void *) {
    const int saved = errno;
    if (ServerGone()) {
        if (!gDisplayLost.exchange(true)) {
            if (Display::LostHandler handler = gLostHandler.load())
                handler(gDisplayName, Display::Loss::kConnection);
            _exit(1);
        }
        // Another thread found the break first and ends the program.
        for (;;)
            pause();
    }
    errno = saved;
    // The fault comes again at once, to the handler before.
    for (size_t i = 0; i < 2; ++i)
        if (kFaultSignals[i] == signal)
            sigaction(signal, &gPreviousFaultActions[i], nullptr);
}

// Finds the local socket of the display named ":N" or ":N.S" (or "unix:N"); a display reached over
// the network has none, and its faults go on as any other.
void WatchServerForFaults() {
    const char *named = std::getenv("DISPLAY");
    if (!named)
        return;
    std::snprintf(gDisplayName, sizeof gDisplayName, "%s", named);
    const char *colon = std::strrchr(named, ':');
    if (!colon || !(colon == named || std::strncmp(named, "unix:", 5) == 0))
        return;
    char *end = nullptr;
    const long number = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || number < 0 || (*end != '\0' && *end != '.'))
        return;
    gServerSocket.sun_family = AF_UNIX;
    std::snprintf(gServerSocket.sun_path, sizeof gServerSocket.sun_path, "/tmp/.X11-unix/X%ld", number);
    gServerSocketKnown = true;
    struct sigaction action {};
    action.sa_sigaction = &OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < 2; ++i)
        sigaction(kFaultSignals[i], &action, &gPreviousFaultActions[i]);
}

// A window of the program's that is gone while still watched was destroyed by another client: the
// GL driver's next look at its drawable (or any request on it) fails with BadDrawable or BadWindow,
// and the window is lost, on this thread, inside this call, which does not return into the driver
// (it would draw on with the failed reply). A wake-up that another thread sends to a window the main
// thread has just destroyed fails with BadWindow, and the keyboard given to a window just taken off
// the display (an alert panel that closed) fails with BadMatch, as does a picture taken of, or drawn
// into, a window that has just gone (BadDrawable) or left the screen; Xlib's default handler would
// end the program for any of them. Such a request is dropped, every other error goes to the handler
// that was there before.
int DropStaleWindowErrors(::Display *display, XErrorEvent *error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && Display::Watched(error->resourceid)) {
        if (!TellWindowTaken(DisplayString(display)) && !IsOwnConnection(display))
            for (;;)
                pause();
        return 0;
    }
    const bool picture = error->request_code == X_GetImage || error->request_code == X_PutImage ||
                         error->request_code == X_CreateGC;
    if (error->error_code == BadWindow || (error->error_code == BadMatch && error->request_code == X_SetInputFocus) ||
        (picture && (error->error_code == BadMatch || error->error_code == BadDrawable)))
        return 0;
    return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, error) : 0;
}

// Another client's destruction of a window of the program's reaches SDL's connection as an event
// (SDL selects its windows' structure events): it is seen as Xlib reads it off the connection, on
// whichever thread reads, whatever X error handler is in place then (SDL puts its own in around its
// GL context switches, and the failed request that would tell of the loss goes to it then). Each
// connection a watched window lives on is hooked once, for that one kind of event.
using WireToEvent = Bool (*)(::Display *, XEvent *, xEvent *);
struct HookedConnection {
    ::Display *display;
    WireToEvent previous;  // Xlib's own conversion of the event
};
std::vector<HookedConnection> gHookedConnections;  // under gWatchMutex

WireToEvent PreviousConversion(::Display *display) {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    for (const HookedConnection &hooked : gHookedConnections)
        if (hooked.display == display)
            return hooked.previous;
    return &_XWireToEvent;
}

// Called with the connection locked: the lost handler, which ends the program, sends nothing over it.
Bool SeeDestroyedWindow(::Display *display, XEvent *event, xEvent *wire) {
    const Bool converted = PreviousConversion(display)(display, event, wire);
    if (converted && event->type == DestroyNotify && Display::Watched(event->xdestroywindow.window))
        TellWindowTaken(DisplayString(display));
    return converted;
}

// A closed connection is forgotten: another may be opened at its address.
int ForgetConnection(::Display *display, XExtCodes *) {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    for (auto hooked = gHookedConnections.begin(); hooked != gHookedConnections.end(); ++hooked)
        if (hooked->display == display) {
            gHookedConnections.erase(hooked);
            break;
        }
    return 0;
}

bool Hooked(::Display *display) {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    for (const HookedConnection &hooked : gHookedConnections)
        if (hooked.display == display)
            return true;
    return false;
}

// Xlib is not called with gWatchMutex held: its reading calls the hook, which takes it. With the
// connection locked, no other thread reads it until the hook knows the conversion before it.
void HookConnection(::Display *display) {
    XLockDisplay(display);
    if (!Hooked(display)) {
        if (XExtCodes *codes = XAddExtension(display))
            XESetCloseDisplay(display, codes->extension, &ForgetConnection);
        const WireToEvent previous = XESetWireToEvent(display, DestroyNotify, &SeeDestroyedWindow);
        std::lock_guard<std::mutex> lock(gWatchMutex);
        gHookedConnections.push_back({display, previous ? previous : &_XWireToEvent});
    }
    XUnlockDisplay(display);
}
#endif

bool StartVideo() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        // Only an X display named: SDL tries no other kind first (the variable SDL_VIDEODRIVER wins).
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if (!wayland || !*wayland) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#ifdef COCOA_HAS_XLIB
            // From before SDL connects: the display may go away while it does.
            XSetIOErrorHandler(&OnConnectionBroken);
            WatchServerForFaults();
#endif
        }
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!started) {
            gVideoError = SDL_GetError();
        } else if (const char *driver = SDL_GetCurrentVideoDriver();
                   !driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
            // SDL falls back to a driver of no display (its offscreen one) when the one named does
            // not answer: that is no display to play on.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            started = false;
            gVideoError.clear();
        }
#ifdef COCOA_HAS_XLIB
        const char *driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
        if (driver && std::strcmp(driver, "x11") == 0)
            gPreviousXErrorHandler = XSetErrorHandler(&DropStaleWindowErrors);
#endif
    });
    return started;
}

// Display identifiers are SDL's display indexes plus one, so that no display is 0.
bool IndexOf(uint32_t display, int &index) {
    if (display == 0 || !Display::Available())
        return false;
    const int count = SDL_GetNumVideoDisplays();
    if (count < 0 || display > static_cast<uint32_t>(count))
        return false;
    index = static_cast<int>(display - 1);
    return true;
}

Display::Mode Convert(const SDL_DisplayMode &sdl) {
    Display::Mode mode;
    mode.width = sdl.w;
    mode.height = sdl.h;
    mode.refreshRate = sdl.refresh_rate;
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(sdl.format));
    mode.bitsPerPixel = bits == 24 ? 32 : bits;
    return mode;
}

// The display's name, or none for no connection.
const char *DisplayNameOf(void *xDisplay) {
#ifdef COCOA_HAS_XLIB
    return xDisplay ? DisplayString(static_cast<::Display *>(xDisplay)) : nullptr;
#else
    (void)xDisplay;
    return nullptr;
#endif
}

} // namespace

int32_t Display::ActiveDisplays(uint32_t *displays, int32_t capacity) {
    if (!Available())
        return -1;
    const int count = SDL_GetNumVideoDisplays();
    if (count < 0)
        return -1;
    int32_t listed = 0;
    for (int i = 0; i < count && listed < capacity; ++i)
        displays[listed++] = static_cast<uint32_t>(i + 1);
    return listed;
}

bool Display::AvailableModes(uint32_t display, std::vector<Mode> &modes) {
    int index = 0;
    if (!IndexOf(display, index))
        return false;
    modes.clear();
    const int count = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(index, i, &sdl) == 0)
            modes.push_back(Convert(sdl));
    }
    return true;
}

bool Display::CurrentMode(uint32_t display, Mode &mode) {
    int index = 0;
    SDL_DisplayMode sdl;
    if (!IndexOf(display, index) || SDL_GetCurrentDisplayMode(index, &sdl) != 0)
        return false;
    mode = Convert(sdl);
    return true;
}

Display::Mode Display::BestMode(uint32_t display, int32_t bitsPerPixel, int32_t width, int32_t height,
                                double refreshRate) {
    std::vector<Mode> modes;
    Mode best;
    if (!AvailableModes(display, modes))
        return best;
    const int32_t rate = static_cast<int32_t>(refreshRate + 0.5);
    for (const Mode &mode : modes) {
        if (mode.bitsPerPixel != bitsPerPixel || mode.width < width || mode.height < height)
            continue;
        if (rate != 0 && mode.refreshRate != rate)
            continue;
        const int64_t area = int64_t(mode.width) * mode.height;
        if (!best.IsSet() || area < int64_t(best.width) * best.height ||
            (area == int64_t(best.width) * best.height && mode.refreshRate > best.refreshRate))
            best = mode;
    }
    return best;
}

bool Display::Bounds(uint32_t display, int32_t &x, int32_t &y, int32_t &width, int32_t &height) {
    int index = 0;
    SDL_Rect rect;
    if (!IndexOf(display, index) || SDL_GetDisplayBounds(index, &rect) != 0)
        return false;
    x = rect.x;
    y = rect.y;
    width = rect.w;
    height = rect.h;
    return true;
}

uint32_t Display::Main() {
    return Available() && SDL_GetNumVideoDisplays() > 0 ? 1u : 0u;
}

bool Display::Available() {
    // The environment is asked every time, so that a display that went away counts as none.
    return EnvironmentNamesADisplay() && StartVideo();
}

bool Display::NamedButUnreachable(std::string &named, std::string &why) {
    if (!EnvironmentNamesADisplay() || StartVideo())
        return false;
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const bool isWayland = wayland && *wayland;
    named.assign(1, '"');
    named.append(isWayland ? wayland : x11 ? x11 : "");
    named.append(isWayland ? "\" (WAYLAND_DISPLAY)" : "\" (DISPLAY)");
    why = gVideoError;
    return true;
}

void Display::SetLostHandler(LostHandler handler) {
    gLostHandler = handler;
}

bool Display::Lost() {
    return gDisplayLost.load(std::memory_order_relaxed);
}

void Display::OwnConnection(void *xDisplay) {
#ifdef COCOA_HAS_XLIB
    auto *display = static_cast<::Display *>(xDisplay);
    if (!display || IsOwnConnection(display))
        return;
    XSetIOErrorExitHandler(display, &GiveUpOwnConnection, nullptr);
    for (std::atomic<::Display *> &own : gOwnConnections) {
        ::Display *none = nullptr;
        if (own.compare_exchange_strong(none, display))
            return;
    }
#else
    (void)xDisplay;
#endif
}

void Display::ConnectionClosed(void *xDisplay) {
    // Another thread found the break first, and ends the program.
    if (gDisplayLost.exchange(true))
        for (;;)
            pause();
    const char *name = DisplayNameOf(xDisplay);
    if (LostHandler handler = gLostHandler.load())
        handler(name ? name : "", Loss::kConnection);
    std::fflush(stderr);
    _exit(1);
}

void Display::DisownConnection(void *xDisplay) {
#ifdef COCOA_HAS_XLIB
    for (std::atomic<::Display *> &own : gOwnConnections) {
        ::Display *display = static_cast<::Display *>(xDisplay);
        if (display && own.compare_exchange_strong(display, nullptr))
            return;
    }
#else
    (void)xDisplay;
#endif
}

void Display::WatchWindow(void *xDisplay, unsigned long xWindow) {
    if (xWindow == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(gWatchMutex);
        for (const unsigned long watched : gWatchedWindows)
            if (watched == xWindow)
                return;
        gWatchedWindows.push_back(xWindow);
    }
#ifdef COCOA_HAS_XLIB
    if (xDisplay)
        HookConnection(static_cast<::Display *>(xDisplay));
#else
    (void)xDisplay;
#endif
}

void Display::UnwatchWindow(unsigned long xWindow) {
    std::lock_guard<std::mutex> lock(gWatchMutex);
    for (auto watched = gWatchedWindows.begin(); watched != gWatchedWindows.end(); ++watched)
        if (*watched == xWindow) {
            gWatchedWindows.erase(watched);
            return;
        }
}

bool Display::Watched(unsigned long xWindow) {
    if (xWindow == 0)
        return false;
    std::lock_guard<std::mutex> lock(gWatchMutex);
    for (const unsigned long watched : gWatchedWindows)
        if (watched == xWindow)
            return true;
    return false;
}

void Display::TakenFromOutside(void *xDisplay, unsigned long xWindow) {
    if (!Watched(xWindow))
        return;
    const char *name = DisplayNameOf(xDisplay);
    TellWindowTaken(name);
}

void Display::LookAtHiddenWindow(uint32_t sdlWindowId) {
#ifdef COCOA_HAS_XLIB
    SDL_Window *window = Lost() ? nullptr : SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !Watched(static_cast<unsigned long>(info.info.x11.window)))
        return;
    // A window that is gone fails the question with BadWindow: our error handler takes it for the
    // loss (and does not return), and with another handler in place (SDL's, while a context is made
    // current) the failed answer says it; a window closed by the program meanwhile is watched no more.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        TakenFromOutside(info.info.x11.display, info.info.x11.window);
#else
    (void)sdlWindowId;
#endif
}

bool Display::Size(int32_t &width, int32_t &height) {
    if (!Available())
        return false;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0)
        return false;
    width = mode.w;
    height = mode.h;
    return true;
}

} // namespace Cocoa
