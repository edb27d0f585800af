/*
 * Checks the free geometry functions and the overlap tests with cases small enough to verify by
 * hand. The first group finds distances, closest points and crossings for lines, segments, rays,
 * planes and triangles, including degenerate input such as zero-length directions. The second
 * places spheres and boxes by a transform and asks whether they overlap or contain one another.
 * Whether mere touching counts differs between these tests, so many cases sit exactly on the
 * boundary.
 */
#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/Overlap.h"

namespace {

// Compares by component with a tolerance, for results that pass through divisions and may differ
// in the last digits.
void ExpectNear(const Vector3 &a, const Vector3 &b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

Transform At(float x, float y, float z) { return Transform(Quaternion(), Vector3(x, y, z)); }

// The third Euler angle turns about z, which the slab cases below rely on.
Transform Yawed(float radians, const Vector3 &at) {
    Transform xf;
    xf.mRot.SetEuler(0, 0, radians);
    xf.mTrans = at;
    return xf;
}

} // namespace

TEST(Geometry, PointToLineAndSegmentAndRay) {
    EXPECT_FLOAT_EQ(DistancePointToLine(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(5, 3, 0)), 3.0f);
    // Both line points coincide, so there is no direction, and the result is the distance to that
    // point: the offset (0, 3, 4) gives 5.
    EXPECT_FLOAT_EQ(DistancePointToLine(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 4, 5)), 5.0f);

    const Vector3 A(0, 0, 0), B(4, 0, 0);
    EXPECT_EQ(ClosestPointOnSegment(A, B, Vector3(-1, 1, 0)), A);
    EXPECT_EQ(ClosestPointOnSegment(A, B, Vector3(9, 1, 0)), B);
    EXPECT_EQ(ClosestPointOnSegment(A, B, Vector3(1, 5, 0)), Vector3(1, 0, 0));
    EXPECT_EQ(ClosestPointOnSegment(A, A, Vector3(1, 5, 0)), A);

    // The second argument is a direction of length 2, yet the answer lies at x = 9, well past its
    // tip.
    EXPECT_EQ(ClosestPointOnRay(A, Vector3(2, 0, 0), Vector3(9, 1, 0)), Vector3(9, 0, 0)); // no far end
    EXPECT_EQ(ClosestPointOnRay(A, Vector3(2, 0, 0), Vector3(-9, 1, 0)), A);
    EXPECT_EQ(ClosestPointOnRay(A, Vector3(), Vector3(9, 1, 0)), A);
}

TEST(Geometry, IntersectRayPlane) {
    const Plane ground(0, 1, 0, -2); // y = 2
    Vector3 out(7, 7, 7);
    // The second argument is a point on the ray, not a direction. From y = 0 through y = 1 the ray
    // reaches y = 2 at twice that distance, with x and z unchanged.
    EXPECT_TRUE(IntersectRayPlane(Vector3(1, 0, 1), Vector3(1, 1, 1), ground, out));
    ExpectNear(out, Vector3(1, 2, 1)); // beyond B
    EXPECT_FALSE(IntersectRayPlane(Vector3(1, 0, 1), Vector3(1, -1, 1), ground, out)); // behind
    EXPECT_FALSE(IntersectRayPlane(Vector3(0, 0, 0), Vector3(1, 0, 0), ground, out));  // parallel
    EXPECT_FALSE(IntersectRayPlane(Vector3(0, 0, 0), Vector3(0, 0, 0), ground, out));  // no direction
}

TEST(Geometry, ClosestPointsBetweenSegments) {
    Vector3 onA, onB;
    // Crossing segments.
    ClosestPointsBetweenSegments(Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 1), Vector3(0, 1, 1), onA, &onB);
    ExpectNear(onA, Vector3(0, 0, 0));
    ExpectNear(onB, Vector3(0, 0, 1));
    // The lines' closest points lie beyond the ends: clamped.
    ClosestPointsBetweenSegments(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, -1, 1), Vector3(3, 1, 1), onA, &onB);
    // The lines come closest at x = 3, but the first segment ends at x = 1. Its point is clamped
    // there, and the other point is the one nearest to that end.
    ExpectNear(onA, Vector3(1, 0, 0));
    ExpectNear(onB, Vector3(3, 0, 1));
    // Parallel at distance 1.
    ClosestPointsBetweenSegments(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(1, 1, 0), Vector3(3, 1, 0), onA, &onB);
    EXPECT_FLOAT_EQ(Length(onB - onA), 1.0f);
    // Any x from 1 to 3 would give the same distance for these parallel segments; the expected
    // answer is the one opposite the second segment's start.
    ExpectNear(onA, Vector3(1, 0, 0));
    // Parallel directions make the usual denominator zero, so a plain division would show up here
    // as not-a-number.
    EXPECT_FALSE(std::isnan(onB.x));
    ClosestPointsBetweenSegments(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(1, 1, 0), Vector3(3, 1, 0), onA);
}

TEST(Geometry, Triangles) {
    const Vector3 A(0, 0, 0), B(2, 0, 0), C(0, 2, 0);
    // The point floats 3 above the triangle's plane: only its position across the plane decides.
    EXPECT_TRUE(IsPointInTriangle(Vector3(0.5f, 0.5f, 3), A, B, C));
    EXPECT_TRUE(IsPointInTriangle(Vector3(1, 0, 0), A, B, C)); // on an edge
    EXPECT_FALSE(IsPointInTriangle(Vector3(2, 2, 0), A, B, C));
    EXPECT_TRUE(IsPointInTriangle(Vector3(0.5f, 0.5f, 0), A, C, B)); // either winding

    ExpectNear(ClosestPointOnTriangle(Vector3(0.5f, 0.5f, 3), A, B, C), Vector3(0.5f, 0.5f, 0));
    ExpectNear(ClosestPointOnTriangle(Vector3(1, -3, 1), A, B, C), Vector3(1, 0, 0));
    // The nearest edge is the slanted one from B to C, where x + y = 2, so (5, 5) lands on its
    // middle.
    ExpectNear(ClosestPointOnTriangle(Vector3(5, 5, 0), A, B, C), Vector3(1, 1, 0));
}

TEST(Geometry, CollinearOverlap) {
    const Vector3 P0(0, 0, 0), P1(4, 0, 0);
    const struct {
        Vector3 q0, q1;
        bool overlap;
        // The results name the end points that bound the shared stretch: 0 and 1 for P, 2 and 3
        // for Q. With P from 0 to 4 and Q from 2 to 6 they share 2 to 4, which runs from Q's start
        // to P's end, hence 2 and 1.
        int32_t first, second;
    } cases[] = {
        {{1, 0, 0}, {3, 0, 0}, true, 2, 3},   // Q inside P
        {{-1, 0, 0}, {5, 0, 0}, true, 0, 1},  // P inside Q
        {{2, 0, 0}, {6, 0, 0}, true, 2, 1},   // overlapping tails
        {{4, 0, 0}, {6, 0, 0}, false, 0, 0},  // touching at an end
        {{5, 0, 0}, {6, 0, 0}, false, 0, 0},  // apart
        {{1, 1, 0}, {3, 1, 0}, false, 0, 0},  // parallel, not collinear
        {{2, 0, 0}, {2, 0, 0}, false, 0, 0},  // Q has no length
    };
    for (const auto &c : cases) {
        int32_t first = -1, second = -1;
        EXPECT_EQ(GetCollinearOverlap(P0, P1, c.q0, c.q1, first, second), c.overlap);
        // The indices are compared only when an overlap is reported.
        if (c.overlap) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
        }
    }
}

TEST(Overlap, Spheres) {
    const Sphere one(0, 0, 0, 1), two(0, 0, 0, 2);
    // Surfaces that just touch: neither overlap nor containment.
    EXPECT_FALSE(TestSphereOverlap(one, At(0, 0, 0), two, At(3, 0, 0)));
    EXPECT_TRUE(TestSphereOverlap(one, At(0, 0, 0), two, At(2.9f, 0, 0)));
    // The small sphere reaches 1 + 1 = 2, exactly the large one's radius, and containment requires
    // it to stay strictly inside.
    EXPECT_FALSE(TestSphereContainsSphere(two, At(0, 0, 0), one, At(1, 0, 0)));
    EXPECT_TRUE(TestSphereContainsSphere(two, At(0, 0, 0), one, At(0.5f, 0, 0)));
    EXPECT_FALSE(TestSphereContainsSphere(one, At(0, 0, 0), two, At(0, 0, 0)));
    // The sphere's own centre offset is placed by its transform.
    EXPECT_FALSE(TestSphereOverlap(one, At(0, 0, 0), Sphere(1, 0, 0, 1), At(1, 0, 0)));
}

TEST(Overlap, BoxesAndSpheres) {
    const BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Transform id;
    EXPECT_TRUE(TestBoxContainsSphere(box, id, Sphere(0, 0, 0, 1), id)); // inclusive
    EXPECT_FALSE(TestBoxContainsSphere(box, id, Sphere(0.5f, 0, 0, 1), id));
    // The sphere touches the face x = 1 in one point. Unlike two spheres, a box and a sphere
    // overlap when they just touch.
    EXPECT_TRUE(TestBoxSphereOverlap(box, id, Sphere(2, 0, 0, 1), id));
    EXPECT_FALSE(TestBoxSphereOverlap(box, id, Sphere(2.5f, 0, 0, 1), id));
    // A box turned 90 degrees about z: its long x side now runs along y.
    const BoundingBox slab(Vector3(-3, -0.5f, -0.5f), Vector3(3, 0.5f, 0.5f));
    // After the turn the slab reaches 3 along y but only 0.5 along x, so swapping the two axes or
    // ignoring the rotation would reverse both answers.
    EXPECT_TRUE(TestBoxSphereOverlap(slab, Yawed(float(M_PI / 2), Vector3()), Sphere(0, 3, 0, 0.1f), id));
    EXPECT_FALSE(TestBoxSphereOverlap(slab, Yawed(float(M_PI / 2), Vector3()), Sphere(3, 0, 0, 0.1f), id));

    EXPECT_TRUE(TestSphereContainsBox(Sphere(0, 0, 0, 1.8f), id, box, id)); // corners at sqrt 3
    EXPECT_FALSE(TestSphereContainsBox(Sphere(0, 0, 0, 1.7f), id, box, id));
    // Moving the box by 0.2 puts its farthest corner at (1.2, 1, 1), about 1.85 from the centre
    // and so outside radius 1.8.
    EXPECT_FALSE(TestSphereContainsBox(Sphere(0, 0, 0, 1.8f), id, box, At(0.2f, 0, 0)));
}

TEST(Overlap, OrientedBoxes) {
    const BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    const Transform id;
    EXPECT_TRUE(TestBoxOverlap(box, id, box, At(2, 0, 0)));  // sharing a face
    EXPECT_FALSE(TestBoxOverlap(box, id, box, At(2.001f, 0, 0)));
    EXPECT_FALSE(TestBoxOverlap(box, id, box, At(0, 0, 50)));
    EXPECT_TRUE(TestBoxOverlap(box, id, box, At(0.5f, 0.5f, 0)));
    // Turned 45 degrees, its corner reaches 1 + sqrt 2 along x.
    EXPECT_TRUE(TestBoxOverlap(box, id, box, Yawed(float(M_PI / 4), Vector3(2.3f, 0, 0))));
    // The reach of 1 + sqrt 2 is about 2.41, so a distance of 2.3 overlaps and 2.5 does not.
    EXPECT_FALSE(TestBoxOverlap(box, id, box, Yawed(float(M_PI / 4), Vector3(2.5f, 0, 0))));
    // Two turned bars that only an edge-by-edge (cross-product) axis separates; half as far
    // apart they overlap.
    const BoundingBox bar(Vector3(-2, -0.5f, -0.5f), Vector3(2, 0.5f, 0.5f));
    Transform a, b;
    a.mRot.SetEuler(0.9f, 0.9f, 0.9f);
    b.mRot.SetEuler(-0.7f, 1.0f, 0.5f);
    b.mTrans = Vector3(-0.8f, -1.0f, -1.0f);
    // Two boxes have 15 candidate separating axes: three face normals each and nine cross products
    // of their edges. Testing only the six normals would report an overlap here.
    EXPECT_FALSE(TestBoxOverlap(bar, a, bar, b));
    b.mTrans = Vector3(-0.4f, -0.5f, -0.5f);
    EXPECT_TRUE(TestBoxOverlap(bar, a, bar, b));
    // The entry point taking rotation and position apart answers the same.
    EXPECT_TRUE(TestBoxOverlap(bar, a.mRot, a.mTrans, bar, b.mRot, b.mTrans));
    // Puts the second bar back at the separated position, so that this entry point is checked for
    // both answers.
    b.mTrans = Vector3(-0.8f, -1.0f, -1.0f);
    EXPECT_FALSE(TestBoxOverlap(bar, a.mRot, a.mTrans, bar, b.mRot, b.mTrans));
}
