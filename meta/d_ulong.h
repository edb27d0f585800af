#pragma once
// The data's "unsigned long": a 32-bit unsigned integer (the platform's unsigned long is wider).
#include <cstdint>

#include "meta/NameTable.h"

class d_ulong {
public:
    constexpr d_ulong() = default;
    constexpr d_ulong(uint32_t value) : mValue(value) {}

    constexpr operator uint32_t() const { return mValue; }
    d_ulong &operator+=(uint32_t value) {
        mValue += value;
        return *this;
    }
    d_ulong &operator-=(uint32_t value) {
        mValue -= value;
        return *this;
    }

    uint32_t mValue = 0;
};

static_assert(sizeof(d_ulong) == 4);

ENGINE_TYPE_NAME(d_ulong, "unsigned long");
