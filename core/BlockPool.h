#pragma once
// Storage for small objects of one size that are made and dropped often (the pieces of walk paths,
// the entries of animation mixers). Blocks are cut from chunks of consecutive blocks, so objects
// made one after another lie side by side and a walk over them touches few cache lines; the heap
// would scatter them among everything else and put a header before each. A dropped block is
// handed out again, the most recently dropped first. The pool grows by whole chunks as needed and
// says nothing when it does; it gives the chunks back only when it is destroyed. A request larger
// than a block (a derived class) goes to the general allocator.
//
// Use it through a class's own operator new and delete, with one pool reached through a function
// that makes it on first use and never destroys it, so objects freed during exit still find it:
//     static BlockPool<sizeof(X)> &pool = *new BlockPool<sizeof(X)>;
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

// g++ names AddressSanitizer with a macro, clang as a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLOCK_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BLOCK_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#define BLOCK_POOL_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define BLOCK_POOL_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define BLOCK_POOL_POISON(block, bytes) ((void)(block), (void)(bytes))
#define BLOCK_POOL_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

template <size_t kObjectSize, size_t kBlocksPerChunk = 256>
class BlockPool {
public:
    BlockPool() = default;
    // Frees the chunks: only for a pool whose objects are all gone.
    ~BlockPool() {
        while (mpChunks) {
            void *chunk = mpChunks;
            BLOCK_POOL_UNPOISON(chunk, kBlockSize * (kBlocksPerChunk + 1));
            mpChunks = *static_cast<void **>(chunk);
            ::operator delete(chunk, std::align_val_t(kLine));
        }
    }
    BlockPool(const BlockPool &) = delete;
    BlockPool &operator=(const BlockPool &) = delete;

    void *Alloc(size_t bytes) {
        if (bytes > kBlockSize)
            return ::operator new(bytes);
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mpFree)
            Grow();
        FreeBlock *block = mpFree;
        BLOCK_POOL_UNPOISON(block, kBlockSize);
        mpFree = block->mpNext;
        return block;
    }

    // bytes is the size given to Alloc (a sized operator delete passes it on).
    void Free(void *block, size_t bytes) {
        if (!block)
            return;
        if (bytes > kBlockSize) {
            ::operator delete(block);
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        auto *free = static_cast<FreeBlock *>(block);
        free->mpNext = mpFree;
        mpFree = free;
        // A dropped object is off limits until it is handed out again, as freed heap memory is.
        BLOCK_POOL_POISON(block, kBlockSize);
    }

private:
    struct FreeBlock {
        FreeBlock *mpNext;
    };
    // Blocks keep pointer alignment and are packed with no gap; chunks start on a cache line.
    static constexpr size_t kRounded = (kObjectSize < sizeof(FreeBlock) ? sizeof(FreeBlock) : kObjectSize);
    static constexpr size_t kBlockSize = (kRounded + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *);
    static constexpr size_t kLine = 64;

    // The first block of each chunk is left as the chunk's link, so every chunk stays reachable.
    void Grow() {
        auto *chunk = static_cast<unsigned char *>(::operator new(kBlockSize * (kBlocksPerChunk + 1), std::align_val_t(kLine)));
        *reinterpret_cast<void **>(chunk) = mpChunks;
        mpChunks = chunk;
        // Linked in address order: blocks handed out one after another follow one another.
        for (size_t i = kBlocksPerChunk; i >= 1; --i) {
            auto *block = reinterpret_cast<FreeBlock *>(chunk + i * kBlockSize);
            block->mpNext = mpFree;
            mpFree = block;
            BLOCK_POOL_POISON(block, kBlockSize);
        }
    }

    std::mutex mMutex;
    FreeBlock *mpFree = nullptr;
    void *mpChunks = nullptr;
};
