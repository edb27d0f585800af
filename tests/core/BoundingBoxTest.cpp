/*
 * Pins down the geometry of an axis-aligned box: growing it around points, moving one face,
 * stepping from face to face, and testing it against spheres and rays. Faces are passed and
 * returned as single bits, and the expected values fix which bit belongs to which side. Most tests
 * start from a cube reaching from -1 to 1, so expected numbers can be worked out by hand.
 */
#include "core/BoundingBox.h"

#include <gtest/gtest.h>

namespace {

const BoundingBox kUnit(Vector3(-1, -1, -1), Vector3(1, 1, 1));

} // namespace

TEST(BoundingBox, SetToPointThenExtend) {
    BoundingBox box;
    box.SetToPoint(Vector3(0, 0, 0));
    box.Extend(Vector3(1, -1, 2));
    EXPECT_EQ(box.mMin, Vector3(0, -1, 0));
    EXPECT_EQ(box.mMax, Vector3(1, 0, 2));
}

TEST(BoundingBox, OffsetFaceMovesOneSide) {
    // Each bit moves one limit by the offset's component on that axis. Bit 1 adds 2 to the upper
    // y, giving 3, and bit 32 adds 3 to the lower z, giving 2. The value 3 combines two bits,
    // names no single face and leaves the box alone.
    const struct {
        int32_t face;
        BoundingBox expected;
    } cases[] = {
        {1, {Vector3(-1, -1, -1), Vector3(1, 3, 1)}},  {2, {Vector3(-1, 1, -1), Vector3(1, 1, 1)}},
        {4, {Vector3(-1, -1, -1), Vector3(2, 1, 1)}},  {8, {Vector3(0, -1, -1), Vector3(1, 1, 1)}},
        {16, {Vector3(-1, -1, -1), Vector3(1, 1, 4)}}, {32, {Vector3(-1, -1, 2), Vector3(1, 1, 1)}},
        {3, kUnit},
    };
    for (const auto &c : cases) {
        BoundingBox box = kUnit;
        box.OffsetFace(c.face, Vector3(1, 2, 3));
        EXPECT_EQ(box.mMin, c.expected.mMin) << c.face;
        EXPECT_EQ(box.mMax, c.expected.mMax) << c.face;
    }
}

TEST(BoundingBox, NextFaceCyclesBothWays) {
    const int32_t cycle[] = {1, 16, 8, 32, 4, 2};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(BoundingBox::NextFace(cycle[i], true), cycle[(i + 1) % 6]);
        EXPECT_EQ(BoundingBox::NextFace(cycle[(i + 1) % 6], false), cycle[i]);
    }
    EXPECT_EQ(BoundingBox::NextFace(0, true), 0);
    // A value that is not one of the six bits has no neighbour, so the answer is 0 in either
    // direction.
    EXPECT_EQ(BoundingBox::NextFace(64, false), 0);
}

TEST(BoundingBox, FaceCentresAndClassification) {
    const BoundingBox box(Vector3(0, 0, 0), Vector3(2, 4, 6));
    EXPECT_EQ(box.GetFaceCenter(1), Vector3(1, 4, 3));
    EXPECT_EQ(box.GetFaceCenter(8), Vector3(0, 2, 3));
    EXPECT_EQ(box.GetFaceCenter(32), Vector3(1, 2, 0));
    EXPECT_EQ(box.GetFaceCenter(16), Vector3(1, 2, 6));
    // 7 is not a single face bit, and the answer is then the same centre as for 16.
    EXPECT_EQ(box.GetFaceCenter(7), Vector3(1, 2, 6));

    EXPECT_EQ(box.ClassifyFace(Vector3(2, 1, 6)), 16); // edge of +z and +x: +z first
    EXPECT_EQ(box.ClassifyFace(Vector3(2, 1, 3)), 4);
    EXPECT_EQ(box.ClassifyFace(Vector3(1, 4, 3)), 1);
    EXPECT_EQ(box.ClassifyFace(Vector3(1, 2, 3)), 2); // on no face
}

TEST(BoundingBox, IntersectsSphereIncludingTouch) {
    EXPECT_TRUE(kUnit.IntersectsSphere(Sphere(3, 0, 0, 2)));
    // The nearest point of the cube is (1, 0, 0), at distance 2, so a radius of exactly 2 still
    // counts.
    EXPECT_FALSE(kUnit.IntersectsSphere(Sphere(3, 0, 0, 1.99f)));
    EXPECT_TRUE(kUnit.IntersectsSphere(Sphere(0, 0, 0, 0.1f)));
    EXPECT_FALSE(kUnit.IntersectsSphere(Sphere(2, 2, 0, 1.4f))); // corner distance sqrt 2
}

TEST(BoundingBox, IntersectRay) {
    Vector3 hit;
    // From outside along -x: enters at the +x face.
    EXPECT_EQ(kUnit.IntersectRay(Vector3(5, 0.5f, 0), Vector3(-1, 0, 0), &hit), 4);
    EXPECT_EQ(hit, Vector3(1, 0.5f, 0));
    // From inside: the origin itself.
    EXPECT_EQ(kUnit.IntersectRay(Vector3(0.5f, 0, 0), Vector3(0, 1, 0), &hit), 2);
    EXPECT_EQ(hit, Vector3(0.5f, 0, 0));
    // Both ends beyond the same side, or passing beside the box.
    EXPECT_EQ(kUnit.IntersectRay(Vector3(5, 0, 0), Vector3(1, 0, 0), &hit), 0);
    EXPECT_EQ(kUnit.IntersectRay(Vector3(5, 3, 0), Vector3(-1, 0, 0), nullptr), 0);
    // Diagonal from below: the nearer crossing wins.
    EXPECT_EQ(kUnit.IntersectRay(Vector3(0, -3, -2), Vector3(0, 1, 1), &hit), 2);
    // After one step z is -1 but y is still -2, off that face. After two steps y is -1 and z is 0,
    // which lies on face 2.
    EXPECT_EQ(hit, Vector3(0, -1, 0));
    // Far end inside the box: the entry point on the surface.
    EXPECT_EQ(kUnit.IntersectRay(Vector3(0, 0, -1001), Vector3(0, 0, 1), &hit), 32);
    EXPECT_EQ(hit, Vector3(0, 0, -1));
}
