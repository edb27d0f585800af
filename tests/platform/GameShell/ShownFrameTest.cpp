// The frame kept when the game thread parks: taken from the frame last shown (a multisampled window's
// resolved), shown again whole at the window's drawable size of the moment, also after the window
// shrank (a full screen given way to a window) or grew.
#include "platform/Cocoa/Display.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "platform/Cocoa/PixelFormat.h"
#include "platform/Cocoa/Window.h"
#include "platform/GameShell/ShownFrame.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Clears the quarter (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of a width x height
// buffer to the colour.
void ClearQuarter(int quarter, GLsizei width, GLsizei height, float red, float green, float blue) {
    const GLsizei w = width / 2, h = height / 2;
    glScissor(quarter % 2 ? w : 0, quarter < 2 ? h : 0, quarter % 2 ? width - w : w, quarter < 2 ? height - h : h);
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The pixel (0xRRGGBB) at the centre of the quarter of the front buffer of a width x height drawable.
uint32_t FrontQuarter(int quarter, GLsizei width, GLsizei height) {
    const GLint x = quarter % 2 ? width * 3 / 4 : width / 4, y = quarter < 2 ? height * 3 / 4 : height / 4;
    glReadBuffer(GL_FRONT);
    uint8_t pixel[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 | pixel[2];
}

} // namespace

TEST(ShownFrame, AParkedWindowShowsItsWholeLastFrameAtTheDrawablesSizeOfTheMoment) {
    if (!Cocoa::Display::Available())
        GTEST_SKIP() << "no display";
    const struct {
        int32_t samples;
        int32_t width, height;     // when the frame is kept
        int32_t shownW, shownH;    // when it is shown again
    } cases[] = {
        {0, 320, 240, 320, 240},
        {4, 320, 240, 320, 240},
        // A full screen given way to a smaller window, and a window made larger.
        {0, 480, 360, 240, 180},
        {4, 480, 360, 240, 180},
        {0, 200, 150, 400, 300},
    };
    constexpr uint32_t kQuarters[4] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.samples << " samples, kept at " << c.width << " x " << c.height
                                          << ", shown at " << c.shownW << " x " << c.shownH);
        Cocoa::PixelFormat::Attributes attributes;
        attributes.samples = c.samples;
        const std::unique_ptr<Cocoa::PixelFormat> format = Cocoa::PixelFormat::Create(attributes);
        if (!format) {
            // Some displays offer no multisampled format (the PowerPC builds' software GL): those
            // rows have nothing to test there. A single-sampled window is always offered.
            if (c.samples > 0) {
                std::printf("ShownFrame: the display offers no %d-sample format; its rows are passed over\n",
                            c.samples);
                continue;
            }
            ADD_FAILURE() << "the display offers no such format";
            continue;
        }
        Cocoa::Window window(c.width, c.height, "Shown frame", false, format.get());
        Cocoa::OpenGLContext context(window);
        ASSERT_TRUE(context.IsValid());
        ASSERT_TRUE(context.MakeCurrent());
        GLint sampleBuffers = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        EXPECT_EQ(sampleBuffers > 0, c.samples > 0);
        // Nothing kept yet: nothing shown.
        EXPECT_FALSE(ShownFrame::Show());
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window.Native(), &width, &height);
        glEnable(GL_SCISSOR_TEST);
        for (int quarter = 0; quarter < 4; ++quarter)
            ClearQuarter(quarter, width, height, kQuarters[quarter] >> 16 & 0xFF ? 1.0f : 0.0f,
                         kQuarters[quarter] >> 8 & 0xFF ? 1.0f : 0.0f, kQuarters[quarter] & 0xFF ? 1.0f : 0.0f);
        glDisable(GL_SCISSOR_TEST);
        context.FlushBuffer();
        ShownFrame::Keep();
        // The next frame was begun before the park: the kept one is the frame shown.
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (c.shownW != c.width || c.shownH != c.height) {
            window.SetContentSize(c.shownW, c.shownH);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while ((width != c.shownW || height != c.shownH) && std::chrono::steady_clock::now() < end) {
                SDL_PumpEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                SDL_GL_GetDrawableSize(window.Native(), &width, &height);
            }
            ASSERT_EQ(width, c.shownW);
            ASSERT_EQ(height, c.shownH);
        }
        ASSERT_TRUE(ShownFrame::Show());
        glFinish();
        for (int quarter = 0; quarter < 4; ++quarter)
            EXPECT_EQ(FrontQuarter(quarter, width, height), kQuarters[quarter]) << "quarter " << quarter;
        // The state the copies touch is given back.
        GLint drawBuffer = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        EXPECT_EQ(drawBuffer, GL_BACK);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        ShownFrame::Drop();
        EXPECT_FALSE(ShownFrame::Show());
        Cocoa::OpenGLContext::ClearCurrent();
    }
}
