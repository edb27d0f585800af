#pragma once
// Argument record of the object-state meta operation: the running CRC-32 of the states visited so
// far (0 at the start), and whether the default operation writes trace lines.
#include <cstdint>

namespace Meta {

struct ObjectState {
    uint32_t mCRC = 0;
    bool mbTrace = false;
};

} // namespace Meta
