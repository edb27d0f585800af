// A real context under the display: switching, error reports and fences through the GL library.
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/FenceTracker.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "platform/Cocoa/OpenGLContext.h"
#include "platform/Cocoa/Window.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <new>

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

// A context made at the address of a destroyed one (the allocator hands the freed block out again)
// is another context: what was recorded of the destroyed one (the current context, which client
// arrays it had on, the contexts a texture was made in) must not be taken for it.
TEST(GLContextOnTheDisplay, AContextMadeWhereADestroyedOneWasIsAnotherContext) {
    Cocoa::Window window(16, 16, "Contexts", true);
    if (!window.IsOnScreen())
        GTEST_SKIP() << "no display";
    alignas(Cocoa::OpenGLContext) unsigned char storage[sizeof(Cocoa::OpenGLContext)];
    auto *first = new (storage) Cocoa::OpenGLContext(window);
    ASSERT_TRUE(first->IsValid());
    const GLContextRef destroyed(first);
    MakeGLContextCurrent(destroyed);
    GLContextMap madeIn;
    madeIn.Set(destroyed, NullGLContextRef);
    first->~OpenGLContext();

    auto *second = new (storage) Cocoa::OpenGLContext(window);
    ASSERT_TRUE(second->IsValid());
    const GLContextRef made(second);
    ASSERT_EQ(made.mNSContext, destroyed.mNSContext);
    EXPECT_NE(made, destroyed);
    EXPECT_FALSE(SameGLContext(made, destroyed));
    EXPECT_FALSE(madeIn.IsCachedKey(made));
    EXPECT_FALSE(madeIn.Has(made));
    EXPECT_FALSE(destroyed.IsLiveWindowContext());
    EXPECT_TRUE(made.IsLiveWindowContext());

    // The destroyed context is the one recorded as current: the new one is made current all the same,
    // and the destroyed one's name makes none current rather than the new one.
    EnsureGLContextCurrent(made);
    EXPECT_EQ(Cocoa::OpenGLContext::Current(), second);
    EXPECT_EQ(QueryCurrentGLContext(), made);
    MakeGLContextCurrent(destroyed);
    EXPECT_EQ(Cocoa::OpenGLContext::Current(), nullptr);
    MakeGLContextCurrent(NullGLContextRef);
    second->~OpenGLContext();
}
