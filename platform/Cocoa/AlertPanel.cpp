#include "platform/Cocoa/AlertPanel.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/Screen.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

// Last: Xlib defines names (Window, None, Status) that others use.
#ifdef COCOA_HAS_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace Cocoa {
namespace {

std::mutex gAlertHookMutex;
AlertPanel::Hook gAlertHook;

// The panel on the display now, and whether panels are being dismissed.
std::mutex gShownPanelMutex;
std::condition_variable gShownPanelEnded;
bool gPanelShown = false;
bool gPanelShownOnX11 = false;
std::string gShownPanelTitle;
bool gDismissingPanels = false;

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

// Whether the window is ours: made by this process, or standing over a window of ours (the system
// message box may be shown by a child process, which names no process on its window).
bool XWindowIsOurs(::Display *display, ::Window window) {
    const pid_t self = getpid();
    if (ProcessOfXWindow(display, window) == self)
        return true;
    ::Window owner = 0;
    return XGetTransientForHint(display, window, &owner) && owner != 0 && ProcessOfXWindow(display, owner) == self;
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
class PanelPlacement {
public:
    // The connection opens and closes here, on the caller's thread, not in the helper: SDL shows its
    // panel from a forked process, and a fork while the helper was inside XOpenDisplay or
    // XCloseDisplay (which hold Xlib's global lock) left that lock taken for good in the child,
    // whose own XOpenDisplay then waited for ever, and the game with it.
    PanelPlacement(std::string title, const AlertPanel::Frame &parent, const AlertPanel::Frame &screen)
        : mTitle(std::move(title)), mParent(parent), mScreen(screen), mDisplay(XOpenDisplay(nullptr)),
          mThread([this] { Run(); }) {}
    ~PanelPlacement() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEnded = true;
        }
        mChanged.notify_all();
        mThread.join();
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    PanelPlacement(const PanelPlacement &) = delete;
    PanelPlacement &operator=(const PanelPlacement &) = delete;

private:
    // Waits up to the time for the panel's end; true when it ended.
    bool WaitForEnd(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, limit, [this] { return mEnded; });
    }

    static bool Viewable(::Display *display, ::Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    void Run() {
        ::Display *display = mDisplay;
        if (!display)
            return;
        // The panel shows within moments; one that never does is left alone.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ::Window panel = 0;
        while (!panel && std::chrono::steady_clock::now() < end) {
            const ::Window found = FindOurXWindow(display, DefaultRootWindow(display), mTitle);
            if (found && Viewable(display, found))
                panel = found;
            else if (WaitForEnd(std::chrono::milliseconds(10)))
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
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return mEnded; });
            lock.unlock();
            // PointerRoot and None go back as they were; a window only while it is still shown.
            if (before == PointerRoot || before == None || Viewable(display, before))
                XSetInputFocus(display, before, revert, CurrentTime);
            XSync(display, False);
        }
    }

    const std::string mTitle;
    const AlertPanel::Frame mParent;
    const AlertPanel::Frame mScreen;
    ::Display *const mDisplay;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEnded = false;
    std::thread mThread;
};
#endif

// The system message box runs an event loop of its own and ends, as when closed without a button, on
// its window's close request: sends that request, over a display connection of its own, to our panel
// of the title. False when no such window is there (yet).
bool AskShownPanelToClose(const std::string &title) {
#ifdef COCOA_HAS_XLIB
    ::Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const ::Window panel = FindOurXWindow(display, DefaultRootWindow(display), title);
    if (panel) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = panel;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, panel, False, NoEventMask, &close);
        XFlush(display);
    }
    XCloseDisplay(display);
    return panel != 0;
#else
    (void)title;
    return false;
#endif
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
    // Response codes double as button ids; the order of mButtons is the order of the codes.
    static const Response kResponses[] = {kDefault, kAlternate, kOther};
    SDL_MessageBoxButtonData buttons[3] = {};
    const int count = static_cast<int>(mButtons.size());
    for (int i = 0; i < count; ++i) {
        buttons[i].buttonid = i;
        buttons[i].text = mButtons[static_cast<size_t>(i)].c_str();
    }
    const int cancel = mCancelSet && static_cast<int>(mCancel) < count ? static_cast<int>(mCancel) : count - 1;
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[cancel].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;

    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.window = parent ? parent->Native() : nullptr;
    data.title = mTitle.c_str();
    data.message = mMessage.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        if (gDismissingPanels) {
            shown = true;
            return kDismissed;
        }
        gPanelShown = true;
        const char *driver = SDL_GetCurrentVideoDriver();
        gPanelShownOnX11 = driver && std::strcmp(driver, "x11") == 0;
        gShownPanelTitle = mTitle;
    }
    int pressed = -1;
    bool failed = false;
    {
#ifdef COCOA_HAS_XLIB
        std::optional<PanelPlacement> placement;
        const std::optional<Screen> screen = parent && parent->IsOnScreen() ? Screen::OfWindow(*parent) : std::nullopt;
        if (screen && gPanelShownOnX11) {
            Frame frame;
            parent->FrameRect(frame.x, frame.y, frame.width, frame.height);
            placement.emplace(mTitle, frame, Frame{screen->x, screen->y, screen->width, screen->height});
        }
#endif
        failed = SDL_ShowMessageBox(&data, &pressed) != 0;
    }
    bool dismissed = false;
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        gPanelShown = false;
        dismissed = gDismissingPanels;
    }
    gShownPanelEnded.notify_all();
    if (dismissed) {
        shown = true;
        return kDismissed;
    }
    if (failed)
        return kDefault;
    shown = true;
    // Closing the panel without a button counts as the cancel answer.
    if (pressed < 0 || pressed >= count)
        pressed = cancel;
    return kResponses[pressed];
}

void AlertPanel::DismissPanels(bool dismiss) {
    std::unique_lock<std::mutex> lock(gShownPanelMutex);
    gDismissingPanels = dismiss;
    // The panel's window may not be on the display yet: asked again until the panel has ended.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (dismiss && gPanelShown && gPanelShownOnX11 && std::chrono::steady_clock::now() < end) {
        const std::string title = gShownPanelTitle;
        lock.unlock();
        AskShownPanelToClose(title);
        lock.lock();
        gShownPanelEnded.wait_for(lock, std::chrono::milliseconds(50), [] { return !gPanelShown; });
    }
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
