#pragma once
// Finding and working the windows a test's programs show on an X display, through the test's own
// connection: by title and owning process, closing them as the window manager would, clicking their
// buttons. Included last by a test built with X11: Xlib defines names (None, Bool, Status) that
// others use.
#if __has_include(<X11/Xlib.h>)
#include <sys/types.h>

#include <chrono>
#include <string>

#include "tests/support/WaitUntil.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11Windows {

// An X error handler that ignores the error: a window searched for can vanish between listing and
// asking (the logo's, a closed alert), and Xlib's own handler would end the test program on it,
// leaving what it started running.
inline int IgnoreXError(::Display *, XErrorEvent *) { return 0; }

// The window's title: its UTF-8 name, else its plain name.
inline std::string WindowTitle(::Display *display, ::Window window) {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_NAME", True);
    if (property &&
        XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    char *name = nullptr;
    if (title.empty() && XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

// The process that made a window, from its _NET_WM_PID property; 0 when it has none.
inline pid_t WindowProcess(::Display *display, ::Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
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

// The window of that title at or below the window, made by the process (other tests may show windows
// of the same title); any process's for owner 0. 0 when there is none.
inline ::Window FindWindow(::Display *display, ::Window window, const std::string &title, pid_t owner = 0) {
    if (WindowTitle(display, window) == title && (owner == 0 || WindowProcess(display, window) == owner))
        return window;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindWindow(display, children[i], title, owner);
    if (children)
        XFree(children);
    return found;
}

inline bool Viewable(::Display *display, ::Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Sends the event to the window and waits until the server has handled it.
inline void SendTo(::Display *display, ::Window window, XEvent event, long mask) {
    event.xany.window = window;
    XSendEvent(display, window, False, mask, &event);
    XSync(display, False);
}

// Asks the window to close, as the window manager's close button does.
inline void SendClose(::Display *display, ::Window window) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    SendTo(display, window, close, NoEventMask);
}

// Clicks along the window (an alert) from its bottom right, point by point, until a button takes a
// click and the window goes: its rightmost button, the last. Answers whether it went within the
// limit. A window found by its title may not be mapped yet (its program names it first, and under
// an emulator or on a busy machine maps it a while later): the clicks wait until it shows, as the
// look after each click would take a window not yet shown for one that went, after one click on its
// corner.
inline bool ClickTheLastButton(::Display *display, ::Window window, std::chrono::seconds limit) {
    XWindowAttributes attributes{};
    const auto shownOrGone = [&] {
        return !XGetWindowAttributes(display, window, &attributes) || attributes.map_state == IsViewable;
    };
    if (!WaitUntil(shownOrGone, limit) || !XGetWindowAttributes(display, window, &attributes))
        return false;
    for (int y = attributes.height - 2; y > attributes.height / 2; y -= 3)
        for (int x = attributes.width - 2; x > 0; x -= 3) {
            XEvent event{};
            event.xbutton.type = ButtonPress;
            event.xbutton.button = Button1;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.same_screen = True;
            SendTo(display, window, event, ButtonPressMask);
            event.xbutton.type = ButtonRelease;
            SendTo(display, window, event, ButtonReleaseMask);
            if (!Viewable(display, window))
                return true;
        }
    // The program takes the clicks in its own time: the one on the button may still be on its way.
    return WaitUntil([&] { return !Viewable(display, window); }, limit);
}

} // namespace X11Windows
#endif
