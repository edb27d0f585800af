#pragma once
// A word of bit flags, stored as its 32 bits.
#include <cstdint>

struct Flags {
    int32_t mFlags = 0;
};
