#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"

#include <gtest/gtest.h>

TEST(BasicHWNDImpOBJC, TheObjectIsTheGameWindowFromInitUntilClose) {
    int32_t width = -1, height = -1;
    GetDisplaySize(width, height);
    EXPECT_EQ(width, -1) << "no window object: the outputs are untouched";
    EXPECT_EQ(GetGameWindowObject(), nullptr);
    HideOtherWindows();
    RestoreOtherWindows();

    BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(640, 480, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetGameWindowObject(), window);
    EXPECT_EQ(GetGameNSWindow(), window->window);
    EXPECT_EQ(window->userRefCon, nullptr);
    ASSERT_NE(window->renderView(), nullptr);
    EXPECT_TRUE(window->renderView()->cursorVisible());
    GetDisplaySize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // Up to three nested temporary modes are saved; the rest are ignored.
    for (int i = 0; i < 4; ++i)
        window->startTemporaryWindowedMode();
    EXPECT_EQ(window->stateUsed, 3);
    window->now.mWide = 1;
    for (int i = 0; i < 4; ++i)
        window->doneTemporaryWindowedMode();
    EXPECT_EQ(window->stateUsed, 0);
    EXPECT_EQ(window->now.mWide, 640);

    window->close();
    EXPECT_EQ(GetGameWindowObject(), nullptr);
    EXPECT_EQ(GetGameNSWindow(), nullptr);
    EXPECT_EQ(window->renderView(), nullptr);
    window->release();
}
