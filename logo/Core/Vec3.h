/*
 * Holds a three-float vector whose operators return new values and whose compound forms assign the
 * result back. Normalize divides by Length and leaves a zero vector unchanged.
 */
#pragma once
// Three floats, in single precision throughout.
#include <cmath>

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3() = default;
    Vec3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    // Scales by the reciprocal.
    Vec3 operator/(float s) const { return *this * (1.0f / s); }
    Vec3 operator+(const Vec3 &b) const { return Vec3(x + b.x, y + b.y, z + b.z); }
    Vec3 operator-(const Vec3 &b) const { return Vec3(x - b.x, y - b.y, z - b.z); }
    // The sum is complete before it is assigned, so b may be this same vector.
    Vec3 &operator+=(const Vec3 &b) { return *this = *this + b; }
    Vec3 &operator-=(const Vec3 &b) { return *this = *this - b; }
    Vec3 &operator*=(float s) { return *this = *this * s; }
    Vec3 &operator/=(float s) { return *this = *this / s; }

    static float Length(const Vec3 &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    // The zero vector stays zero.
    static Vec3 Normalize(const Vec3 &v) {
        const float length = Length(v);
        // The test keeps 1 / 0 out; (3, 0, 4) has length 5 and becomes about (0.6, 0, 0.8).
        return length == 0.0f ? v : v * (1.0f / length);
    }
};
