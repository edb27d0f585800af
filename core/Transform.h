#pragma once
// A placement: a rotation followed by a translation. A point p of this frame lies at
// p * mRot + mTrans in the outer frame.
#include "core/Quaternion.h"
#include "core/Vector3.h"

struct Transform {
    Quaternion mRot;
    Vector3 mTrans;

    constexpr Transform() = default;
    constexpr Transform(const Quaternion &rot, const Vector3 &trans) : mRot(rot), mTrans(trans) {}

    // A point of this frame in the outer frame, and the way back.
    Vector3 Apply(const Vector3 &p) const { return p * mRot + mTrans; }
    Vector3 ApplyInverse(const Vector3 &p) const { return (p - mTrans) * mRot.Conjugate(); }
};
