#pragma once
// Polar coordinates of a camera orbit: distance, yaw about the y axis and pitch, in radians.
#include "core/MetaEquivalence.h"
#include "core/Vector3.h"

struct Polar {
    float mR = 1.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;

    constexpr Polar() = default;
    constexpr Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}
    // Length, yaw atan2(x, z) and pitch -asin(y) of the vector.
    explicit Polar(const Vector3 &v);

    // (0, 0, mR) pitched by mPhi about (-1, 0, 0), then turned by mTheta about (0, 1, 0).
    Vector3 ToVector3() const;

    // Meta operation: equal when every member lies within 1e-6 of the other's.
    static void MetaOperation_Equivalence(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
};
