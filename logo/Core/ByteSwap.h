#pragma once
// Byte and character helpers of the library's file readers.
#include <cstdint>

inline int32_t AsciiToLower(int32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

inline uint16_t Swap16(uint16_t value) {
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

// Swaps the value where it lies and returns it.
inline uint16_t Swap16InPlace(uint16_t *value) {
    return *value = Swap16(*value);
}

inline int16_t Swap16InPlace(int16_t *value) {
    return *value = static_cast<int16_t>(Swap16(static_cast<uint16_t>(*value)));
}
