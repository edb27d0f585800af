#pragma once
// The plane of points X with normal . X + d = 0; the normal is expected to have unit length.

struct Plane {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(float x_, float y_, float z_, float d_) : x(x_), y(y_), z(z_), d(d_) {}
};
