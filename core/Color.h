#pragma once
// A colour: red, green, blue, alpha. 0 to 1 is the displayable range, but any float may be held.
#include <cstdint>

#include "core/MetaEquivalence.h"

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Brings r, g, b down to at most 1 keeping their ratios, and alpha down to 1; nothing is raised.
    void Normalize();
    // r in bits 0-7, g 8-15, b 16-23, a 24-31; each component x 255, truncated, low 8 bits kept.
    uint32_t ToPacked() const;

    // Meta operation: equal when all four components are exactly equal.
    static void MetaOperation_Equivalence(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
};
