#pragma once
// The data's boolean: one byte, true when not 0. Read from a stream, any byte may arrive, so the
// byte is kept as it is and only tested.
#include <cstdint>

#include "meta/NameTable.h"

class d_bool {
public:
    constexpr d_bool() = default;
    constexpr d_bool(bool value) : mValue(value ? 1 : 0) {}

    constexpr operator bool() const { return mValue != 0; }

    uint8_t mValue = 0;
};

static_assert(sizeof(d_bool) == 1);

ENGINE_TYPE_NAME(d_bool, "d_bool");
