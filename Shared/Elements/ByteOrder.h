#pragma once
// Data files are little-endian on every host. Everything that moves multi-byte values between memory
// and a file goes through here, so a big-endian build swaps in this one place.
#include <algorithm>
#include <bit>
#include <cstddef>

namespace ByteOrder {

inline constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

// Turns count elements of elementSize bytes between host order and file order, in place. Nothing
// changes on a little-endian host.
inline void SwapElements(void *data, size_t elementSize, size_t count) {
    if constexpr (kHostIsBigEndian) {
        if (elementSize < 2)
            return;
        auto *bytes = static_cast<unsigned char *>(data);
        for (size_t i = 0; i < count; ++i, bytes += elementSize)
            std::reverse(bytes, bytes + elementSize);
    } else {
        (void)data;
        (void)elementSize;
        (void)count;
    }
}

} // namespace ByteOrder
