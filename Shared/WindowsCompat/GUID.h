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

} // namespace Windows
