// Fencing an object in the contexts that drew from it.
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/FenceTracker.h"
#include "tests/support/GLTrace.h"

#include <gtest/gtest.h>

// Checks the per-context marks of a FenceTracker and how Test and Finish settle them. A context
// marked in use while it is not current gets no fence, so Test falls back on glFinish and then
// clears the mark; one that is merely loaded costs no GL call.
TEST(FenceTracker, MarksPerContext) {
    int a = 0, b = 0;
    const GLContextRef first = GLContextRef::FromOther(&a), second = GLContextRef::FromOther(&b);
    FenceTracker tracker;
    EXPECT_EQ(tracker.ObjectType(), 0u);
    EXPECT_EQ(tracker.ObjectName(), 0u);
    tracker.SetObject(GL_TEXTURE, 7);
    EXPECT_EQ(tracker.ObjectName(), 7u);

    EXPECT_FALSE(tracker.HasContext(first));
    EXPECT_FALSE(tracker.IsLoaded(first));
    EXPECT_TRUE(tracker.HasContext(first)) << "asking records the context";
    tracker.MarkLoaded(second);
    EXPECT_TRUE(tracker.IsLoaded(second));
    // Forget returns how many records it dropped: 1 for the context recorded by the questions
    // above, then 0.
    EXPECT_EQ(tracker.Forget(first), 1);
    EXPECT_EQ(tracker.Forget(first), 0);
}

TEST(FenceTracker, NothingInUseTestsTrueWithoutGL) {
    GLTrace trace;
    FenceTracker tracker;
    int a = 0;
    // Loaded does not mean in use, so there is nothing to wait for.
    tracker.MarkLoaded(GLContextRef::FromOther(&a));
    EXPECT_TRUE(tracker.Test());
    tracker.Finish();
    EXPECT_TRUE(trace.Calls().empty()) << trace.Joined();
}

TEST(FenceTracker, AContextInUseWithoutAFenceIsFinished) {
    GLTrace trace;
    int a = 0;
    const GLContextRef other = GLContextRef::FromOther(&a);
    FenceTracker tracker;
    tracker.MarkInUse(other);
    EXPECT_TRUE(tracker.IsInUse(other));
    EXPECT_EQ(trace.Count("glFenceSync"), 0u) << "not current: no fence";
    EXPECT_TRUE(tracker.Test());
    EXPECT_EQ(trace.Count("glFinish"), 1u);
    EXPECT_FALSE(tracker.IsInUse(other));
}
