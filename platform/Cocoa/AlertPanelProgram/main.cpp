// The alert panels' own program: shows one panel on the display and writes the answer. A program
// that shows a panel starts this one (Cocoa::AlertPanel, with posix_spawn) rather than showing the
// panel itself, because SDL's X11 message box forks without exec: a fork copies only the calling
// thread, and a lock another thread of the game held at that moment (the allocator's, Xlib's, the
// GL driver's) would stay taken in the copy for ever. This program has one thread when it calls it.
//
//   AlertPanelXX PARENT_PID PARENT_WINDOW OFF_SCREEN CANCEL TITLE MESSAGE BUTTON [BUTTON [BUTTON]]
//
// PARENT_PID is the process that started it, PARENT_WINDOW the X window the panel stands over (0:
// none), CANCEL the index of the button that Escape and closing the panel answer. OFF_SCREEN 1: the
// panel opens off the screen, and the program that asked for it moves it to its place (where SDL
// would open it is not its place, and without a window manager a panel moved after it showed leaves
// its first frame drawn where it was). The answer, the index of the button, is one line on stdout. A
// panel that cannot be shown writes why on stderr and no answer, with status 1.
//
// The program leads a process group of its own, which SDL's forked child shares: the panel ends,
// child and all, when the starting process ends or ends it.
#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#ifdef ALERT_PANEL_HAS_XLIB
#include <X11/Xlib.h>
#endif

namespace {

// Ends the whole group (SDL's forked child shows the window): async-signal-safe.
void EndGroup(int) {
    kill(0, SIGKILL);
    _exit(1);
}

#ifdef ALERT_PANEL_HAS_XLIB
// The display went away: the panel with it, quietly (the game that asked for it names the display).
// Xlib would end the program after a line of its own once this returned.
int EndWithTheDisplay(Display *) {
    kill(0, SIGKILL);
    _exit(1);
}
#endif

// The threads of this process, from /proc/self/status; -1 when unknown.
long ThreadCount() {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    long threads = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "Threads:", 8) == 0) {
            threads = std::strtol(line + 8, nullptr, 10);
            break;
        }
    std::fclose(status);
    return threads;
}

bool ParseNumber(const char *text, unsigned long long &value) {
    char *end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int Refuse(const char *why, const char *detail = "") {
    std::fprintf(stderr, "Alert panel not shown: %s%s\n", why, detail);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    // The threads SDL's fork may find: this one alone. Under a user-mode emulator the count also
    // holds the emulator's own threads, there from the start, whose locks it takes around a fork.
#ifdef ALERT_PANEL_UNDER_EMULATOR
    const long threadsAllowed = ThreadCount();
#else
    const long threadsAllowed = 1;
#endif
    if (getpgrp() != getpid())
        setpgid(0, 0);
    struct sigaction end {};
    end.sa_handler = &EndGroup;
    sigemptyset(&end.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(number, &end, nullptr);
#ifdef ALERT_PANEL_HAS_XLIB
    XSetIOErrorHandler(&EndWithTheDisplay);
#endif

    unsigned long long parentPid = 0, parentWindow = 0, offScreen = 0, cancel = 0;
    if (argc < 8 || argc > 10 || !ParseNumber(argv[1], parentPid) || !ParseNumber(argv[2], parentWindow) ||
        !ParseNumber(argv[3], offScreen) || offScreen > 1 || !ParseNumber(argv[4], cancel) ||
        cancel >= static_cast<unsigned long long>(argc - 7))
        return Refuse("usage: PARENT_PID PARENT_WINDOW OFF_SCREEN CANCEL TITLE MESSAGE BUTTON [BUTTON [BUTTON]]");
    // Ends with the process that started it, also when that one is already gone.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (static_cast<unsigned long long>(getppid()) != parentPid)
        return Refuse("the program that asked for it has ended");

    const int count = argc - 7;
    SDL_MessageBoxButtonData buttons[3] = {};
    for (int i = 0; i < count; ++i) {
        buttons[i].buttonid = i;
        buttons[i].text = argv[7 + i];
    }
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[cancel].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = argv[5];
    data.message = argv[6];
    data.numbuttons = count;
    data.buttons = buttons;

    // Over the parent: SDL marks the panel transient for the window it wraps, which the starting
    // program finds it by, to centre it and give it the keyboard. Off the screen it stands over an
    // anchor of its own, a hidden window far above and left of every screen and itself transient for
    // the parent: SDL opens the panel beside the anchor (counting its position twice), out of sight.
    SDL_Window *parent = nullptr;
    SDL_Window *anchor = nullptr;
    if (parentWindow != 0) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
#ifdef ALERT_PANEL_HAS_XLIB
            // Set again: the video's start may set one of its own.
            XSetIOErrorHandler(&EndWithTheDisplay);
#endif
            parent = SDL_CreateWindowFrom(reinterpret_cast<void *>(static_cast<uintptr_t>(parentWindow)));
        }
        if (!parent)
            std::fprintf(stderr, "Alert panel: shown without its parent window: %s\n", SDL_GetError());
        if (parent && offScreen) {
            anchor = SDL_CreateWindow("", -8000, -8000, 1, 1, SDL_WINDOW_HIDDEN);
            if (anchor && SDL_SetWindowModalFor(anchor, parent) == 0) {
                // The mark goes to the display now: the message box's own connection is another.
                SDL_PumpEvents();
            } else {
                // On the screen at once, rather than out of sight of a program that would not move it.
                std::fprintf(stderr, "Alert panel: shown where it opens: %s\n", SDL_GetError());
                if (anchor)
                    SDL_DestroyWindow(anchor);
                anchor = nullptr;
            }
        }
    }
    data.window = anchor ? anchor : parent;

    const long threads = ThreadCount();
    // No other thread of this process: SDL's message box forks without exec.
    if (threads < 0 || threads != threadsAllowed) {
        const std::string detail = std::to_string(threads) + " threads, " + std::to_string(threadsAllowed) + " allowed";
        return Refuse("it would fork with other threads running: ", detail.c_str());
    }
    int pressed = -1;
    const bool shown = SDL_ShowMessageBox(&data, &pressed) == 0;
    const std::string error = shown ? std::string() : SDL_GetError();
    if (anchor)
        SDL_DestroyWindow(anchor);
    if (parent)
        SDL_DestroyWindow(parent);
    SDL_Quit();
    if (!shown)
        return Refuse("the display refused it: ", error.c_str());
    // Closed without a button: the cancel answer.
    if (pressed < 0 || pressed >= count)
        pressed = static_cast<int>(cancel);
    std::printf("%d\n", pressed);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
