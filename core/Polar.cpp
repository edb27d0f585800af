/*
 * Converts a vector to distance, yaw and pitch, builds a vector from such values with two
 * half-angle quaternions, and compares two values member by member.
 */
#include "core/Polar.h"

#include <algorithm>
#include <cmath>

#include "core/Quaternion.h"

Polar::Polar(const Vector3 &v) {
    Vector3 unit = v;
    float length = Length(v);
    // A shorter vector is not divided and gets distance 0.
    if (length >= 1e-20f)
        unit /= length;
    else
        length = 0.0f;
    mR = length;
    mTheta = std::atan2(unit.x, unit.z);
    // Rounding can leave a unit y a hair beyond 1; asin must not see it.
    mPhi = -std::asin(std::clamp(unit.y, -1.0f, 1.0f));
}

namespace {

Quaternion AxisRotation(const Vector3 &axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    Quaternion q(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    q.Normalize();
    return q;
}

} // namespace

Vector3 Polar::ToVector3() const {
    // Pitch goes first, while the vector still lies on z, square to the pitch axis.
    const Vector3 pitched = Vector3(0.0f, 0.0f, mR) * AxisRotation(Vector3(-1.0f, 0.0f, 0.0f), mPhi);
    return pitched * AxisRotation(Vector3(0.0f, 1.0f, 0.0f), mTheta);
}

void Polar::MetaOperation_Equivalence(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                      void *pArgs) {
    auto *args = static_cast<Meta::Equivalence *>(pArgs);
    const auto &a = *static_cast<const Polar *>(pObj);
    const auto &b = *static_cast<const Polar *>(args->mpOther);
    // Angles are compared as stored, so yaws a full turn apart are unequal.
    args->mbEqual = std::fabs(a.mR - b.mR) <= 1e-6f && std::fabs(a.mTheta - b.mTheta) <= 1e-6f &&
                    std::fabs(a.mPhi - b.mPhi) <= 1e-6f;
}
