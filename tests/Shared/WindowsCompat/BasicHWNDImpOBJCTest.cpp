/*
 * Checks the game window object through its life: registration as the one global window, saved
 * screen states, validation of a requested state and real resets on a display. The free functions
 * such as GetDisplaySize and PresentGameWindow work on the registered object, so what they answer
 * depends on whether initWith or close ran last. The first two tests never open the window on an
 * adapter, and the validation test runs headless. The reset test needs a display and reads its GL
 * state from the context that openOnAdapter leaves current.
 */
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "platform/GameShell/GameOpenGLView.h"

#include "platform/Cocoa/Bundle.h"
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/NoDisplay.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"
#include "tests/support/ResourceFolderGuard.h"

#include <GL/gl.h>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::HasSubstr;

TEST(BasicHWNDImpOBJC, TheObjectIsTheGameWindowFromInitUntilClose) {
    int32_t width = -1, height = -1;
    // The calls up to the creation of the window must tolerate that none exists; -1 is a marker
    // that shows whether the outputs were written.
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

    // Up to three nested temporary modes are saved; the rest are refused with an error line.
    LogCapture log;
    for (int i = 0; i < 4; ++i)
        window->startTemporaryWindowedMode();
    // Only three slots exist, so the fourth push is dropped and the count stays at 3.
    EXPECT_EQ(window->stateUsed, 3);
    EXPECT_THAT(log.Lines(), Contains("ERROR [GameWindowWrapper] push() called when stack full"));
    // Changing the current state makes the restore visible: each saved state holds the width 640,
    // which must replace this 1. The fourth pop finds the stack empty, logs its error and leaves
    // the restored state alone.
    window->now.mWide = 1;
    for (int i = 0; i < 4; ++i)
        window->doneTemporaryWindowedMode();
    EXPECT_EQ(window->stateUsed, 0);
    EXPECT_THAT(log.Lines(), Contains("ERROR [GameWindowWrapper] pop() called on empty stack"));
    EXPECT_EQ(window->now.mWide, 640);

    // Closing unregisters the window but does not free the object, which is still asked for its
    // view below. The release therefore comes last.
    window->close();
    EXPECT_EQ(GetGameWindowObject(), nullptr);
    EXPECT_EQ(GetGameNSWindow(), nullptr);
    EXPECT_EQ(window->renderView(), nullptr);
    window->release();
}

namespace {

// Builds a 32-bit request. The depth of -1 asks prepareScreenStateForUse to choose one.
ScreenState Requested(bool fullscreen, int32_t wide, int32_t high, int32_t samples = 0) {
    ScreenState state;
    state.mFullscreen = fullscreen;
    state.mWide = wide;
    state.mHigh = high;
    state.mSWide = state.mSHigh = -1;
    state.mColorBits = 32;
    state.mDepthBits = -1;
    state.mAntiAlias = samples;
    return state;
}

} // namespace

TEST(BasicHWNDImpOBJC, AStateIsCompletedForItsDisplayOrRefused) {
    // Headless no display mode exists and no drawable has multisampling.
    NoDisplay headless;
    LogCapture log;
    ScreenState state = Requested(false, 640, 480, 4);
    state.mStencilBits = 8;
    EXPECT_TRUE(BasicHWNDImpOBJC::prepareScreenStateForUse(state, 0));
    EXPECT_EQ(state.mDepthBits, 24) << "-1 chooses 24";
    EXPECT_EQ(state.mAntiAlias, 0) << "4, 2, then 0 samples were tried";
    EXPECT_EQ(state.mStencilBits, 8) << "the search ended before the stencil";

    // A width of 0 is refused, and the depth still being -1 shows that a refusal writes none of
    // the chosen values back.
    ScreenState flat = Requested(false, 0, 480);
    EXPECT_FALSE(BasicHWNDImpOBJC::prepareScreenStateForUse(flat, 0));
    EXPECT_EQ(flat.mDepthBits, -1) << "a refused state is left as it was";

    // A fullscreen request needs a matching display mode, and headless there is none to find,
    // whatever the size or refresh rate.
    ScreenState full = Requested(true, 640, 480);
    full.mRefreshRate = 75;
    EXPECT_FALSE(BasicHWNDImpOBJC::prepareScreenStateForUse(full, 0));
    EXPECT_THAT(log.Lines(), Contains(HasSubstr("Cannot find a fullscreen display mode!")));
}

TEST(BasicHWNDImpOBJC, AWindowedResetDrawsAtItsSizeWithItsSwapInterval) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    PrefsSandbox sandbox;
    // The channel's level is raised so that its INFO lines reach the log; the list of reset steps
    // below is read from them.
    PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"GameWindowWrapper", "2"}}));
    const ResourceFolderGuard resources;
    Bundle::SetResourceFolder(sandbox.Path().string());
    LogCapture log;
    BasicHWNDImpOBJC *window = BasicHWNDImpOBJC::initWith(640, 480, "Reset");
    ASSERT_NE(window, nullptr);
    // The seventh argument turns sync on, which shows up as a swap interval of 1 below; the second
    // reset passes false and gets 0.
    window->openOnAdapter(Cocoa::Display::Main(), 640.0f, 480.0f, 32, false, 0, true, 0);
    ASSERT_NE(window->context, nullptr);
    EXPECT_EQ(Cocoa::OpenGLContext::Current(), window->context) << "the context is left current";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    EXPECT_EQ(window->context->SwapInterval(), 1);
    EXPECT_EQ(window->now.mDepthBits, 24);
    EXPECT_FALSE(window->firstTimeEver);
    // With sync a frame waits for the display's refresh (done by the swap itself where the display
    // cannot wait): six frames take at least five refresh periods.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i)
        PresentGameWindow();
    // Six frames span five periods. At 75 Hz that is 5000 / 75, or 66 ms in whole numbers, so the
    // bound fits displays that refresh at up to 75 Hz.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5 * 1000 / 75));

    const std::vector<std::string> expected = {
        "prepareForReset start", "prepareForReset stuff", "prepareForReset ending", "creating parent...",
        "creating window...",    "make visible...",       "gl reset...",            "done."};
    std::vector<std::string> lines;
    // Keeps only this channel's INFO lines and cuts the prefix, which is 25 characters long
    // including the trailing space. Lines of other channels cannot disturb the comparison.
    for (const std::string &line : log.Lines())
        if (line.rfind("INFO [GameWindowWrapper] ", 0) == 0)
            lines.push_back(line.substr(25));
    EXPECT_EQ(lines, expected);

    // A second reset adapts the window: no sync, another size.
    log.Clear();
    window->openOnAdapter(Cocoa::Display::Main(), 320.0f, 200.0f, 16, false, 0, false, 0);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(window->context->SwapInterval(), 0);
    EXPECT_THAT(log.Lines(), Contains("INFO [GameWindowWrapper] altering for windowed..."));

    window->close();
    // Two resets and a close leave no recreated context to be reported.
    EXPECT_FALSE(TakeContextRecreated());
    window->release();
}
