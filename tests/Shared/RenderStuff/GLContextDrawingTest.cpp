// A real context under the display: switching, error reports and fences through the GL library.
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/FenceTracker.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

TEST(GLContextOnTheDisplay, SwitchesReportsAndFences) {
    std::unique_ptr<Cocoa::OpenGLContext> context = Cocoa::OpenGLContext::CreateOffscreen();
    if (!context)
        GTEST_SKIP() << "no display";
    const GLContextRef ref(context.get());
    MakeGLContextCurrent(ref);
    ASSERT_TRUE(GLFunctionsLoaded());
    EXPECT_EQ(QueryCurrentGLContext(), ref);
    EXPECT_EQ(CGLGetCurrentContext(), CGLContextOf(context.get()));

    {
        LogCapture log;
        gGL.Enable(0xFFFF);
        EXPECT_EQ(CheckGLError("bad enable", __FILE__, __LINE__), GLenum(GL_INVALID_ENUM));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].find("gl has err invalid enumerant (0x00500) from bad enable"), std::string::npos);
    }

    {
        GLTrace trace(true);
        FenceTracker tracker;
        tracker.MarkInUse(ref);
        EXPECT_EQ(trace.Count("glFenceSync"), 1u);
        tracker.Finish();
        EXPECT_FALSE(tracker.IsInUse(ref));
        EXPECT_TRUE(tracker.Test());
        trace.Clear();
        EnsureGLContextCurrent(ref);
        EXPECT_TRUE(trace.Calls().empty());
    }

    MakeGLContextCurrent(NullGLContextRef);
    EXPECT_EQ(Cocoa::OpenGLContext::Current(), nullptr);
    EXPECT_EQ(QueryCurrentGLContext(), NullGLContextRef);
    context.reset();
    // A destroyed context's name leaves no context current instead of reaching the freed object.
    MakeGLContextCurrent(ref);
    EXPECT_EQ(Cocoa::OpenGLContext::Current(), nullptr);
}

TEST(GLContextOnTheDisplay, AFenceTrackerDeletesTheFencesOfEveryLiveContextItGoesWith) {
    std::unique_ptr<Cocoa::OpenGLContext> first = Cocoa::OpenGLContext::CreateOffscreen();
    std::unique_ptr<Cocoa::OpenGLContext> second = first ? Cocoa::OpenGLContext::CreateOffscreen() : nullptr;
    if (!first || !second)
        GTEST_SKIP() << "no display";
    const GLContextRef one(first.get()), two(second.get());
    MakeGLContextCurrent(one);
    ASSERT_TRUE(GLFunctionsLoaded());
    {
        GLTrace trace(true);
        auto tracker = std::make_unique<FenceTracker>();
        tracker->MarkInUse(one);
        MakeGLContextCurrent(two);
        tracker->MarkInUse(two);
        ASSERT_EQ(trace.Count("glFenceSync"), 2u);
        trace.Clear();
        // Ending while the second context is current: the first one's fence is deleted in it too,
        // and the second stays current.
        tracker.reset();
        EXPECT_EQ(trace.Count("glDeleteSync"), 2u) << trace.Joined();
        EXPECT_EQ(GetCurrentGLContext(), two);
    }
    MakeGLContextCurrent(NullGLContextRef);
}
