#pragma once
// A sphere: centre x, y, z and radius.

struct Sphere {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(float x_, float y_, float z_, float radius_) : x(x_), y(y_), z(z_), radius(radius_) {}
};
