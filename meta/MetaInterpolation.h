#pragma once
// Argument record of the interpolate meta operation: the object moves mFraction of the way toward
// the value mpOther points to, which is of the object's class.

namespace Meta {

struct Interpolation {
    float mFraction = 0.0f;
    void *mpOther = nullptr;
};

} // namespace Meta
