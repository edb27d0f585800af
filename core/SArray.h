#pragma once
// Exactly N elements of T, held inline.
#include <cstdint>

template <typename T, int32_t N>
struct SArray {
    T mData[N];

    T &operator[](int32_t i) { return mData[i]; }
    const T &operator[](int32_t i) const { return mData[i]; }
};
