#pragma once
// Fixed-capacity pool of slots for one class, with a free list threaded through the free slots.
// A pool never grows: when it is empty it says so on the console and the object comes from the
// general allocator instead.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <typeinfo>

// The engine's name for a pooled type, as the pools print it. Reflection installs the function
// that translates the compiler's type information; until then the compiler's name is used.
using PoolTypeNameFunction = const char *(*)(const std::type_info &type);
void SetPoolTypeNameFunction(PoolTypeNameFunction function);
const char *PoolTypeName(const std::type_info &type);

// Writes "Pool<" name "> is full!" on the console at level 0 without channel.
void ReportPoolFull(const std::type_info &type);

// The general allocator's pair for objects that live outside a pool (a full pool's, a derived class
// too large for a slot). Out of line, so that the compiler, which cannot follow the pool's range
// check, never sees a pool's own slot (from its block or the caller's storage) reach a delete.
void *PoolAllocOutside(size_t size);
void PoolFreeOutside(void *object);

template <class T>
class Pool {
public:
    static constexpr uintptr_t kFreeTag = 0x12345678;

    // Without storage the pool allocates and owns its slot block; given storage stays the caller's.
    explicit Pool(int32_t capacity, void *storage = nullptr)
        : mOwnsBlock(storage == nullptr), mCapacity(capacity > 0 ? capacity : 0) {
        mBlock = static_cast<T *>(storage ? storage : ::operator new[](static_cast<size_t>(mCapacity) * sizeof(T)));
        mInUse = static_cast<bool *>(::operator new[](static_cast<size_t>(mCapacity)));
        std::memset(mInUse, 0, static_cast<size_t>(mCapacity));
        for (int32_t i = mCapacity - 1; i >= 0; --i)
            PushFree(Slot(i));
    }

    ~Pool() {
        // Objects still alive at exit are destroyed; those that came from the general allocator
        // are outside the pool and left alone.
        for (int32_t i = 0; i < mCapacity; ++i)
            if (mInUse[i])
                Free(reinterpret_cast<T *>(Slot(i)), true);
        if (mOwnsBlock)
            ::operator delete[](mBlock);
        ::operator delete[](mInUse);
    }

    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Raw memory for one T; the caller constructs the object in it.
    void *Alloc() {
        if (!mFreeHead) {
            ReportPoolFull(typeid(T));
            return PoolAllocOutside(sizeof(T));
        }
        unsigned char *slot = mFreeHead;
        std::memcpy(&mFreeHead, slot, sizeof(mFreeHead));
        const uintptr_t zero = 0;
        std::memcpy(slot + sizeof(void *), &zero, sizeof(zero));
        mInUse[Index(slot)] = true;
        --mFreeCount;
        ++mOperationCount;
        if (mCapacity - mFreeCount > mPeak)
            mPeak = mCapacity - mFreeCount;
        return slot;
    }

    // For a class-specific operator new: a derived class larger than a slot cannot live in one.
    void *Alloc(size_t size) { return size > sizeof(T) ? PoolAllocOutside(size) : Alloc(); }

    void Free(T *object, bool destroy) {
        if (!object)
            return;
        auto *slot = reinterpret_cast<unsigned char *>(object);
        if (!Contains(slot)) {
            if (destroy)
                object->~T();
            PoolFreeOutside(slot);
            return;
        }
        // A slot that is already free is not released twice: that would corrupt the free list.
        if (!mInUse[Index(slot)])
            return;
        if (destroy)
            object->~T();
        mInUse[Index(slot)] = false;
        PushFree(slot);
        ++mOperationCount;
    }

    int32_t Capacity() const { return mCapacity; }
    int32_t FreeCount() const { return mFreeCount; }
    int32_t OperationCount() const { return mOperationCount; }
    int32_t Peak() const { return mPeak; }
    bool OwnsBlock() const { return mOwnsBlock; }

private:
    static_assert(sizeof(T) >= 2 * sizeof(void *), "a pool slot holds a link and a tag");

    unsigned char *Slot(int32_t i) const { return reinterpret_cast<unsigned char *>(mBlock) + static_cast<size_t>(i) * sizeof(T); }
    size_t Index(const unsigned char *slot) const { return static_cast<size_t>(slot - reinterpret_cast<unsigned char *>(mBlock)) / sizeof(T); }

    bool Contains(const unsigned char *slot) const {
        const auto at = reinterpret_cast<uintptr_t>(slot);
        const auto start = reinterpret_cast<uintptr_t>(mBlock);
        return at >= start && at < start + static_cast<uintptr_t>(mCapacity) * sizeof(T);
    }

    void PushFree(unsigned char *slot) {
        std::memcpy(slot, &mFreeHead, sizeof(mFreeHead));
        std::memcpy(slot + sizeof(void *), &kFreeTag, sizeof(kFreeTag));
        mFreeHead = slot;
        ++mFreeCount;
    }

    unsigned char *mFreeHead = nullptr;
    bool mOwnsBlock;
    int32_t mOperationCount = 0;
    int32_t mCapacity;
    int32_t mFreeCount = 0;
    T *mBlock;
    int32_t mPeak = 0;
    bool *mInUse; // which slots hold a live object, so teardown and release never trust a tag alone
};

// A pooled class routes its allocation to its pool. In the class body:
//     DECLARE_POOL_OPERATORS();
// and in its source file, beside the pool (e.g. static Pool<Agent> sAgentPool(4096);):
//     DEFINE_POOL_OPERATORS(Agent, sAgentPool)
#define DECLARE_POOL_OPERATORS()                                                                                 \
    static void *operator new(size_t size);                                                                      \
    static void operator delete(void *object)

#define DEFINE_POOL_OPERATORS(Type, pool)                                                                        \
    void *Type::operator new(size_t size) { return (pool).Alloc(size); }                                         \
    void Type::operator delete(void *object) { (pool).Free(static_cast<Type *>(object), false); }
