#include "platform/Cocoa/AlertPanel.h"

#include "platform/Cocoa/ChildProcess.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/Screen.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines names (Window, None, Status) that others use.
#ifdef COCOA_HAS_XLIB
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#ifndef COCOA_PANEL_PROGRAM
#error "COCOA_PANEL_PROGRAM names the panel program beside the game programs"
#endif

namespace Cocoa {
namespace {

std::mutex gAlertHookMutex;
AlertPanel::Hook gAlertHook;

// The panel on the display now (its program's process, 0 before it started), and whether panels
// are being dismissed.
std::mutex gShownPanelMutex;
std::condition_variable gShownPanelEnded;
bool gPanelShown = false;
pid_t gPanelProcess = 0;
bool gDismissingPanels = false;
std::string gPanelProgramForTests;
std::atomic<bool (*)()> gParentUncovered{nullptr};

// Ends the panel program's whole group (SDL's message box shows the window from a child of it),
// and the program itself: a program started under an emulator may not have made its group yet.
void EndPanelGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

#ifdef COCOA_HAS_XLIB
// The process that made an X window (its _NET_WM_PID), 0 when unknown.
pid_t ProcessOfXWindow(::Display *display, ::Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    pid_t pid = 0;
    if (property &&
        XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// Whether the window is ours: made by this process, or standing over a window of ours, directly or
// through the panel program's anchor (the panel program's message box names no process on its window).
bool XWindowIsOurs(::Display *display, ::Window window) {
    const pid_t self = getpid();
    for (int link = 0; link < 3 && window; ++link) {
        if (ProcessOfXWindow(display, window) == self)
            return true;
        ::Window owner = 0;
        if (!XGetTransientForHint(display, window, &owner))
            return false;
        window = owner;
    }
    return false;
}

// The window a property of the window names, or 0.
::Window WindowProperty(::Display *display, ::Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    ::Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && count == 1 && format == 32)
        named = static_cast<::Window>(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return named;
}

// Whether a window manager runs on the display (one that names itself as the standard asks).
bool WindowManagerRuns(::Display *display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (!check)
        return false;
    const ::Window named = WindowProperty(display, DefaultRootWindow(display), check);
    return named && WindowProperty(display, named, check) == named;
}

bool XWindowHasTitle(::Display *display, ::Window window, const std::string &title) {
    bool same = false;
    const Atom property = XInternAtom(display, "_NET_WM_NAME", True);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (property &&
        XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 8)
        same = std::string(reinterpret_cast<const char *>(data), count) == title;
    if (data)
        XFree(data);
    char *name = nullptr;
    if (!same && XFetchName(display, window, &name) && name)
        same = title == name;
    if (name)
        XFree(name);
    return same;
}

// Our window of that title under the window, or 0.
::Window FindOurXWindow(::Display *display, ::Window window, const std::string &title) {
    if (XWindowHasTitle(display, window, title) && XWindowIsOurs(display, window))
        return window;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindOurXWindow(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// SDL's panel on X11 counts its parent's position twice (it opens low right, past the parent's
// edge) and leaves the keyboard where it was. While a panel with a parent runs, this finds it on the
// display (over a connection of its own), centres it over the parent and gives it the keyboard, so
// that Return and Escape answer it; once the panel has gone the keyboard goes back where it was.
// Without a window manager a panel moved after it showed would leave its first frame drawn where it
// opened (nothing redraws the parent there): the panel then opens off the screen (OpensOffScreen)
// and first shows where it is moved. Meanwhile what the panel or another window uncovers of the
// parent is reported to the handler set for it, as nothing else draws the parent then, and a parent
// that another client destroys is lost (Display::TakenFromOutside), as nothing else watches it then.
// Nothing of it waits on the thread that draws the parent, which may not answer while the panel is
// up (a long call): the parent's frame is asked of the display server, as the toolkit's record of it
// may be stale then, and the parent's picture is taken as the panel's program starts, so that what
// is uncovered is drawn again from it where the handler does not draw it.
class PanelPlacement {
public:
    // The parent's frame and its screen as the toolkit knows them, and every screen's bounds: where
    // the display server answers, its frame of the parent and the screen that holds the frame's centre
    // take their place.
    PanelPlacement(std::string title, unsigned long parentWindow, int parentConnection, const AlertPanel::Frame &parent,
                   const AlertPanel::Frame &screen, const std::vector<AlertPanel::Frame> &screens)
        : mTitle(std::move(title)), mParentWindow(parentWindow), mParentConnection(parentConnection),
          mDisplay(OpenDisplayWithEnd(mEnd)),
          mParent(ParentFrame(mDisplay, parentWindow, parent)), mScreen(ScreenOf(mParent, screen, screens)),
          mOffScreen(mDisplay && !WindowManagerRuns(mDisplay)), mPicture(TakePicture(mDisplay, parentWindow)),
          mThread([this] { Run(); }) {}
    ~PanelPlacement() {
        if (mEnd[1] >= 0) {
            const char end = 1;
            while (write(mEnd[1], &end, 1) < 0 && errno == EINTR) {
            }
        }
        mThread.join();
        // A broken connection is given up, not closed: closing waits on what the broken call held.
        if (mDisplay && !Display::Lost()) {
            Display::DisownConnection(mDisplay);
            XCloseDisplay(mDisplay);
        }
        for (int end : mEnd)
            if (end >= 0)
                close(end);
        if (mPicture.image)
            XDestroyImage(mPicture.image);
    }
    PanelPlacement(const PanelPlacement &) = delete;
    PanelPlacement &operator=(const PanelPlacement &) = delete;

    bool OpensOffScreen() const { return mOffScreen; }

private:
    // The display's connection, and the pipe through which the placement is told the panel ended;
    // no connection without the pipe.
    static ::Display *OpenDisplayWithEnd(int (&end)[2]) {
        if (pipe2(end, O_CLOEXEC) != 0) {
            end[0] = end[1] = -1;
            return nullptr;
        }
        ::Display *display = XOpenDisplay(nullptr);
        Display::OwnConnection(display);
        return display;
    }
    // What the parent showed as the panel came: its image and where it lies in the parent.
    struct Picture {
        XImage *image = nullptr;
        int x = 0;
        int y = 0;
    };

    // The parent's frame (its window under the root: the window manager's frame, else the window
    // itself) as the display server has it; the toolkit's when the server does not answer.
    static AlertPanel::Frame ParentFrame(::Display *display, unsigned long parentWindow, const AlertPanel::Frame &known) {
        if (!display)
            return known;
        const ::Window root = DefaultRootWindow(display);
        ::Window top = parentWindow;
        for (int depth = 0; depth < 16; ++depth) {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
                return known;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                break;
            top = parent;
        }
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XGetWindowAttributes(display, top, &attributes) ||
            !XTranslateCoordinates(display, top, root, -attributes.border_width, -attributes.border_width, &x, &y, &child))
            return known;
        return {x, y, attributes.width + 2 * attributes.border_width, attributes.height + 2 * attributes.border_width};
    }

    // The screen that holds the frame's centre; the one known when none does.
    static AlertPanel::Frame ScreenOf(const AlertPanel::Frame &frame, const AlertPanel::Frame &known,
                                      const std::vector<AlertPanel::Frame> &screens) {
        const int32_t x = frame.x + frame.width / 2, y = frame.y + frame.height / 2;
        for (const AlertPanel::Frame &screen : screens)
            if (x >= screen.x && x < screen.x + screen.width && y >= screen.y && y < screen.y + screen.height)
                return screen;
        return known;
    }

    // The parent's picture, of its part on the root window (a picture of a part off it is refused);
    // none when it is not shown.
    static Picture TakePicture(::Display *display, unsigned long parentWindow) {
        Picture picture;
        XWindowAttributes attributes{}, rootAttributes{};
        int x = 0, y = 0;
        ::Window child = 0;
        if (!display || !XGetWindowAttributes(display, parentWindow, &attributes) ||
            attributes.map_state != IsViewable ||
            !XGetWindowAttributes(display, DefaultRootWindow(display), &rootAttributes) ||
            !XTranslateCoordinates(display, parentWindow, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            return picture;
        const int left = std::max(0, -x), top = std::max(0, -y);
        const int right = std::min(attributes.width, rootAttributes.width - x);
        const int bottom = std::min(attributes.height, rootAttributes.height - y);
        if (right <= left || bottom <= top)
            return picture;
        picture.image = XGetImage(display, parentWindow, left, top, static_cast<unsigned>(right - left),
                                  static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        picture.x = left;
        picture.y = top;
        return picture;
    }

    // Draws the picture again over the part of the parent (its coordinates) that was uncovered.
    void DrawPicture(GC gc, const XExposeEvent &exposed) const {
        const XImage *image = mPicture.image;
        const int left = std::max(exposed.x, mPicture.x), top = std::max(exposed.y, mPicture.y);
        const int right = std::min(exposed.x + exposed.width, mPicture.x + image->width);
        const int bottom = std::min(exposed.y + exposed.height, mPicture.y + image->height);
        if (right > left && bottom > top)
            XPutImage(mDisplay, mParentWindow, gc, const_cast<XImage *>(image), left - mPicture.x, top - mPicture.y,
                      left, top, static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top));
    }

    // Reports the parent's uncovered parts; when the display sent nothing since the last look, sleeps
    // until it does or the panel's end is told. True when it ended. Events that came meanwhile (the
    // look's own round trips queue them) mean a look again first: one of them may be the panel's
    // map, after which no other event need come.
    // Where the handler does not draw them again, the parent's picture does.
    bool WaitForEnd() {
        bool came = false;
        std::vector<XExposeEvent> uncovered;
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            came = true;
            if (event.type == Expose && event.xexpose.window == mParentWindow)
                uncovered.push_back(event.xexpose);
            // Nothing else watches the parent while the panel is up: another client destroyed it,
            // unless its own client was killed, which the wait for the answer tells as the loss of
            // the connection.
            if (event.type == DestroyNotify && event.xdestroywindow.window == mParentWindow &&
                !ParentConnectionCloses())
                Display::TakenFromOutside(mDisplay, mParentWindow);
        }
        bool (*handler)() = gParentUncovered.load();
        if (!uncovered.empty() && !(handler && handler()) && mPicture.image) {
            if (GC gc = XCreateGC(mDisplay, mParentWindow, 0, nullptr)) {
                for (const XExposeEvent &exposed : uncovered)
                    DrawPicture(gc, exposed);
                XFreeGC(mDisplay, gc);
                XFlush(mDisplay);
            }
        }
        if (came)
            return false;
        pollfd waiting[2] = {{ConnectionNumber(mDisplay), POLLIN, 0}, {mEnd[0], POLLIN, 0}};
        while (poll(waiting, 2, -1) < 0 && errno == EINTR) {
        }
        return waiting[1].revents != 0 || (waiting[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }

    // Whether the server closes the parent's connection within moments: a client it kills loses its
    // windows as its connection closes, in whichever order the two reach this program.
    bool ParentConnectionCloses() const {
        if (mParentConnection < 0)
            return false;
        pollfd waiting{mParentConnection, POLLRDHUP, 0};
        int ready = 0;
        while ((ready = poll(&waiting, 1, 500)) < 0 && errno == EINTR) {
        }
        return ready > 0 && (waiting.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    static bool Viewable(::Display *display, ::Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    void Run() {
        ::Display *display = mDisplay;
        if (!display)
            return;
        XSelectInput(display, mParentWindow, ExposureMask | StructureNotifyMask);
        // Looked for until it shows (its program may start slowly on a busy machine or under an
        // emulator) or its program ends: again whenever a window is made, mapped or named anew
        // under the root, or the one found changes.
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        ::Window panel = 0;
        ::Window watched = 0;
        while (!panel) {
            const ::Window found = FindOurXWindow(display, DefaultRootWindow(display), mTitle);
            if (found && Viewable(display, found)) {
                panel = found;
                break;
            }
            if (found && found != watched) {
                XSelectInput(display, found, StructureNotifyMask | PropertyChangeMask);
                watched = found;
            }
            XFlush(display);
            if (WaitForEnd())
                break;
        }
        ::Window before = None;
        int revert = RevertToParent;
        XWindowAttributes attributes{};
        if (panel && XGetWindowAttributes(display, panel, &attributes)) {
            const AlertPanel::Frame place = AlertPanel::PlaceOver(mParent, attributes.width, attributes.height, mScreen);
            XMoveWindow(display, panel, place.x, place.y);
            XGetInputFocus(display, &before, &revert);
            XSetInputFocus(display, panel, RevertToParent, CurrentTime);
            XFlush(display);
            while (!WaitForEnd()) {
            }
            // PointerRoot and None go back as they were; a window only while it is still shown.
            if (before == PointerRoot || before == None || Viewable(display, before))
                XSetInputFocus(display, before, revert, CurrentTime);
            XSync(display, False);
        }
    }

    const std::string mTitle;
    const unsigned long mParentWindow;
    // The socket of the parent's connection (-1: unknown), looked at, never read.
    const int mParentConnection;
    int mEnd[2] = {-1, -1};
    ::Display *const mDisplay;
    const AlertPanel::Frame mParent;
    const AlertPanel::Frame mScreen;
    const bool mOffScreen;
    const Picture mPicture;
    std::thread mThread;
};
#endif

// Starts the panel program with the arguments in a process group of its own, with default signal
// handling and none blocked: its standard input from /dev/null, its standard output on a pipe whose
// read end `answer` receives, this program's standard error, and no other descriptor. A program of
// this build, it runs under the emulator this one runs under, if any. The process, or -1 with why.
pid_t StartPanelProgram(const std::string &program, const std::vector<std::string> &arguments, int &answer,
                        std::string &why) {
    if (access(program.c_str(), X_OK) != 0) {
        why = "no panel program at " + program + " (" + std::strerror(errno) + ")";
        return -1;
    }
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = std::string("no pipe for its answer (") + std::strerror(errno) + ")";
        return -1;
    }
    ChildProcess::Options options;
    options.streams = {ChildProcess::kNull, ends[1], ChildProcess::kInherit};
    options.ownGroup = true;
    options.defaultSignals = true;
    options.underOwnEmulator = true;
    int failed = 0;
    const pid_t pid = ChildProcess::Start(program, arguments, options, failed);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        why = "the panel program " + program + " did not start (" + std::strerror(failed) + ")";
        return -1;
    }
    answer = ends[0];
    return pid;
}

// Whether the process has ended; not reaped, so that its number, its group's, stays its own.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return (waited == 0 && info.si_pid == pid) || (waited != 0 && errno != EINTR);
}

// A descriptor that becomes readable when the process ends (-1 where the system offers none, as an
// old kernel or an emulator may: the waits then look at the process every 50 ms).
int ProcessEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Sleeps until the process ends or the time (milliseconds) has passed; answers whether it has ended.
bool WaitForProcess(pid_t pid, int ended, int milliseconds) {
    pollfd waiting{ended, POLLIN, 0};
    poll(&waiting, ended >= 0 ? 1 : 0, ended >= 0 ? milliseconds : std::min(milliseconds, 50));
    return HasEnded(pid);
}

// Reads the panel program's answer, the index of the button, until it comes or the program ends
// (or is ended) without one: -1 then. The process is watched as well as the pipe: SDL's forked child
// holds the pipe open after the program itself has gone (killed, crashed). So is the connection of
// the game's window (null: none), which nobody reads meanwhile, for its end only: closed by the
// server (the display gone, the game's client killed from outside), it is lost as when a call finds
// it broken, and the game ends.
int ReadAnswer(int answer, pid_t pid, int ended, void *parentDisplay) {
    std::string text;
    char buffer[32];
    bool gone = false;
#ifdef COCOA_HAS_XLIB
    const int watched = parentDisplay ? ConnectionNumber(static_cast<::Display *>(parentDisplay)) : -1;
#else
    const int watched = -1;
#endif
    while (text.find('\n') == std::string::npos && text.size() < 16) {
        pollfd waiting[3] = {{answer, POLLIN, 0}, {ended, POLLIN, 0}, {watched, POLLRDHUP, 0}};
        // Once the program has ended, what it wrote before is read first.
        const int ready = gone ? poll(waiting, 1, 0) : poll(waiting, ended >= 0 ? 3 : 1, ended >= 0 ? -1 : 50);
        if (ready < 0 && errno == EINTR)
            continue;
        if (!gone && ended >= 0 && (waiting[2].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            Display::ConnectionClosed(parentDisplay);
        if (ready < 0 || (gone && ready == 0))
            break;
        if (!gone && (waiting[1].revents != 0 || (ended < 0 && ready == 0 && HasEnded(pid))))
            gone = true;
        if (waiting[0].revents == 0)
            continue;
        const ssize_t got = read(answer, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    if (text.size() < 2 || text[0] < '0' || text[0] > '2' || text[1] != '\n')
        return -1;
    return text[0] - '0';
}

// Waits for the panel program's end: a program that has answered ends within moments, one that has
// not has ended already; one that does not (hung) is ended after the time. Its group goes with it,
// so that nothing it started outlives it. The exit status as waitpid gives it.
int EndPanelProgram(pid_t pid, int ended, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || WaitForProcess(pid, ended, static_cast<int>(left.count())))
            break;
    }
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        gPanelProcess = 0;
    }
    EndPanelGroup(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Why a panel program that gave no answer did not show its panel, from its exit status.
std::string WhyNoAnswer(const std::string &program, int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "the panel program " + program + " did not start";
    if (WIFSIGNALED(status))
        return "the panel program " + program + " ended by signal " + std::to_string(WTERMSIG(status));
    return "the panel program " + program + " gave no answer (status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
}

void WriteWhyNotShown(const std::string &why) {
    const std::string line = "Alert panel not shown: " + why + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

AlertPanel::Frame AlertPanel::PlaceOver(const Frame &parent, int32_t width, int32_t height, const Frame &screen) {
    Frame place{parent.x + (parent.width - width) / 2, parent.y + (parent.height - height) / 2, width, height};
    place.x = std::max(std::min(place.x, screen.x + screen.width - width), screen.x);
    place.y = std::max(std::min(place.y, screen.y + screen.height - height), screen.y);
    return place;
}

AlertPanel::AlertPanel(std::string title, std::string message, std::string defaultButton,
                       std::string alternateButton, std::string otherButton)
    : mTitle(std::move(title)), mMessage(std::move(message)) {
    mButtons.push_back(std::move(defaultButton));
    if (!alternateButton.empty())
        mButtons.push_back(std::move(alternateButton));
    if (!otherButton.empty())
        mButtons.push_back(std::move(otherButton));
}

void AlertPanel::SetTestHook(Hook hook) {
    std::lock_guard<std::mutex> lock(gAlertHookMutex);
    gAlertHook = std::move(hook);
}

AlertPanel::Response AlertPanel::RunModal(const Window *parent) const {
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(gAlertHookMutex);
        hook = gAlertHook;
    }
    if (hook)
        return hook(*this);
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        if (gDismissingPanels)
            return kDismissed;
    }
    if (Display::Available()) {
        bool shown = false;
        const Response response = RunOnDisplay(parent, shown);
        if (shown)
            return response;
    }
    return WriteHeadless();
}

AlertPanel::Response AlertPanel::RunOnDisplay(const Window *parent, bool &shown) const {
    static const Response kResponses[] = {kDefault, kAlternate, kOther};
    const int count = static_cast<int>(mButtons.size());
    const int cancel = mCancelSet && static_cast<int>(mCancel) < count ? static_cast<int>(mCancel) : count - 1;
    const char *driver = SDL_GetCurrentVideoDriver();
    const bool onX11 = driver && std::strcmp(driver, "x11") == 0;
    unsigned long parentWindow = 0;
    void *parentDisplay = nullptr;
#ifdef COCOA_HAS_XLIB
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (onX11 && parent && parent->IsOnScreen() && SDL_GetWindowWMInfo(parent->Native(), &info) &&
        info.subsystem == SDL_SYSWM_X11) {
        parentWindow = static_cast<unsigned long>(info.info.x11.window);
        parentDisplay = info.info.x11.display;
    }
#endif
    // The place over the parent is found before the panel's program starts: without a window
    // manager the panel opens off the screen, and shows once it is moved there.
    bool offScreen = false;
#ifdef COCOA_HAS_XLIB
    std::optional<PanelPlacement> placement;
    const std::optional<Screen> screen = parentWindow ? Screen::OfWindow(*parent) : std::nullopt;
    if (screen) {
        Frame frame;
        parent->FrameRect(frame.x, frame.y, frame.width, frame.height);
        std::vector<Frame> screens;
        for (int index = 0; index < SDL_GetNumVideoDisplays(); ++index)
            if (SDL_Rect bounds; SDL_GetDisplayBounds(index, &bounds) == 0)
                screens.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
        placement.emplace(mTitle, parentWindow, ConnectionNumber(static_cast<::Display *>(parentDisplay)), frame, Frame{screen->x, screen->y, screen->width, screen->height},
                          screens);
        offScreen = placement->OpensOffScreen();
    }
#endif
    std::vector<std::string> arguments = {std::to_string(getpid()), std::to_string(parentWindow),
                                          offScreen ? "1" : "0", std::to_string(cancel), mTitle, mMessage};
    arguments.insert(arguments.end(), mButtons.begin(), mButtons.end());
    const std::string program = PanelProgram();
    std::string why;
    pid_t pid = -1;
    int answer = -1;
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        if (gDismissingPanels) {
            shown = true;
            return kDismissed;
        }
        pid = StartPanelProgram(program, arguments, answer, why);
        if (pid < 0) {
            WriteWhyNotShown(why);
            return kDefault;
        }
        gPanelShown = true;
        gPanelProcess = pid;
    }
    const int ended = ProcessEndDescriptor(pid);
    const int pressed = ReadAnswer(answer, pid, ended, parentDisplay);
    close(answer);
    const int status = EndPanelProgram(pid, ended, std::chrono::seconds(30));
    if (ended >= 0)
        close(ended);
#ifdef COCOA_HAS_XLIB
    placement.reset();
#endif
    bool dismissed = false;
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        gPanelShown = false;
        dismissed = gDismissingPanels;
    }
    gShownPanelEnded.notify_all();
    shown = true;
    // A panel whose display went away answers as one closed: the game is ending for it.
    if (dismissed || Display::Lost())
        return kDismissed;
    if (pressed < 0 || pressed >= count) {
        WriteWhyNotShown(WhyNoAnswer(program, status));
        shown = false;
        return kDefault;
    }
    return kResponses[pressed];
}

void AlertPanel::DismissPanels(bool dismiss) {
    std::unique_lock<std::mutex> lock(gShownPanelMutex);
    gDismissingPanels = dismiss;
    if (!dismiss)
        return;
    // The panel's whole group: SDL's message box shows the window from a child of the program.
    if (gPanelProcess > 0)
        EndPanelGroup(gPanelProcess);
    gShownPanelEnded.wait_for(lock, std::chrono::seconds(2), [] { return !gPanelShown; });
}

std::string AlertPanel::PanelProgram() {
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        if (!gPanelProgramForTests.empty())
            return gPanelProgramForTests;
    }
    // Beside the running program, wherever it lies.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    return folder + COCOA_PANEL_PROGRAM;
}

void AlertPanel::SetParentUncoveredHandler(bool (*handler)()) {
    gParentUncovered = handler;
}

void AlertPanel::SetPanelProgramForTests(std::string path) {
    std::lock_guard<std::mutex> lock(gShownPanelMutex);
    gPanelProgramForTests = std::move(path);
}

AlertPanel::Response AlertPanel::WriteHeadless() const {
    std::string line = mTitle + ": " + mMessage;
    for (char &c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return kDefault;
}

} // namespace Cocoa
