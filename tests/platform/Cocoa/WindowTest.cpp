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
