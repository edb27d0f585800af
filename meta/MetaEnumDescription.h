#pragma once
// One named value of an enumeration-valued member.
#include <cstdint>

#include "core/String.h"

struct MetaEnumDescription {
    static constexpr uint32_t kHeapOwned = 0x400; // the record and its name came from the heap

    const char *mpEnumName = nullptr;
    uint32_t mFlags = 0;
    int32_t mEnumIntValue = 0;
    String mText;
    MetaEnumDescription *mpNext = nullptr;
};
