// The game program as a whole: started on a data folder whose boot script leaves a mark, it runs its
// frames and ends cleanly, headless by itself and on a display when its window is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/ScratchFolder.h"

// Last: the X headers define names (None, Bool, Status) that others use.
#ifdef PLAYER_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

extern char **environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char *kBootScript = "local f = io.open('booted.txt', 'w') f:write('yes') f:close()\n";

// Starts the program on the folder with the environment, minus the display variables when headless.
pid_t StartPlayer(const fs::path &data, bool headless) {
    std::vector<std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (headless && (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0))
            continue;
        variables.push_back(variable);
    }
    // Leaks inside the system libraries are not the program's.
    if (!std::getenv("LSAN_OPTIONS"))
        variables.push_back(std::string("LSAN_OPTIONS=suppressions=") + SOURCE_FOLDER + "/tools/lsan.supp");
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // A cross-built program starts under its emulator ("|"-separated command words).
    std::vector<std::string> words;
#ifdef PLAYER_EMULATOR
    const std::string emulator = PLAYER_EMULATOR;
    for (size_t at = 0, end; at <= emulator.size(); at = end + 1) {
        end = std::min(emulator.find('|', at), emulator.size());
        words.push_back(emulator.substr(at, end - at));
    }
#endif
    words.push_back(PLAYER_PROGRAM);
    words.push_back(data.string());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The exit status, or -1 when the program is still running after the time.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

#ifdef PLAYER_X11
// The process that made a window, from its _NET_WM_PID property; 0 when it has none.
pid_t WindowProcess(Display *display, Window window) {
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

// The window of that name made by the process (other tests may show windows of the same name).
Window FindWindow(Display *display, Window window, const char *name, pid_t owner) {
    char *title = nullptr;
    if (XFetchName(display, window, &title) && title) {
        const bool match = std::strcmp(title, name) == 0 && WindowProcess(display, window) == owner;
        XFree(title);
        if (match)
            return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindWindow(display, children[i], name, owner);
    if (children)
        XFree(children);
    return found;
}

template <class Condition> bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}
#endif

} // namespace

TEST(PlayerI1, WithoutADisplayItRunsHeadlessAndEnds) {
    ScratchFolder data;
    ScratchFolder::Write("_boot.lua", kBootScript);
    const pid_t pid = StartPlayer(data.Path(), true);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, 30s), 0);
    EXPECT_EQ(ScratchFolder::Read((data.Path() / "booted.txt").string()), "yes");
    EXPECT_TRUE(fs::exists(data.Path() / "prefs.prop"));
}

TEST(PlayerI1, OnADisplayItRunsUntilItsWindowIsClosed) {
#ifndef PLAYER_X11
    GTEST_SKIP() << "built without X11";
#else
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no display";
    ScratchFolder data;
    ScratchFolder::Write("_boot.lua", kBootScript);
    const pid_t pid = StartPlayer(data.Path(), false);
    ASSERT_GT(pid, 0);

    Window window = 0;
    const auto root = DefaultRootWindow(display);
    EXPECT_TRUE(WaitFor([&] { return (window = FindWindow(display, root, "Game Window", pid)) != 0; }, 30s));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(data.Path() / "booted.txt"); }, 30s)) << "frames run";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "it keeps running while its window is open";

    if (window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
        XFlush(display);
    }
    XCloseDisplay(display);
    EXPECT_EQ(WaitForExit(pid, 30s), 0);
#endif
}
