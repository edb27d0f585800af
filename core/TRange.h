#pragma once
// A range of values {min, max}; time ranges of chores and acting palettes.
#include "core/Random.h"

template <class T> struct TRange {
    TRange() = default;
    TRange(T minimum, T maximum) : min(minimum), max(maximum) {}

    // min + r × (max − min) for a random r in [0, 1).
    T GetRandom() const { return static_cast<T>(min + Random::Unit() * (max - min)); }

    T min{};
    T max{};
};
