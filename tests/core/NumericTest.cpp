/*
 * Checks the numeric helpers against fixed values: packing floats and vectors into bit fields,
 * CRC-32, quadratic roots and triangle tangents. Many cases sit at the edges, such as reversed or
 * empty ranges, NaN, values outside the range and collinear texture coordinates, where the helpers
 * must still give a defined result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Crc32.h"
#include "core/Quantize.h"
#include "core/SolveQuadratic.h"
#include "core/Tangent.h"
#include "core/Vector3.h"

// With 8 bits, 0.5 scales to 127.5 and is cut to 127, and 0.999 gives about 254.7, cut to 254. At
// 31 bits the factor 2147483647 has no exact float and rounds up to 2147483648. Widths 40 and 0
// give the results of 31 and 1 bits, and NaN or an empty range gives 0.
TEST(Quantize, QuantizeTruncatesClampsAndSwaps) {
    const struct {
        float value;
        int32_t bits;
        float lo, hi;
        uint32_t expected;
    } cases[] = {
        {0.5f, 8, 0, 1, 127},   {1, 8, 0, 1, 255},       {2, 8, 0, 1, 255},     {0.5f, 8, 1, 0, 127},
        {-4, 8, 0, 1, 0},       {0.999f, 8, 0, 1, 254},  {1, 31, 0, 1, 2147483648u},
        {0.5f, 8, 3, 3, 0},     {NAN, 8, 0, 1, 0},       {1, 40, 0, 1, 2147483648u}, {1, 0, 0, 1, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuantizeFloat(c.value, c.bits, c.lo, c.hi), c.expected) << c.value << " " << c.bits;
}

TEST(Quantize, Dequantize) {
    EXPECT_EQ(DequantizeFloat(255, 8, 0, 1), 1.0f);
    EXPECT_EQ(DequantizeFloat(0, 8, -2, 2), -2.0f);
    EXPECT_EQ(DequantizeFloat(0x100u | 255u, 8, 0, 1), 1.0f); // bits above N ignored
    EXPECT_EQ(DequantizeFloat(0x300u | 0u, 8, 1, 0), 0.0f);
    // One step is 2 / 65535, and truncation loses about one step at most.
    EXPECT_NEAR(DequantizeFloat(QuantizeFloat(0.25f, 16, -1, 1), 16, -1, 1), 0.25f, 2.0f / 65535);
}

TEST(Vector3Pack, FieldsAndBoxCorners) {
    const Vector3 min(-1, 0, 10), max(1, 4, 20);
    EXPECT_EQ(Vector3::Pack(min, min, max), 0u);
    EXPECT_EQ(Vector3::Pack(max, min, max), 1023u | (2047u << 10) | (2047u << 21));
    EXPECT_EQ(Vector3::Pack(max, min, max), 0xFFFFFFFFu);
    // x has 10 bits, y and z have 11 each. Halfway along each axis gives 511.5 and 1023.5, both
    // cut down.
    EXPECT_EQ(Vector3::Pack(Vector3(0, 2, 15), min, max), 511u | (1023u << 10) | (1023u << 21));

    Vector3 out;
    Vector3::Unpack(out, 0xFFFFFFFFu, min, max);
    EXPECT_EQ(out, max);
    // A flat axis packs 0 and unpacks to the box's coordinate.
    const Vector3 flatMin(5, 0, 0), flatMax(5, 1, 1);
    EXPECT_EQ(Vector3::Pack(Vector3(5, 1, 0), flatMin, flatMax) & 0x3FFu, 0u);
    Vector3::Unpack(out, Vector3::Pack(Vector3(5, 1, 0), flatMin, flatMax), flatMin, flatMax);
    EXPECT_EQ(out.x, 5.0f);
}

TEST(Vector3Pack, APointOutsideTheBoxStaysInItsOwnField) {
    const Vector3 min(0, 0, 0), max(1, 1, 1);
    EXPECT_EQ(Vector3::Pack(Vector3(2, 0, 0), min, max), 1023u);
    EXPECT_EQ(Vector3::Pack(Vector3(-1, 0.5f, 0), min, max), 1023u << 10);
    EXPECT_EQ(Vector3::Pack(Vector3(0, 0, 9), min, max), 2047u << 21);
}

TEST(Crc32, StandardChecksumAndContinuation) {
    EXPECT_EQ(ComputeCrc32(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(ComputeCrc32(0, "123456789", 9), 0xCBF43926u);
    const uint32_t partial = ComputeCrc32(0, "1234", 4);
    EXPECT_EQ(ComputeCrc32(partial, "56789", 5), 0xCBF43926u);
    EXPECT_EQ(ComputeCrc32(0x12345678u, "", 0), 0x12345678u);
    // Null data gives 0 and drops the starting value; the empty input above hands it back
    // unchanged.
    EXPECT_EQ(ComputeCrc32(0x12345678u, nullptr, 4), 0u);
}

TEST(SolveQuadratic, DistinctRootsOnly) {
    float r0 = 0, r1 = 0;
    // The discriminant is 9 - 8 = 1, so the roots are (3 + 1) / 2 and (3 - 1) / 2, in that order.
    ASSERT_TRUE(SolveQuadratic(1, -3, 2, r0, r1));
    EXPECT_FLOAT_EQ(r0, 2.0f);
    EXPECT_FLOAT_EQ(r1, 1.0f);
    ASSERT_TRUE(SolveQuadratic(1, 0, -4, r0, r1)); // b = 0 takes sign -1
    EXPECT_FLOAT_EQ(r0, 2.0f);
    EXPECT_FLOAT_EQ(r1, -2.0f);
    EXPECT_FALSE(SolveQuadratic(1, 2, 1, r0, r1)); // double root
    EXPECT_FALSE(SolveQuadratic(1, 0, 1, r0, r1)); // none real
    r0 = r1 = 7;
    EXPECT_FALSE(SolveQuadratic(0, 2, 1, r0, r1)); // linear, no quadratic
    EXPECT_EQ(r0, 7.0f);
}

TEST(Tangent, TangentAndBinormal) {
    const Vector3 P0(0, 0, 0), P1(2, 0, 0), P2(0, 0, 3);
    const Vector2 T0(0, 0), T1(1, 0), T2(0, 1);
    // The edge along u is 2 long, but the tangent comes back with unit length.
    EXPECT_EQ(ComputeTangent(P0, P1, P2, T0, T1, T2), Vector3(1, 0, 0));
    Vector3 t, b;
    ComputeTangentAndBinormal(P0, P1, P2, T0, T1, T2, t, b);
    EXPECT_EQ(t, Vector3(1, 0, 0));
    EXPECT_EQ(b, Vector3(0, 0, 1));
    // Collinear texture coordinates give zero.
    EXPECT_EQ(ComputeTangent(P0, P1, P2, T0, Vector2(1, 1), Vector2(2, 2)), Vector3());
    ComputeTangentAndBinormal(P0, P1, P2, T0, Vector2(1, 1), Vector2(2, 2), t, b);
    EXPECT_EQ(b, Vector3());
}
