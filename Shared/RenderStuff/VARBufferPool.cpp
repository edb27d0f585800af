/*
 * Hands out vertex memory from a small ring of blocks, so the CPU can write one while the GPU may
 * still read another. Lock picks a block whose fence test succeeds, PrepareForDraw makes it
 * current and binds it, Flush hands the written bytes to the range, and EndDraw marks the block in
 * use and unbinds it. The order matters, because Lock works on mNext while the drawing calls work
 * on mCurrent. The answer about range support is kept for all pools.
 */
#include "Shared/RenderStuff/VARBufferPool.h"

#include "Shared/Elements/LogChannel.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"

#include <cstdlib>
#include <new>

#ifndef GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_APPLE
#define GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_APPLE 0x8520
#endif
#ifndef GL_VERTEX_ARRAY_RANGE_APPLE
#define GL_VERTEX_ARRAY_RANGE_APPLE 0x851D
#endif
#ifndef GL_VERTEX_ARRAY_STORAGE_HINT_APPLE
#define GL_VERTEX_ARRAY_STORAGE_HINT_APPLE 0x851F
#endif
#ifndef GL_STORAGE_SHARED_APPLE
#define GL_STORAGE_SHARED_APPLE 0x85BF
#endif

namespace {

constinit LogChannel gVARBufferPoolLog("code", "VertexBuffer", 4);

constexpr uint32_t kPage = 4096;

bool gRangeSupported = false;
// 0: not asked yet; -1: asked, no range.
int32_t gRangeMaxVertices = 0;
// Names of the blocks' vertex-array objects, counted here rather than asked of GL.
GLuint gLastArrayName = 0;

void QuerySupport() {
    // A driver without the range does not know its maximum either (asking would raise a GL error).
    const bool available = CheckGLExtension("GL_APPLE_vertex_array_range") && CheckGLExtension("GL_APPLE_fence");
    GLint maximum = 0;
    if (available)
        gGL.GetIntegerv(GL_MAX_VERTEX_ARRAY_RANGE_ELEMENT_APPLE, &maximum);
    gVARBufferPoolLog.Info("Max Verts for array range:%d", static_cast<int>(maximum));
    if (available) {
        gVARBufferPoolLog.Info("GL_APPLE_vertex_array_range and GL_APPLE_fence available.");
        gRangeSupported = true;
    }
    gRangeMaxVertices = maximum;
    // A maximum of 0 is stored as -1, because 0 means not asked yet and would make each new pool
    // query again.
    if (maximum == 0) {
        gRangeSupported = false;
        gRangeMaxVertices = -1;
    }
}

} // namespace

bool VARBufferPool::RangeSupported() {
    return gRangeSupported;
}

void VARBufferPool::ForgetRangeSupport() {
    gRangeSupported = false;
    gRangeMaxVertices = 0;
}

// A size of 5000 becomes (5000 + 4095) / 4096 * 4096 = 8192, and with a stride of 32 that holds
// 256 vertices. A stride of 0 counts as 1 to avoid dividing by zero. Members are initialised in
// declaration order, so mBlockSize and mStride must stay declared before mVerticesPerBlock.
VARBufferPool::VARBufferPool(uint32_t size, uint32_t stride)
    : mBlockSize((size + kPage - 1) / kPage * kPage), mStride(stride ? stride : 1),
      mVerticesPerBlock(mBlockSize / mStride) {
    if (size == 0)
        mBlockSize = kPage, mVerticesPerBlock = mBlockSize / mStride;
    if (gRangeMaxVertices == 0)
        QuerySupport();
    if (gRangeSupported) {
        if (static_cast<uint32_t>(gRangeMaxVertices) < mVerticesPerBlock)
            gVARBufferPoolLog.Info("abilities disabled - buffer too big (%d, max %d)",
                                   static_cast<int>(mVerticesPerBlock), static_cast<int>(gRangeMaxVertices));
        else
            mRangeEnabled = true;
    }
    mBlocks.push_back(MakeBlock());
}

VARBufferPool::~VARBufferPool() {
    for (VARBlock *block : mBlocks)
        DestroyBlock(block);
}

VARBlock *VARBufferPool::MakeBlock() {
    void *memory = nullptr;
    if (posix_memalign(&memory, kPage, mBlockSize) != 0 || !memory)
        throw std::bad_alloc();
    auto *block = new VARBlock;
    block->memory = static_cast<uint8_t *>(memory);
    // Names start at 1, because binding 0 means no array object.
    block->name = ++gLastArrayName;
    // Without the range there is no vertex-array object to bind: the block is client memory.
    if (gRangeSupported) {
        gGL.BindVertexArrayAPPLE(block->name);
        CheckGLError("glBindVertexArrayAPPLE", __FILE__, __LINE__);
        if (mRangeEnabled) {
            gGL.VertexArrayParameteriAPPLE(GL_VERTEX_ARRAY_STORAGE_HINT_APPLE, GL_STORAGE_SHARED_APPLE);
            gGL.VertexArrayRangeAPPLE(static_cast<GLsizei>(mBlockSize), block->memory);
            gGL.EnableClientState(GL_VERTEX_ARRAY_RANGE_APPLE);
            CheckGLError("glEnable(GL_VERTEX_ARRAY_RANGE_APPLE)", __FILE__, __LINE__);
            gGL.BindVertexArrayAPPLE(0);
        }
    }
    block->fence.SetObject(GL_VERTEX_ARRAY, block->name);
    return block;
}

void VARBufferPool::DestroyBlock(VARBlock *block) {
    if (block->name && gRangeSupported) {
        gGL.BindVertexArrayAPPLE(block->name);
        // The range is dropped while its array object is bound and before the memory is freed, so
        // GL keeps no range over freed memory.
        gGL.VertexArrayRangeAPPLE(0, nullptr);
        gGL.BindVertexArrayAPPLE(0);
        gGL.DeleteVertexArraysAPPLE(1, &block->name);
    }
    std::free(block->memory);
    delete block;
}

uint8_t *VARBufferPool::Lock() {
    // The depth is tested before it is raised, so only the outermost lock looks for a block.
    if (mLockDepth++ > 0)
        return mBlocks[mNext]->memory;
    // Walks the ring once: with three blocks and mNext at 2 it tests 2, 0 and 1, and stops on
    // coming back to 2. Along the way it remembers the block with the smallest lastUse.
    const uint32_t start = mNext;
    uint32_t oldest = mNext;
    bool found = false;
    do {
        VARBlock *block = mBlocks[mNext];
        if (block->fence.Test()) {
            found = true;
            break;
        }
        if (block->lastUse < mBlocks[oldest]->lastUse)
            oldest = mNext;
        mNext = (mNext + 1) % static_cast<uint32_t>(mBlocks.size());
    } while (mNext != start);
    if (!found) {
        if (!CanGrow()) {
            mNext = oldest;
            // With no room to grow, waits for the block drawn longest ago.
            mBlocks[mNext]->fence.Finish();
        } else {
            mBlocks.push_back(MakeBlock());
            mNext = static_cast<uint32_t>(mBlocks.size() - 1);
        }
    }
    mFreshBlock = true;
    return mBlocks[mNext]->memory;
}

void VARBufferPool::Unlock() {
    if (--mLockDepth <= 0) {
        mLockDepth = 0;
        // Ending the outermost lock marks the whole block for flushing.
        if (mBytesToFlush < mBlockSize)
            mBytesToFlush = mBlockSize;
    }
}

void VARBufferPool::MarkDirty(uint32_t bytes) {
    if (mBytesToFlush < bytes)
        mBytesToFlush = bytes;
}

bool VARBufferPool::PrepareForDraw() {
    if (mLockDepth > 0)
        return true;
    // The switch to the locked block happens once per lock. mNext then moves past it, so the next
    // lock tries another block first; with a single block, (0 + 1) % 1 keeps it at 0.
    if (mFreshBlock) {
        mFreshBlock = false;
        mCurrent = mNext;
        mNext = (mNext + 1) % static_cast<uint32_t>(mBlocks.size());
    }
    VARBlock *block = mBlocks[mCurrent];
    block->lastUse = GetElapsedMilliseconds();
    if (gRangeSupported)
        gGL.BindVertexArrayAPPLE(block->name);
    // Without vertex-array objects nothing keeps a block's array pointers between draws: the caller
    // points the arrays every time.
    const bool loaded = block->fence.IsLoaded(GetCurrentGLContext());
    return !gRangeSupported || !loaded;
}

void VARBufferPool::Flush(bool markLoaded) {
    VARBlock *block = mBlocks[mCurrent];
    if (markLoaded)
        block->fence.MarkLoaded(GetCurrentGLContext());
    if (mBytesToFlush && mRangeEnabled) {
        gGL.FlushVertexArrayRangeAPPLE(static_cast<GLsizei>(mBytesToFlush), block->memory);
        mBytesToFlush = 0;
    }
}

void VARBufferPool::EndDraw() {
    if (mRangeEnabled)
        mBlocks[mCurrent]->fence.MarkInUse(GetCurrentGLContext());
    if (gRangeSupported)
        gGL.BindVertexArrayAPPLE(0);
}

void VARBufferPool::DrawArrays(GLenum mode, GLsizei count) {
    gGL.DrawArrays(mode, 0, count);
}

void VARBufferPool::SetupArrays() {
    // A vertex holds three position floats at byte 0, two texture coordinates at 12 and four
    // colour floats at 20, 36 bytes in all, so a smaller stride would make neighbouring vertices
    // overlap.
    uint8_t *memory = CurrentMemory();
    const GLsizei stride = static_cast<GLsizei>(mStride);
    gGL.EnableClientState(GL_VERTEX_ARRAY);
    gGL.VertexPointer(3, GL_FLOAT, stride, memory);
    gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL.TexCoordPointer(2, GL_FLOAT, stride, memory + 12);
    gGL.EnableClientState(GL_COLOR_ARRAY);
    gGL.ColorPointer(4, GL_FLOAT, stride, memory + 20);
}
