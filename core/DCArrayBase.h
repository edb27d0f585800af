#pragma once
// The growable array shared by DCArray and SimpleDCArray: elements are constructed in place in raw
// storage from the global operator new[]; a new array reserves 10 slots and a full one grows by
// the larger of its count and 4. Engine code reads mSize and indexes mpStorage directly. The
// elements a script added (ContainerInterface::AddHeldElement) give their charge back when a member
// here removes them, shrinks the array or replaces its elements; code that lowers mSize itself
// gives back the charge of the positions it cut off at the array's next insertion or removal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "core/ContainerInterface.h"

template <typename T>
class DCArrayBase : public ContainerInterface {
public:
    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T *mpStorage = nullptr;

    DCArrayBase() { Resize(10); }
    // The copy holds exactly the source's count, with no spare room.
    DCArrayBase(const DCArrayBase &other) : ContainerInterface() { CopyFrom(other); }
    DCArrayBase &operator=(const DCArrayBase &other) {
        if (this != &other) {
            ContainerInterface::operator=(other);
            DestroyAll();
            ReleaseStorage();
            CopyFrom(other);
        }
        return *this;
    }
    ~DCArrayBase() {
        DestroyAll();
        ReleaseStorage();
    }

    // Changes the capacity by delta; shrinking drops the elements beyond the new capacity.
    void Resize(int32_t delta) {
        const int32_t capacity = std::max(mCapacity + delta, 0);
        if (capacity == mCapacity)
            return;
        T *storage = Allocate(capacity);
        const int32_t kept = std::min(mSize, capacity);
        if (kept < mSize)
            this->HeldRemovedFrom(kept);
        for (int32_t i = 0; i < kept; ++i)
            new (&storage[i]) T(std::move(mpStorage[i]));
        DestroyAll();
        ReleaseStorage();
        mSize = kept;
        mCapacity = capacity;
        mpStorage = storage;
    }

    T &Push_Back() {
        this->HeldRemovedFrom(mSize);
        Grow();
        new (&mpStorage[mSize]) T();
        return mpStorage[mSize++];
    }

    T &Push_Back(const T &value) {
        this->HeldRemovedFrom(mSize);
        if (mSize == mCapacity) {
            // The value may be one of this array's own elements, which growing moves.
            T copy(value);
            Grow();
            new (&mpStorage[mSize]) T(std::move(copy));
        } else {
            new (&mpStorage[mSize]) T(value);
        }
        return mpStorage[mSize++];
    }

    int32_t GetNumElements() const override { return mSize; }
    String GetElementName(int32_t index) const override { return FormatElementName(index); }
    void *GetElement(int32_t index) override {
        return index >= 0 && index < mSize ? static_cast<void *>(&mpStorage[index]) : nullptr;
    }

    void RemoveElement(int32_t index) override {
        if (index < 0 || index >= mSize)
            return;
        this->HeldRemovedAt(index, mSize);
        for (int32_t i = index; i < mSize - 1; ++i)
            mpStorage[i] = std::move(mpStorage[i + 1]);
        --mSize;
        mpStorage[mSize].T::~T(); // elements are exactly T: no virtual destructor to reach
    }

    // Inserts at index, 0 to the count; any other index adds nothing.
    void AddElement(int32_t index, const void *, const void *value, MetaClassDescription *) override {
        if (index < 0 || index > mSize)
            return;
        // Taken before growing: the value may be one of this array's own elements.
        T item = value ? T(*static_cast<const T *>(value)) : T();
        this->HeldInsertedAt(index, mSize);
        Grow();
        new (&mpStorage[mSize]) T();
        ++mSize;
        for (int32_t i = mSize - 2; i >= index; --i)
            mpStorage[i + 1] = std::move(mpStorage[i]);
        mpStorage[index] = std::move(item);
    }

    bool AddHeldElement(int32_t index, const void *value, size_t bytes) override {
        if (index < 0 || index > mSize)
            return false;
        AddElement(index, nullptr, value, nullptr);
        this->HoldAt(index, bytes);
        return true;
    }

private:
    static T *Allocate(int32_t capacity) {
        if (capacity <= 0)
            return nullptr;
        return static_cast<T *>(::operator new[](sizeof(T) * static_cast<size_t>(capacity)));
    }

    void ReleaseStorage() {
        ::operator delete[](static_cast<void *>(mpStorage));
        mpStorage = nullptr;
    }

    void DestroyAll() {
        for (int32_t i = 0; i < mSize; ++i)
            mpStorage[i].T::~T();
        mSize = 0;
    }

    void CopyFrom(const DCArrayBase &other) {
        mpStorage = Allocate(other.mSize);
        mCapacity = other.mSize;
        for (int32_t i = 0; i < other.mSize; ++i)
            new (&mpStorage[i]) T(other.mpStorage[i]);
        mSize = other.mSize;
    }

    void Grow() {
        if (mSize == mCapacity)
            Resize(std::max(mSize, 4));
    }
};
