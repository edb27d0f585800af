#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/BlockPool.h"

namespace {

// A small object of the size of a walk-path piece, and a derived one too large for its blocks.
struct Piece {
    static BlockPool<40, 8> &PiecePool() {
        static BlockPool<40, 8> &pool = *new BlockPool<40, 8>;
        return pool;
    }
    static void *operator new(size_t bytes) { return PiecePool().Alloc(bytes); }
    static void operator delete(void *block, size_t bytes) { PiecePool().Free(block, bytes); }

    virtual ~Piece() = default;
    char bytes[32] = {};
};

struct LargePiece : Piece {
    char more[64] = {};
};

TEST(BlockPool, BlocksMadeInTurnLieSideBySideAndStayDistinctAcrossChunks) {
    BlockPool<40, 8> pool;
    std::vector<void *> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(pool.Alloc(40));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(static_cast<char *>(blocks[i]) - static_cast<char *>(blocks[i - 1]), 40) << i;
    // Past the first chunk: each block is new and whole.
    for (int i = 0; i < 100; ++i)
        blocks.push_back(pool.Alloc(40));
    std::set<void *> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        std::memset(blocks[i], static_cast<int>(i), 40);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char *>(blocks[i])[39], static_cast<unsigned char>(i));
    for (void *block : blocks)
        pool.Free(block, 40);
}

TEST(BlockPool, TheBlockDroppedLastComesBackFirst) {
    BlockPool<16, 4> pool;
    void *a = pool.Alloc(16);
    void *b = pool.Alloc(16);
    pool.Free(a, 16);
    pool.Free(b, 16);
    EXPECT_EQ(pool.Alloc(16), b);
    EXPECT_EQ(pool.Alloc(16), a);
    pool.Free(a, 16);
    pool.Free(b, 16);
    pool.Free(nullptr, 16); // nothing
}

TEST(BlockPool, ClassOperatorsServeObjectsAndPassLargerOnesToTheHeap) {
    Piece *first = new Piece;
    Piece *second = new Piece;
    EXPECT_EQ(reinterpret_cast<char *>(second) - reinterpret_cast<char *>(first), 40);
    // A derived object larger than a block, deleted through its base, goes back where it came from.
    Piece *large = new LargePiece;
    static_cast<LargePiece *>(large)->more[63] = 1;
    delete large;
    delete second;
    delete first;
    // The pool's blocks are reused: the same two come back, newest first.
    Piece *again = new Piece;
    EXPECT_EQ(again, first);
    delete again;
}

} // namespace
