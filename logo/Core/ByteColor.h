#pragma once
// A colour of four bytes r, g, b, a. From floats in 0..1 each channel is the float times 255 cut
// toward zero to its low 8 bits; read back, a channel is its byte / 255.
#include "logo/Core/Vec3.h"

#include <cstdint>

struct ByteColor {
    uint8_t r = 255, g = 255, b = 255, a = 255;

    ByteColor() = default;
    ByteColor(float red, float green, float blue, float alpha)
        : r(ToByte(red)), g(ToByte(green)), b(ToByte(blue)), a(ToByte(alpha)) {}
    ByteColor(const Vec3 &rgb, float alpha) : ByteColor(rgb.x, rgb.y, rgb.z, alpha) {}
    static ByteColor FromBytes(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
        ByteColor colour;
        colour.r = red;
        colour.g = green;
        colour.b = blue;
        colour.a = alpha;
        return colour;
    }

    float R() const { return r / 255.0f; }
    float G() const { return g / 255.0f; }
    float B() const { return b / 255.0f; }
    float A() const { return a / 255.0f; }

private:
    static uint8_t ToByte(float channel) {
        return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(channel * 255.0f)) & 0xFF);
    }
};
