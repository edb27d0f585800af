#pragma once
// A point or a direction in 3D, with the arithmetic the engine's geometry is written in.
#include <cmath>
#include <cstdint>

#include "core/MetaEquivalence.h"

// Degrees to radians, in single precision as the engine turns by angles.
inline constexpr float kDegreesToRadians = 0.017453292f;

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vector3 &operator+=(const Vector3 &v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3 &operator-=(const Vector3 &v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3 &operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3 &operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    // Scales to unit length unless the length is below 1e-20, which leaves the vector as it is.
    void Normalize();

    // Position inside the box [min, max]: x in bits 0-9, y in bits 10-20, z in bits 21-31.
    static uint32_t Pack(const Vector3 &v, const Vector3 &min, const Vector3 &max);
    static void Unpack(Vector3 &out, uint32_t word, const Vector3 &min, const Vector3 &max);

    // Meta operations: equal within a distance of 0.0001; "%f,%f,%f"; "x,y,z" parsed like atof.
    static void MetaOperation_Equivalence(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_ToString(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_FromString(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
};

inline Vector3 operator+(const Vector3 &a, const Vector3 &b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 operator-(const Vector3 &a, const Vector3 &b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 operator-(const Vector3 &v) { return Vector3(-v.x, -v.y, -v.z); }
inline Vector3 operator*(const Vector3 &v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }
inline Vector3 operator*(float s, const Vector3 &v) { return Vector3(v.x * s, v.y * s, v.z * s); }
inline Vector3 operator/(const Vector3 &v, float s) { return Vector3(v.x / s, v.y / s, v.z / s); }
inline bool operator==(const Vector3 &a, const Vector3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline float Dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3 &a, const Vector3 &b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float LengthSquared(const Vector3 &v) { return Dot(v, v); }
inline float Length(const Vector3 &v) { return std::sqrt(Dot(v, v)); }
