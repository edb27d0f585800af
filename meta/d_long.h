/*
 * Converts implicitly from and to int32_t, while the compound operators wrap around instead of
 * overflowing.
 */
#pragma once
// The data's "long": a 32-bit signed integer (the platform's long is wider).
#include <cstdint>

#include "meta/NameTable.h"

class d_long {
public:
    constexpr d_long() = default;
    constexpr d_long(int32_t value) : mValue(value) {}

    constexpr operator int32_t() const { return mValue; }
    d_long &operator+=(int32_t value) {
        // The sum is taken unsigned because signed overflow is undefined: 2147483647 plus 1 gives
        // -2147483648.
        mValue = static_cast<int32_t>(static_cast<uint32_t>(mValue) + static_cast<uint32_t>(value));
        return *this;
    }
    d_long &operator-=(int32_t value) {
        mValue = static_cast<int32_t>(static_cast<uint32_t>(mValue) - static_cast<uint32_t>(value));
        return *this;
    }

    int32_t mValue = 0;
};

// A further field would stop the build here.
static_assert(sizeof(d_long) == 4);

ENGINE_TYPE_NAME(d_long, "long");
