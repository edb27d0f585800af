// Vertex-array-range pools: block sizes, the range's limit and locking without the range.
#include "Shared/RenderStuff/VARBufferPool.h"

#include "Shared/Elements/PlistPrefs.h"
#include "Shared/RenderStuff/Basics.h"
#include "tests/support/GLTrace.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrefsSandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Gives each test its own preferences, log and GL trace. The members are built before the
// constructor body runs, so the logging defaults land in the sandbox and the log is already
// capturing. Range support is remembered statically across pools, so it is forgotten at both ends
// to keep one test's answer from reaching the next.
class VARBufferPoolTest : public ::testing::Test {
protected:
    VARBufferPoolTest() {
        PrefsSandbox::WriteDefaults(PrefsSandbox::Section("logging", {{"default", "1"}}));
        PlistPrefs::Get().LoadDefaults("defaults.plist");
        // The trace is a context of its own: the pools ask it about the range afresh.
        VARBufferPool::ForgetRangeSupport();
    }
    ~VARBufferPoolTest() override { VARBufferPool::ForgetRangeSupport(); }
    // Matches any part of a line, so callers need not know the level or channel prefix.
    bool Logged(const std::string &text) {
        for (const std::string &line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    PrefsSandbox sandbox;
    LogCapture log;
    GLTrace trace;
};

} // namespace

TEST_F(VARBufferPoolTest, BlocksTooBigForTheRangeWorkWithoutIt) {
    trace.strings[GL_EXTENSIONS] = "GL_APPLE_vertex_array_range GL_APPLE_fence";
    // This value comes back as the maximum in the logged line below, and is the vertex limit the
    // pool compares its block with.
    trace.integers[0x8520] = 100;
    VARBufferPool pool(5000, 40);
    // The 5000 bytes asked for are rounded up to 8192, and 8192 / 40 gives 204 whole vertices.
    // That exceeds the limit of 100, so this pool goes without the range although the extensions
    // are present.
    EXPECT_EQ(pool.BlockSize(), 8192u);
    EXPECT_EQ(pool.VerticesPerBlock(), 204u);
    EXPECT_TRUE(VARBufferPool::RangeSupported());
    EXPECT_TRUE(Logged("abilities disabled - buffer too big (204, max 100)")) << trace.Joined();
    EXPECT_FALSE(pool.RangeEnabled());
    // 4000 bytes round up to 4096, and 4096 / 48 gives 85 vertices, below 100. The refusal of the
    // first pool is its own and does not switch the range off for later ones.
    VARBufferPool small(4000, 48);
    EXPECT_TRUE(small.RangeEnabled()) << "85 vertices fit";
    EXPECT_TRUE(trace.Has("glVertexArrayRangeAPPLE(4096,ptr)")) << trace.Joined();
}

TEST_F(VARBufferPoolTest, WithoutTheExtensionsLocksReuseOneAlignedBlock) {
    VARBufferPool pool(100, 40);
    EXPECT_TRUE(Logged("Max Verts for array range:0"));
    EXPECT_FALSE(VARBufferPool::RangeSupported());
    uint8_t *first = pool.Lock();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4096, 0u);
    EXPECT_EQ(pool.Lock(), first) << "a nested lock hands out the same block";
    // Each of the two nested locks needs its own unlock.
    pool.Unlock();
    pool.Unlock();
    EXPECT_TRUE(pool.PrepareForDraw()) << "without vertex-array objects the arrays are pointed every draw";
    pool.Flush(true);
    pool.EndDraw();
    EXPECT_EQ(pool.Lock(), first) << "nothing marks a block busy without the range";
    pool.Unlock();
    EXPECT_EQ(pool.BlockCount(), 1u);
    EXPECT_EQ(trace.Count("glBindVertexArrayAPPLE"), 0u);
}

TEST_F(VARBufferPoolTest, OnlyAPoolOfFewerThanThreeBlocksThatMayGrowCanGrow) {
    VARBufferPool pool(100, 40);
    ASSERT_EQ(pool.BlockCount(), 1u);
    EXPECT_TRUE(pool.CanGrow());
    // The pool has one block before and after this call; only the permission to add more changes.
    pool.SetSingleBlock();
    EXPECT_FALSE(pool.CanGrow()) << "a single-block pool waits for the GPU";
    VARBufferPool empty;
    EXPECT_TRUE(empty.CanGrow());
}


TEST_F(VARBufferPoolTest, ALockThatFindsEveryBlockBusyAddsOneUpToThreeThenWaitsForTheOldest) {
    trace.strings[GL_EXTENSIONS] = "GL_APPLE_vertex_array_range GL_APPLE_fence";
    // The limit is far above the 102 vertices of 40 bytes in a 4096-byte block, so the range stays
    // enabled and blocks are fenced.
    trace.integers[0x8520] = 100000;
    // The GPU never finishes a draw: every fenced block stays busy until waited for.
    static int sWaits = 0;
    // The counter is static so that the lambdas can reach it without a capture. It would otherwise
    // keep its value if the test were repeated in one process.
    sWaits = 0;
    gGL.FenceSync = [](GLenum, GLbitfield) { return reinterpret_cast<GLsync>(uintptr_t(0x1234)); };
    // A zero timeout only polls the fence and is not counted; any other timeout is a real wait.
    // Both report an expired timeout, so a block never looks free by itself.
    gGL.ClientWaitSync = [](GLsync, GLbitfield, GLuint64 timeout) {
        if (timeout)
            ++sWaits;
        return static_cast<GLenum>(GL_TIMEOUT_EXPIRED);
    };
    gGL.DeleteSync = [](GLsync) {};
    int card = 0;
    GLContextRestorer restore;
    MakeGLContextCurrent(GLContextRef::FromOther(&card));

    // Five draws run in each case. The growing pool uses its first block, adds one in draws 2 and
    // 3, then waits in draws 4 and 5: two waits. The single-block pool waits in draws 2 to 5: four
    // waits.
    const struct {
        bool singleBlock;
        std::vector<uint32_t> blocks; // after each lock and draw
        int waits;
    } cases[] = {
        {false, {1, 2, 3, 3, 3}, 2},
        {true, {1, 1, 1, 1, 1}, 4},
    };
    for (const auto &c : cases) {
        sWaits = 0;
        VARBufferPool pool(100, 40);
        ASSERT_TRUE(pool.RangeEnabled());
        if (c.singleBlock)
            pool.SetSingleBlock();
        std::vector<uint32_t> blocks;
        for (size_t draw = 0; draw < c.blocks.size(); ++draw) {
            pool.Lock();
            pool.Unlock();
            pool.PrepareForDraw();
            pool.Flush(true);
            pool.EndDraw();
            blocks.push_back(pool.BlockCount());
        }
        EXPECT_EQ(blocks, c.blocks) << (c.singleBlock ? "single block" : "growing");
        // Both cases end here without room to grow, one because it has three blocks and the other
        // because it is held to one.
        EXPECT_FALSE(pool.CanGrow());
        EXPECT_EQ(sWaits, c.waits) << "a lock that may not grow waits for the oldest block";
    }
}
