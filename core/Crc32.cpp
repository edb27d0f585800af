/*
 * Computes a CRC-32 one byte at a time, using a 256-entry table built at compile time by eight
 * single-bit steps per entry.
 */
#include "core/Crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1u ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

uint32_t ComputeCrc32(uint32_t crc, const void *data, uint32_t length) {
    if (!data)
        return 0;
    const auto *bytes = static_cast<const uint8_t *>(data);
    // Undoes the previous call's closing inversion so that pieces chain; a starting 0 becomes
    // 0xFFFFFFFF.
    crc = ~crc;
    for (uint32_t i = 0; i < length; ++i)
        crc = kTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}
