/*
 * Checks the quaternion operations: normalizing, interpolation, conversion to and from Euler
 * angles and axis-angle form, packing into 32 bits, rotating vectors, and the meta operations for
 * comparison and text. Components come in the order x, y, z, w, the identity is (0, 0, 0, 1), and
 * angles are in radians. Several tests feed input just past a limit, where a plain acos, asin or
 * square root would give NaN.
 */
#include "core/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/String.h"

namespace {

void ExpectQuat(const Quaternion &q, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

} // namespace

TEST(Quaternion, NormalizeScalesAndTurnsTinyOrBrokenIntoIdentity) {
    Quaternion q(0, 0, 0, 0);
    q.Normalize();
    ExpectQuat(q, 0, 0, 0, 1, 0);
    Quaternion nan(NAN, 0, 0, 1);
    nan.Normalize();
    // NaN must be caught as well as zero length, since dividing by a NaN length would spread it to
    // every component.
    ExpectQuat(nan, 0, 0, 0, 1, 0);
    Quaternion s(0, 3, 0, 4);
    s.Normalize();
    ExpectQuat(s, 0, 0.6f, 0, 0.8f);
}

TEST(Quaternion, SlerpTakesTheShortWayAndKeepsEqualRotations) {
    Quaternion a;
    a.SetEuler(0.3f, -0.2f, 1.1f);
    Quaternion out;
    for (float t : {0.0f, 0.25f, 1.0f}) {
        // Between equal rotations the angle is 0, and the usual slerp weights would divide by its
        // sine.
        a.Slerp(a, t, out);
        ExpectQuat(out, a.x, a.y, a.z, a.w);
    }
    // The negation is the same rotation: after negating it d = 1 and the weights are linear.
    const Quaternion neg(-a.x, -a.y, -a.z, -a.w);
    a.Slerp(neg, 0.5f, out);
    ExpectQuat(out, a.x, a.y, a.z, a.w);

    // Identity to 90 degrees about z: halfway is 45 degrees.
    Quaternion z90;
    z90.SetEuler(0, 0, float(M_PI / 2));
    Quaternion().Slerp(z90, 0.5f, out);
    // A quaternion holds half the rotation angle, so 45 degrees shows up as pi / 8.
    ExpectQuat(out, 0, 0, std::sin(float(M_PI / 8)), std::cos(float(M_PI / 8)));
}

TEST(Quaternion, EulerRoundTripAndGimbalLock) {
    Quaternion q;
    q.SetEuler(0, 0, 0);
    ExpectQuat(q, 0, 0, 0, 1, 0);

    q.SetEuler(0.4f, -0.7f, 2.0f);
    float X, Y, Z;
    q.GetEuler(X, Y, Z);
    EXPECT_NEAR(X, 0.4f, 1e-5f);
    EXPECT_NEAR(Y, -0.7f, 1e-5f);
    EXPECT_NEAR(Z, 2.0f, 1e-5f);

    // 2(wy - xz) >= 1: pitch is asin(1) and the yaw folds into the roll.
    const float h = std::sqrt(0.5f);
    // 2wy is 2 * 0.5 * 1.01 = 1.01, beyond the domain of asin, so the value has to be limited to 1
    // first.
    Quaternion lock(0, h, 0, h * 1.01f);
    lock.GetEuler(X, Y, Z);
    EXPECT_FLOAT_EQ(Y, std::asin(1.0f));
    EXPECT_EQ(Z, 0.0f);
    EXPECT_FALSE(std::isnan(X));
}

TEST(Quaternion, AxisAngle) {
    Vector3 axis;
    float angle;
    Quaternion().GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(1, 0, 0));

    Quaternion q;
    q.SetEuler(0, 0.5f, 0);
    q.GetAxisAngle(axis, angle);
    EXPECT_NEAR(angle, 0.5f, 1e-6f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);

    // w = -1 is a full turn; w a hair beyond 1 stays a number.
    Quaternion(0, 0, 0, -1).GetAxisAngle(axis, angle);
    EXPECT_EQ(axis, Vector3(1, 0, 0));
    Quaternion(0, 0, 0, 1.0000001f).GetAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0f);
}

TEST(Quaternion, SetDirectionTurnsZOntoTheDirectionOnlyForUnitLength) {
    Quaternion q;
    q.SetDirection(Vector3(1, 0, 0));
    const Vector3 v = Vector3(0, 0, 1) * q;
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);

    Quaternion kept(0.1f, 0.2f, 0.3f, 0.9f);
    // Length 2 is no unit direction, so the quaternion must stay exactly as it was.
    kept.SetDirection(Vector3(0, 0, 2));
    ExpectQuat(kept, 0.1f, 0.2f, 0.3f, 0.9f, 0);

    // Up, with a length a rounding step over 1: a number, not NaN.
    Quaternion up;
    up.SetDirection(Vector3(0, 1.0000005f, 0));
    EXPECT_FALSE(std::isnan(up.w));
}

TEST(Quaternion, PackWords) {
    Quaternion id;
    EXPECT_EQ(id.Pack(), 0u);
    ExpectQuat(id, 0, 0, 0, 1, 0);

    Quaternion flip(0, 0, 0, -1);
    EXPECT_EQ(flip.Pack(), 0x80000000u);
    ExpectQuat(flip, 0, 0, 0, -1, 0);

    // Signs go to bits 9, 19, 29; magnitudes truncate; -0 has no sign.
    Quaternion q(-0.5f, 0.5f, -0.5f, 0.5f);
    const uint32_t word = q.Pack();
    // 0.5 * 511 = 255.5 is cut to 255. The size of w is not stored; Unpack rebuilds it from the
    // unit length, and bit 31 holds its sign.
    EXPECT_EQ(word, (255u | 0x200u) | (255u << 10) | ((255u | 0x200u) << 20));
    EXPECT_EQ(word & 0x40000000u, 0u);
    Quaternion back;
    back.Unpack(word);
    // The tolerance is 0 because Pack has replaced q with the value its own word unpacks to.
    ExpectQuat(back, q.x, q.y, q.z, q.w, 0);
    EXPECT_NEAR(q.x, -0.5f, 2.0f / 511);

    Quaternion negZero(-0.0f, 0, 0, 1);
    EXPECT_EQ(negZero.Pack(), 0u);
}

TEST(Quaternion, UnpackOfAnOverlongWordIsANumber) {
    // x = y = z = 1: 1 - 3 < 0 under the root.
    const uint32_t word = 511u | (511u << 10) | (511u << 20);
    Quaternion q;
    q.Unpack(word);
    EXPECT_FALSE(std::isnan(q.w));
    // The result must have unit length again, not just be free of NaN.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
}

TEST(Quaternion, RotatesVectors) {
    Quaternion q;
    q.SetEuler(0, 0, float(M_PI / 2)); // yaw about z
    const Vector3 v = Vector3(1, 0, 0) * q;
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 1, 1e-6f);
    EXPECT_NEAR(v.z, 0, 1e-6f);
    const Vector3 back = v * q.Conjugate();
    EXPECT_NEAR(back.x, 1, 1e-6f);
}

TEST(Quaternion, ApproxEqualsNeverDropsAKey) {
    EXPECT_FALSE(Quaternion::ApproxEquals(Quaternion(), Quaternion()));
}

TEST(Quaternion, MetaOperations) {
    Quaternion a(0.1f, 0.2f, 0.3f, 0.9f), b = a;
    Meta::Equivalence eq{false, &b};
    Quaternion::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    EXPECT_TRUE(eq.mbEqual);
    // One float step in w is enough to break equality: the comparison has no tolerance.
    b.w = std::nextafter(b.w, 2.0f);
    eq.mbEqual = false;
    Quaternion::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    EXPECT_FALSE(eq.mbEqual);
    Quaternion n(NAN, 0, 0, 1);
    eq = {false, &n};
    // n is compared with itself; NaN equals nothing, so the answer is false.
    Quaternion::MetaOperation_Equivalence(&n, nullptr, nullptr, &eq);
    EXPECT_FALSE(eq.mbEqual);

    String text;
    Quaternion id;
    Quaternion::MetaOperation_ToString(&id, nullptr, nullptr, &text);
    // The text holds three Euler angles, not the four components.
    EXPECT_EQ(text, "0.000000,0.000000,0.000000");

    // A single number is used for all three angles.
    String in("1.5");
    Quaternion parsed;
    Quaternion::MetaOperation_FromString(&parsed, nullptr, nullptr, &in);
    Quaternion expected;
    expected.SetEuler(1.5f, 1.5f, 1.5f);
    ExpectQuat(parsed, expected.x, expected.y, expected.z, expected.w, 0);
}
