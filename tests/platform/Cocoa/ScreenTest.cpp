/*
 * Checks how a screen is found, by display number or from a window, first with the display
 * variables hidden and then against the bounds the display itself reports.
 */
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/NoDisplay.h"
#include "platform/Cocoa/Screen.h"
#include "platform/Cocoa/Window.h"

#include <gtest/gtest.h>

TEST(Screen, HeadlessThereIsNoScreen) {
    // Declared before the window so that it outlives it: locals go in reverse order, and the
    // window is made and destroyed with the variables still hidden.
    NoDisplay headless;
    EXPECT_FALSE(Cocoa::Screen::ForDisplay(1).has_value());
    Cocoa::Window window(64, 48, "Game");
    EXPECT_FALSE(Cocoa::Screen::OfWindow(window).has_value());
}

TEST(Screen, AScreenShowsItsDisplayWithTheDisplaysBoundsAndHoldsTheWindowsOnIt) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    EXPECT_FALSE(Cocoa::Screen::ForDisplay(0).has_value()) << "0 names no display";
    uint32_t displays[8];
    const int32_t count = Cocoa::Display::ActiveDisplays(displays, 8);
    ASSERT_GT(count, 0);
    // Counts on the last number listed being the highest in use: with displays 1 and 2 listed, 3
    // is asked for and must give nothing.
    EXPECT_FALSE(Cocoa::Screen::ForDisplay(displays[count - 1] + 1).has_value());
    const std::optional<Cocoa::Screen> screen = Cocoa::Screen::ForDisplay(displays[0]);
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(screen->screenNumber, displays[0]);
    int32_t x = -1, y = -1, width = -1, height = -1;
    ASSERT_TRUE(Cocoa::Display::Bounds(displays[0], x, y, width, height));
    EXPECT_EQ(screen->x, x);
    EXPECT_EQ(screen->y, y);
    EXPECT_EQ(screen->width, width);
    EXPECT_EQ(screen->height, height);

    Cocoa::Window window(64, 48, "Game");
    ASSERT_TRUE(window.IsOnScreen());
    const std::optional<Cocoa::Screen> held = Cocoa::Screen::OfWindow(window);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->screenNumber, displays[0]);
    window.Close();
    EXPECT_FALSE(Cocoa::Screen::OfWindow(window).has_value()) << "a closed window is on no screen";
}
