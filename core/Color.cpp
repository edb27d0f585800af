#include "core/Color.h"

#include <algorithm>

void Color::Normalize() {
    if (r > 1.0f || g > 1.0f || b > 1.0f) {
        const float largest = std::max({r, g, b});
        r /= largest;
        g /= largest;
        b /= largest;
    }
    if (a > 1.0f)
        a = 1.0f;
}

namespace {

// The low 8 bits of trunc(c x 255), 0 below 0. Every float at or above 2^32 is a multiple of 256,
// so its low byte is 0; that range (and a NaN) is answered without an out-of-range conversion.
uint32_t PackedByte(float c) {
    const float v = c * 255.0f;
    if (!(v > 0.0f) || v >= 4294967296.0f)
        return 0;
    return static_cast<uint32_t>(v) & 0xFFu;
}

} // namespace

uint32_t Color::ToPacked() const {
    return PackedByte(r) | (PackedByte(g) << 8) | (PackedByte(b) << 16) | (PackedByte(a) << 24);
}

void Color::MetaOperation_Equivalence(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                      void *pArgs) {
    auto *args = static_cast<Meta::Equivalence *>(pArgs);
    const auto &x = *static_cast<const Color *>(pObj);
    const auto &y = *static_cast<const Color *>(args->mpOther);
    args->mbEqual = x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
