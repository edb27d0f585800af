/*
 * Tests the small value types Vector3, Color, Polar and Transform, partly through their methods
 * and partly through their static meta operations. Those operations take the object as the first
 * argument and their operand or result through the last. An equivalence check gets a
 * Meta::Equivalence that points at the other value and reports back in mbEqual.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Color.h"
#include "core/Polar.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector3.h"

namespace {

// The flag starts as false, so an operation that wrote nothing would read as unequal.
bool Equivalent(Vector3 a, Vector3 b) {
    Meta::Equivalence eq{false, &b};
    Vector3::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    return eq.mbEqual;
}

Vector3 Parse(const char *text) {
    String s(text);
    // Starts from nines so that a component the parser fails to write shows up in the comparison.
    Vector3 v(9, 9, 9);
    Vector3::MetaOperation_FromString(&v, nullptr, nullptr, &s);
    return v;
}

} // namespace

TEST(Vector3, EquivalenceWithinOneTenThousandth) {
    EXPECT_TRUE(Equivalent(Vector3(1, 2, 3), Vector3(1.00009f, 2, 3)));
    EXPECT_FALSE(Equivalent(Vector3(1, 2, 3), Vector3(1, 2.0002f, 3)));
}

TEST(Vector3, FromStringReadsLikeAtof) {
    // Missing components repeat the last one read, so "1,2" gives 1, 2, 2. Text that is not a
    // number reads as 0, spaces around numbers are accepted, and an overflowing number becomes
    // infinity.
    const struct {
        const char *text;
        Vector3 expected;
    } cases[] = {
        {"1,2,3", {1, 2, 3}}, {"4", {4, 4, 4}},          {"1,2", {1, 2, 2}},
        {"", {0, 0, 0}},      {" -1.5, 2e1 ,x", {-1.5f, 20, 0}}, {"1e999", {INFINITY, INFINITY, INFINITY}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(Vector3, ToString) {
    Vector3 v(1, 0, -0.5f);
    String text;
    Vector3::MetaOperation_ToString(&v, nullptr, nullptr, &text);
    EXPECT_EQ(text, "1.000000,0.000000,-0.500000");
}

TEST(Color, NormalizeBringsDownOnly) {
    // Red, green and blue are divided by the largest of them, 2, which keeps the hue. Alpha is
    // limited to 1 separately; had its 3 joined the maximum, red would end at 0.67.
    Color c(2, 1, 0.5f, 3);
    c.Normalize();
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.25f);
    EXPECT_EQ(c.a, 1.0f);
    Color same(0.5f, 0.5f, 0.5f, 0.5f);
    same.Normalize();
    EXPECT_EQ(same.r, 0.5f);
    EXPECT_EQ(same.a, 0.5f);
}

TEST(Color, ToPackedKeepsTheLowByteOfEachComponent) {
    EXPECT_EQ(Color(1, 0, 0, 1).ToPacked(), 0xFF0000FFu);
    // A negative component packs as 0, although the low byte of -255 would be 1. Values above 1 do
    // wrap, as the next check shows.
    EXPECT_EQ(Color(-1, 0, 0, 0).ToPacked(), 0u);
    EXPECT_EQ(Color(0, 1.5f, 0, 0).ToPacked(), 126u << 8); // 382 & 0xFF
    EXPECT_EQ(Color(0, 0, 0.5f, 0).ToPacked(), 127u << 16);
    // Far out of range or not a number: the low byte of a multiple of 256 is 0.
    EXPECT_EQ(Color(1e30f, INFINITY, NAN, 0).ToPacked(), 0u);
}

TEST(Color, DefaultAndEquivalence) {
    const Color d;
    EXPECT_EQ(d.a, 1.0f);
    EXPECT_EQ(d.r, 0.0f);
    Color a(0.1f, 0.2f, 0.3f, 1), b(0.1f, 0.2f, 0.3f, 0.9f);
    Meta::Equivalence eq{false, &b};
    Color::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    EXPECT_FALSE(eq.mbEqual);
    b.a = 1;
    Color::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    EXPECT_TRUE(eq.mbEqual);
    // NaN differs even from itself, so the same object on both sides must still compare unequal; a
    // shortcut for identical addresses would break this.
    Color n(NAN, 0, 0, 1);
    eq = {false, &n};
    Color::MetaOperation_Equivalence(&n, nullptr, nullptr, &eq);
    EXPECT_FALSE(eq.mbEqual);
}

TEST(Polar, FromVector) {
    const Polar zero{Vector3()};
    EXPECT_EQ(zero.mR, 0.0f);
    EXPECT_EQ(zero.mTheta, 0.0f);
    EXPECT_EQ(zero.mPhi, 0.0f);
    // The angle is negative zero, which the equality check above cannot tell from positive zero.
    EXPECT_TRUE(std::signbit(zero.mPhi));

    const Polar p{Vector3(0, 0, 2)};
    EXPECT_EQ(p.mR, 2.0f);
    EXPECT_EQ(p.mTheta, 0.0f);
    const Polar side{Vector3(3, 0, 0)};
    EXPECT_FLOAT_EQ(side.mTheta, float(M_PI / 2));
    // Up gives a negative mPhi, and ToVector3 does not undo that sign, which is why the round trip
    // below flips y.
    const Polar up{Vector3(0, 5, 0)};
    EXPECT_FLOAT_EQ(up.mPhi, -float(M_PI / 2));
}

TEST(Polar, ToVector3AndTheFlippedRoundTrip) {
    const Vector3 v = Polar(2, 0, 0).ToVector3();
    EXPECT_NEAR(v.x, 0, 1e-7f);
    EXPECT_NEAR(v.y, 0, 1e-7f);
    EXPECT_NEAR(v.z, 2, 1e-6f);
    EXPECT_EQ(Polar().mR, 1.0f);

    // To polar and back gives (x, -y, z).
    const Vector3 back = Polar(Vector3(1, 2, 3)).ToVector3();
    EXPECT_NEAR(back.x, 1, 1e-5f);
    EXPECT_NEAR(back.y, -2, 1e-5f);
    EXPECT_NEAR(back.z, 3, 1e-5f);
}

TEST(Polar, EquivalenceWithinOneMillionth) {
    // The mPhi values differ by exactly the tolerance, which still counts as equal; twice that,
    // further down, does not.
    Polar a(1, 0.5f, 0), b(1, 0.5f, 0.000001f);
    Meta::Equivalence eq{false, &b};
    Polar::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    EXPECT_TRUE(eq.mbEqual);
    Polar c(1, 0.6f, 0);
    eq = {false, &c};
    Polar::MetaOperation_Equivalence(&a, nullptr, nullptr, &eq);
    EXPECT_FALSE(eq.mbEqual);
    Polar d(1, 0.000002f, 0), e(1, 0, 0);
    eq = {false, &e};
    Polar::MetaOperation_Equivalence(&d, nullptr, nullptr, &eq);
    EXPECT_FALSE(eq.mbEqual);
}

TEST(Transform, DefaultIsIdentityAndPlacesPointsRotatedThenMoved) {
    const Transform id;
    EXPECT_EQ(id.mRot.w, 1.0f);
    EXPECT_EQ(id.mTrans, Vector3());

    Transform xf;
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), and the move then gives (10, 1, 0).
    // Moving first would give (0, 11, 0).
    xf.mRot.SetEuler(0, 0, float(M_PI / 2));
    xf.mTrans = Vector3(10, 0, 0);
    const Vector3 p = xf.Apply(Vector3(1, 0, 0));
    EXPECT_NEAR(p.x, 10, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
    const Vector3 back = xf.ApplyInverse(p);
    EXPECT_NEAR(back.x, 1, 1e-6f);
    EXPECT_NEAR(back.y, 0, 1e-6f);
}
