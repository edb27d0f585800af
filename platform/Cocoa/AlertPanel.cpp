#include "platform/Cocoa/AlertPanel.h"

#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/Screen.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>

#include <algorithm>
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
#include <signal.h>
#include <spawn.h>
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

extern char **environ;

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

// Whether the window is ours: made by this process, or standing over a window of ours (the panel
// program's message box names no process on its window).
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
        // Looked for until it shows (its program may start slowly on a busy machine or under an
        // emulator) or its program ends.
        ::Window panel = 0;
        while (!panel) {
            const ::Window found = FindOurXWindow(display, DefaultRootWindow(display), mTitle);
            if (found && Viewable(display, found))
                panel = found;
            else if (WaitForEnd(std::chrono::milliseconds(20)))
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

// The words that start a program of this build: under a cross build's emulator, which the
// programs of that build run under (their loader is the build host's cross loader), the emulator's
// words first ("|"-separated); then the program.
std::vector<std::string> ProgramWords(const std::string &program) {
    std::vector<std::string> words;
#ifdef COCOA_PANEL_EMULATOR
    const std::string emulator = COCOA_PANEL_EMULATOR;
    for (size_t at = 0, end; at <= emulator.size(); at = end + 1) {
        end = std::min(emulator.find('|', at), emulator.size());
        words.push_back(emulator.substr(at, end - at));
    }
#endif
    words.push_back(program);
    return words;
}

// The environment for the panel program: this program's. The emulator's words set the emulated
// program's loader variables themselves; the emulator, a program of the host, is not given them.
std::vector<std::string> PanelEnvironment() {
    std::vector<std::string> variables;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string variable = *entry;
#ifdef COCOA_PANEL_EMULATOR
        if (variable.rfind("LD_PRELOAD=", 0) == 0 || variable.rfind("LD_LIBRARY_PATH=", 0) == 0)
            continue;
#endif
        variables.push_back(variable);
    }
    return variables;
}

std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the panel program with the arguments in a process group of its own, with default signal
// handling and none blocked, its stdout on a pipe whose read end `answer` receives. The process,
// or -1 with why.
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
    std::vector<std::string> words = ProgramWords(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = PanelEnvironment();
    std::vector<char *> argv = Pointers(words), envp = Pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed) {
        close(ends[0]);
        why = "the panel program " + program + " did not start (" + std::strerror(failed) + ")";
        return -1;
    }
    answer = ends[0];
    return pid;
}

// Reads the panel program's answer, the index of the button, until it comes or the program ends
// (or is ended) without one: -1 then.
int ReadAnswer(int answer) {
    std::string text;
    char buffer[32];
    while (text.find('\n') == std::string::npos && text.size() < 16) {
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
int EndPanelProgram(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        siginfo_t info{};
        // Not reaped yet: its process number, the group's, stays its own meanwhile.
        const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((waited == 0 && info.si_pid == pid) || (waited != 0 && errno != EINTR) ||
            std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        gPanelProcess = 0;
    }
    kill(-pid, SIGKILL);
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
#ifdef COCOA_HAS_XLIB
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (onX11 && parent && parent->IsOnScreen() && SDL_GetWindowWMInfo(parent->Native(), &info) &&
        info.subsystem == SDL_SYSWM_X11)
        parentWindow = static_cast<unsigned long>(info.info.x11.window);
#endif
    std::vector<std::string> arguments = {std::to_string(getpid()), std::to_string(parentWindow), std::to_string(cancel),
                                          mTitle, mMessage};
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
    int pressed = -1;
    int status = 0;
    {
#ifdef COCOA_HAS_XLIB
        std::optional<PanelPlacement> placement;
        const std::optional<Screen> screen = parentWindow ? Screen::OfWindow(*parent) : std::nullopt;
        if (screen) {
            Frame frame;
            parent->FrameRect(frame.x, frame.y, frame.width, frame.height);
            placement.emplace(mTitle, frame, Frame{screen->x, screen->y, screen->width, screen->height});
        }
#endif
        pressed = ReadAnswer(answer);
        close(answer);
        status = EndPanelProgram(pid, std::chrono::seconds(30));
    }
    bool dismissed = false;
    {
        std::lock_guard<std::mutex> lock(gShownPanelMutex);
        gPanelShown = false;
        dismissed = gDismissingPanels;
    }
    gShownPanelEnded.notify_all();
    shown = true;
    if (dismissed)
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
        kill(-gPanelProcess, SIGKILL);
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
