#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/NoDisplay.h"
#include "platform/Cocoa/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

TEST(Window, HeadlessWindowsAnswerFromTheirSize) {
    NoDisplay headless;
    EXPECT_FALSE(Cocoa::Display::Available());
    int32_t width = -1, height = -1;
    EXPECT_FALSE(Cocoa::Display::Size(width, height));
    EXPECT_EQ(width, -1);

    Cocoa::Window window(640, 480, "Game");
    EXPECT_FALSE(window.IsOnScreen());
    EXPECT_EQ(window.FrameHeight(), 480.0);
    const Cocoa::Point mouse = window.MouseLocation();
    EXPECT_EQ(mouse.x, 0.0);
    EXPECT_EQ(mouse.y, 480.0);
    window.SetCursorShown(false);
    window.OrderFront();
    window.Close();
    EXPECT_EQ(window.FrameHeight(), 480.0);
}

TEST(Window, OnADisplayTheMouseIsMeasuredFromTheBottomLeft) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    int32_t width = 0, height = 0;
    ASSERT_TRUE(Cocoa::Display::Size(width, height));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);

    Cocoa::Window window(320, 200, "Game");
    ASSERT_TRUE(window.IsOnScreen());
    EXPECT_EQ(window.FrameHeight(), 200.0);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window.Native(), &x, &y);
    SDL_WarpMouseGlobal(x + 30, y + 40);
    const Cocoa::Point mouse = window.MouseLocation();
    EXPECT_EQ(mouse.x, 30.0);
    EXPECT_EQ(mouse.y, 160.0);
    window.Close();
    EXPECT_FALSE(window.IsOnScreen());
}

// A window the program hides, and then closes, is no window destroyed from outside: the look that
// the hide brings finds it there, and the program's own close loses nothing.
TEST(Window, AHiddenOrClosedWindowOfTheProgramsIsNoLoss) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    Cocoa::Window first(120, 80, "First");
    Cocoa::Window second(120, 80, "Second");
    ASSERT_TRUE(first.IsOnScreen() && second.IsOnScreen());
    second.OrderOut();
    SDL_PumpEvents();
    Cocoa::Display::LookAtHiddenWindow(SDL_GetWindowID(second.Native()));
    first.Close();
    Cocoa::Display::LookAtHiddenWindow(SDL_GetWindowID(second.Native()));
    second.Close();
    SDL_PumpEvents();
    EXPECT_FALSE(Cocoa::Display::Lost());
}

#if __has_include(<X11/Xlib.h>)
#include <SDL_syswm.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

// Last: Xlib defines names (Window, None, Status) that others use.
#include "tests/support/X11Windows.h"

namespace {

// More windows than the program used to watch at once.
constexpr int kManyWindows = 12;

// The X window under a window of the program's, and SDL's connection; 0 on another kind of display.
unsigned long XWindowOf(const Cocoa::Window &window, ::Display **connection = nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window.Native() || !SDL_GetWindowWMInfo(window.Native(), &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    if (connection)
        *connection = info.info.x11.display;
    return static_cast<unsigned long>(info.info.x11.window);
}

void SayWhatWasLost(const char *, Cocoa::Display::Loss loss) {
    std::fputs(loss == Cocoa::Display::Loss::kWindowDestroyed ? "a window was destroyed\n" : "the display went away\n",
               stderr);
}

// The last of many windows is destroyed by another client; then, with an X error handler of
// another's in place (or ours), this thread reads the connection: by the event pump, or by the look
// at a window SDL says was hidden. The lost handler ends the program; past the limit it goes on.
void DestroyTheLastFromOutside(bool othersHandler, bool pump) {
    Cocoa::Display::SetLostHandler(&SayWhatWasLost);
    std::vector<std::unique_ptr<Cocoa::Window>> windows;
    for (int i = 0; i < kManyWindows; ++i)
        windows.push_back(std::make_unique<Cocoa::Window>(40, 30, "Watched"));
    const unsigned long last = XWindowOf(*windows.back());
    ::Display *other = XOpenDisplay(nullptr);
    if (last == 0 || !other) {
        std::fputs("no X window to destroy\n", stderr);
        return;
    }
    XDestroyWindow(other, last);
    XSync(other, False);
    if (othersHandler)
        XSetErrorHandler(&X11Windows::IgnoreXError);
    const uint32_t id = SDL_GetWindowID(windows.back()->Native());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit) {
        if (pump)
            SDL_PumpEvents();
        else
            Cocoa::Display::LookAtHiddenWindow(id);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fputs("not lost\n", stderr);
}

} // namespace

// Every window of the program's is watched, however many, until the program closes it: the news of
// its own windows' destruction that the connection then brings is no loss.
TEST(Window, ManyWindowsAreWatchedUntilTheProgramClosesThem) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    std::vector<std::unique_ptr<Cocoa::Window>> windows;
    std::vector<unsigned long> xWindows;
    ::Display *connection = nullptr;
    for (int i = 0; i < kManyWindows; ++i) {
        windows.push_back(std::make_unique<Cocoa::Window>(40, 30, "Watched"));
        xWindows.push_back(XWindowOf(*windows.back(), &connection));
        ASSERT_NE(xWindows.back(), 0u);
    }
    for (const unsigned long xWindow : xWindows)
        EXPECT_TRUE(Cocoa::Display::Watched(xWindow));
    for (const std::unique_ptr<Cocoa::Window> &window : windows)
        window->Close();
    for (const unsigned long xWindow : xWindows)
        EXPECT_FALSE(Cocoa::Display::Watched(xWindow));
    // The server's news of the destructions is read.
    XSync(connection, False);
    SDL_PumpEvents();
    EXPECT_FALSE(Cocoa::Display::Lost());
}

// A window of the program's that another client destroys is lost at the next read of the connection,
// whichever X error handler is in place then (SDL puts its own in around its GL context switches,
// and an error that comes meanwhile goes to it), and also past the first few windows.
TEST(WindowDeathTest, AWindowDestroyedFromOutsideIsLostWhateverErrorHandlerIsInPlace) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    const struct {
        const char *name;
        bool othersHandler;
        bool pump;
    } cases[] = {
        {"another's error handler, the event pump", true, true},
        {"another's error handler, the look at a hidden window", true, false},
        {"our error handler, the event pump", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(DestroyTheLastFromOutside(c.othersHandler, c.pump), testing::ExitedWithCode(1),
                    "a window was destroyed");
    }
}
#endif
