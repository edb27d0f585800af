#include "core/Quantize.h"

#include <utility>

namespace {

// 2^N - 1, with N held to the 1..31 the formats use so the shift stays defined.
uint32_t MaxCode(int32_t bits) {
    if (bits < 1)
        bits = 1;
    else if (bits > 31)
        bits = 31;
    return (1u << bits) - 1u;
}

} // namespace

uint32_t QuantizeFloat(float value, int32_t bits, float lo, float hi) {
    if (lo > hi)
        std::swap(lo, hi);
    // An empty range has one value, code 0 (the division below would give no number).
    if (!(hi > lo))
        return 0;
    if (value < lo)
        value = lo;
    else if (value > hi)
        value = hi;
    const float q = static_cast<float>(MaxCode(bits)) * ((value - lo) / (hi - lo));
    if (!(q > 0.0f)) // also a value that is not a number
        return 0;
    // 2^31 - 1 rounds to 2^31 as a float; the code still fits 32 bits.
    return static_cast<uint32_t>(q);
}

float DequantizeFloat(uint32_t value, int32_t bits, float lo, float hi) {
    if (lo > hi)
        std::swap(lo, hi);
    const uint32_t m = MaxCode(bits);
    float f = (hi - lo) * static_cast<float>(value & m) / static_cast<float>(m) + lo;
    if (f < lo)
        f = lo;
    else if (f > hi)
        f = hi;
    return f;
}
