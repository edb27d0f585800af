/*
 * Defines a 16-byte identifier and compares two of them field by field, the three integers first
 * and then the eight bytes, stopping at the first difference.
 */
#pragma once
// Interface and class identifiers of the COM-style objects.
#include <cstdint>

namespace Windows {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

using IID = GUID;
using REFIID = const IID &;
using REFGUID = const GUID &;

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

} // namespace Windows
