/*
 * Tests spheres and oriented boxes against each other, in whichever frame makes the question
 * simplest. Sphere-box tests bring the sphere's centre into the box's frame, where the box is
 * axis-aligned; sphere pairs compare the world distance of their centres with their radii; box
 * pairs look for an axis that separates them. Radii and half extents are used as stored, so the
 * transforms are taken to rotate and move without scaling.
 */
#include "core/Overlap.h"

#include <cmath>

namespace {

Vector3 Centre(const Sphere &s) { return Vector3(s.x, s.y, s.z); }

// The sphere's centre in the box's frame.
Vector3 CentreInBox(const Transform &boxXf, const Sphere &sphere, const Transform &sphereXf) {
    return boxXf.ApplyInverse(sphereXf.Apply(Centre(sphere)));
}

bool Within(const Vector3 &p, const Vector3 &lo, const Vector3 &hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

float CentreDistance(const Sphere &a, const Transform &aXf, const Sphere &b, const Transform &bXf) {
    return Length(bXf.Apply(Centre(b)) - aXf.Apply(Centre(a)));
}

} // namespace

bool TestBoxContainsSphere(const BoundingBox &box, const Transform &boxXf, const Sphere &sphere,
                           const Transform &sphereXf) {
    const Vector3 r(sphere.radius, sphere.radius, sphere.radius);
    // A box from -1 to 1 and radius 0.25 leave -0.75 to 0.75 for the centre. A radius above a half
    // extent turns the range inside out, and nothing passes.
    return Within(CentreInBox(boxXf, sphere, sphereXf), box.mMin + r, box.mMax - r);
}

bool TestBoxSphereOverlap(const BoundingBox &box, const Transform &boxXf, const Sphere &sphere,
                          const Transform &sphereXf) {
    const Vector3 r(sphere.radius, sphere.radius, sphere.radius);
    return Within(CentreInBox(boxXf, sphere, sphereXf), box.mMin - r, box.mMax + r);
}

bool TestSphereContainsSphere(const Sphere &a, const Transform &aXf, const Sphere &b, const Transform &bXf) {
    // A larger b makes the left side negative, which no distance is below.
    return a.radius - b.radius > CentreDistance(a, aXf, b, bXf);
}

bool TestSphereOverlap(const Sphere &a, const Transform &aXf, const Sphere &b, const Transform &bXf) {
    return a.radius + b.radius > CentreDistance(a, aXf, b, bXf);
}

bool TestSphereContainsBox(const Sphere &sphere, const Transform &sphereXf, const BoundingBox &box,
                           const Transform &boxXf) {
    const Vector3 c = CentreInBox(boxXf, sphere, sphereXf);
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick max over min for x, y and z: i = 5 is max x, min y, max z. A
        // sphere is convex, so holding the eight corners means holding the box.
        const Vector3 corner(i & 1 ? box.mMax.x : box.mMin.x, i & 2 ? box.mMax.y : box.mMin.y,
                             i & 4 ? box.mMax.z : box.mMin.z);
        if (!(Length(corner - c) < sphere.radius))
            return false;
    }
    return true;
}

bool TestBoxOverlap(const BoundingBox &a, const Transform &aXf, const BoundingBox &b, const Transform &bXf) {
    const Vector3 ca = aXf.Apply((a.mMin + a.mMax) * 0.5f);
    const Vector3 cb = bXf.Apply((b.mMin + b.mMax) * 0.5f);
    const Vector3 ha = (a.mMax - a.mMin) * 0.5f;
    const Vector3 hb = (b.mMax - b.mMin) * 0.5f;
    const float ea[3] = {ha.x, ha.y, ha.z};
    const float eb[3] = {hb.x, hb.y, hb.z};
    const Vector3 unit[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    Vector3 axA[3], axB[3];
    for (int i = 0; i < 3; ++i) {
        axA[i] = unit[i] * aXf.mRot;
        axB[i] = unit[i] * bXf.mRot;
    }
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // R[i][j] is the cosine between axis i of A and axis j of B; it lets the tests below
            // work in A's frame.
            R[i][j] = Dot(axA[i], axB[j]);
            AbsR[i][j] = std::fabs(R[i][j]);
        }
    const Vector3 T = cb - ca;
    // T in A's frame.
    const float t[3] = {Dot(T, axA[0]), Dot(T, axA[1]), Dot(T, axA[2])};

    for (int i = 0; i < 3; ++i) {
        // Half of B's extent along A's axis i. Unrotated boxes with half extents of 1 separate
        // once the centres are more than 2 apart on an axis.
        const float rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
        if (std::fabs(t[i]) > ea[i] + rb)
            return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j];
        // The same test on B's axes, with T projected through column j of R.
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + eb[j])
            return false;
    }
    // Axis i of A crossed with axis j of B.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
            const float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
            // Exactly parallel edges have a zero cross product: both sides are 0, so the strict
            // comparison finds no separation and the face axes decide.
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb)
                return false;
        }
    }
    return true;
}

bool TestBoxOverlap(const BoundingBox &a, const Quaternion &aRot, const Vector3 &aPos, const BoundingBox &b,
                    const Quaternion &bRot, const Vector3 &bPos) {
    return TestBoxOverlap(a, Transform(aRot, aPos), b, Transform(bRot, bPos));
}
