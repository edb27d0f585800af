#pragma once
// A rotation: vector part x, y, z and scalar part w. Euler angles are radians, X the roll about x,
// Y the pitch about y, Z the yaw about z, applied X first: q = qZ * qY * qX.
#include <cstdint>

#include "core/Vector3.h"

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Unit length; shorter than 1e-20 becomes the identity.
    void Normalize();
    // Spherical interpolation from this (t = 0) to target (t = 1), the short way; not renormalised.
    void Slerp(const Quaternion &target, float t, Quaternion &out) const;
    void SetEuler(float X, float Y, float Z);
    void GetEuler(float &X, float &Y, float &Z) const;
    void GetAxisAngle(Vector3 &axis, float &angle) const;
    // The rotation taking +z onto a unit direction; any other length leaves the rotation alone.
    void SetDirection(const Vector3 &direction);
    // Packs the normalised rotation into 32 bits and takes on the value a reader of the word gets.
    uint32_t Pack();
    void Unpack(uint32_t word);
    Quaternion Conjugate() const { return Quaternion(-x, -y, -z, w); }

    // Whether the keyframe optimiser may drop a key whose rotation b is the interpolated a.
    static bool ApproxEquals(const Quaternion &a, const Quaternion &b);

    // Meta operations: exact equality; the Euler angles as "%f,%f,%f"; and Euler angles parsed.
    static void MetaOperation_Equivalence(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ToString(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_FromString(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
};

// v rotated by q (q * v * q^-1 for a unit q).
Vector3 operator*(const Vector3 &v, const Quaternion &q);
// The Hamilton product: the rotation b followed by a.
Quaternion operator*(const Quaternion &a, const Quaternion &b);
