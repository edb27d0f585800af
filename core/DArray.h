#pragma once
// Growable array of plain data: no virtual operations, elements move as bytes, and the capacity
// doubles from 8. Slots at or past mSize hold unspecified values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class DArray {
    static_assert(std::is_trivially_copyable_v<T>, "DArray holds plain data only");

public:
    int32_t mSize = 0;
    int32_t mCapacity = 0;
    T *mpStorage = nullptr;

    DArray() = default;
    // The copy keeps the source's capacity.
    DArray(const DArray &other) { CopyFrom(other); }
    DArray &operator=(const DArray &other) {
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    ~DArray() {
        mSize = 0;
        Release();
    }

    // Adds room for count more elements in one step.
    void Reserve(int32_t count) {
        if (count > 0)
            Reallocate(mCapacity + count);
    }

    // Takes the next slot for the caller to fill.
    T &Append() {
        if (mSize == mCapacity)
            Reallocate(mSize ? mSize + mSize : 8);
        return mpStorage[mSize++];
    }

    // Exchanges two elements; false, changing nothing, when either index is not an element.
    bool Swap(int32_t a, int32_t b) {
        if (a < 0 || a >= mSize || b < 0 || b >= mSize)
            return false;
        const T held = mpStorage[a];
        mpStorage[a] = mpStorage[b];
        mpStorage[b] = held;
        return true;
    }

private:
    static T *Allocate(int32_t capacity) {
        if (capacity <= 0)
            return nullptr;
        return static_cast<T *>(::operator new[](sizeof(T) * static_cast<size_t>(capacity)));
    }

    void Release() {
        ::operator delete[](static_cast<void *>(mpStorage));
        mpStorage = nullptr;
        mCapacity = 0;
        mSize = 0;
    }

    void CopyFrom(const DArray &other) {
        mpStorage = Allocate(other.mCapacity);
        mCapacity = other.mCapacity;
        mSize = other.mSize;
        if (mSize > 0)
            std::memcpy(static_cast<void *>(mpStorage), other.mpStorage, sizeof(T) * static_cast<size_t>(mSize));
    }

    void Reallocate(int32_t capacity) {
        T *storage = Allocate(capacity);
        const int32_t kept = mSize < capacity ? mSize : capacity;
        if (kept > 0)
            std::memcpy(static_cast<void *>(storage), mpStorage, sizeof(T) * static_cast<size_t>(kept));
        ::operator delete[](static_cast<void *>(mpStorage));
        mSize = kept;
        mCapacity = capacity;
        mpStorage = storage;
    }
};
