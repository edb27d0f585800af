#pragma once
// Page-aligned blocks of vertex memory that the GPU reads directly through a vertex-array range,
// recycled by fence state so the CPU rarely waits. Where the range extensions are missing (or a
// block is larger than the range allows) the blocks are plain client memory and locks never wait.
#include "Shared/RenderStuff/FenceTracker.h"

#include <GL/gl.h>
#include <cstdint>
#include <vector>

struct VARBlock {
    uint8_t *memory = nullptr;
    GLuint name = 0;
    FenceTracker fence;
    uint32_t lastUse = 0;
};

class VARBufferPool {
public:
    VARBufferPool() = default;
    // Blocks of the size rounded up to whole pages; the stride sizes the vertices-per-block figure.
    VARBufferPool(uint32_t size, uint32_t stride);
    ~VARBufferPool();
    VARBufferPool(const VARBufferPool &) = delete;
    VARBufferPool &operator=(const VARBufferPool &) = delete;

    // Never grows beyond the first block: a lock waits for the GPU instead.
    void SetSingleBlock() { mSingleBlock = true; }
    // A block the GPU no longer reads (the same one again while already locked).
    uint8_t *Lock();
    void Unlock();
    void MarkDirty(uint32_t bytes);
    // Switches to a freshly locked block and binds it; true when the block must be flushed before a
    // draw in the current context.
    bool PrepareForDraw();
    void Flush(bool markLoaded);
    void EndDraw();
    void DrawArrays(GLenum mode, GLsizei count);
    void SetupArrays();
    // Whether a lock that finds every block busy may add one (at most three) rather than wait.
    bool CanGrow() const { return !mSingleBlock && mBlocks.size() < 3; }

    uint8_t *CurrentMemory() const { return mBlocks.empty() ? nullptr : mBlocks[mCurrent]->memory; }
    uint32_t BlockSize() const { return mBlockSize; }
    uint32_t VerticesPerBlock() const { return mVerticesPerBlock; }
    uint32_t BlockCount() const { return static_cast<uint32_t>(mBlocks.size()); }
    bool RangeEnabled() const { return mRangeEnabled; }

    // The process-wide answer of the support query (false before it ran).
    static bool RangeSupported();
    // The range is asked of the context current when the first pool is made; once that context is
    // gone (its device destroyed), the next pool asks its own.
    static void ForgetRangeSupport();

private:
    VARBlock *MakeBlock();
    void DestroyBlock(VARBlock *block);

    std::vector<VARBlock *> mBlocks;
    uint32_t mCurrent = 0;
    uint32_t mNext = 0;
    uint32_t mBlockSize = 0;
    uint32_t mStride = 0;
    uint32_t mVerticesPerBlock = 0;
    int32_t mLockDepth = 0;
    uint32_t mBytesToFlush = 0;
    bool mFreshBlock = false;
    bool mRangeEnabled = false;
    bool mSingleBlock = false;
};
