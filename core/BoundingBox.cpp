/*
 * Grows, edits and queries an axis-aligned box held as two corners, with faces named by single
 * bits. The ray test builds on the other queries: it sorts the origin by region, looks for the
 * nearest side-plane crossing only when the origin lies outside, and then names the face from the
 * hit point alone. Comparisons against the box are inclusive, so a point exactly on a face counts
 * as inside. The code relies on mMin not exceeding mMax on each axis and does not check it.
 */
#include "core/BoundingBox.h"

#include <cmath>
#include <limits>

void BoundingBox::SetToPoint(const Vector3 &p) {
    mMin = p;
    mMax = p;
}

// Needs a box that already holds a point, as SetToPoint leaves it. With min <= max a coordinate
// can pass only one of the two bounds, which is why the second test is an else.
void BoundingBox::Extend(const Vector3 &p) {
    if (p.x < mMin.x)
        mMin.x = p.x;
    else if (p.x > mMax.x)
        mMax.x = p.x;
    if (p.y < mMin.y)
        mMin.y = p.y;
    else if (p.y > mMax.y)
        mMax.y = p.y;
    if (p.z < mMin.z)
        mMin.z = p.z;
    else if (p.z > mMax.z)
        mMax.z = p.z;
}

// Nothing stops a face from being moved past its opposite one, so callers must keep min <= max.
void BoundingBox::OffsetFace(int32_t face, const Vector3 &v) {
    switch (face) {
    case kFacePosY: mMax.y += v.y; break;
    case kFaceNegY: mMin.y += v.y; break;
    case kFacePosX: mMax.x += v.x; break;
    case kFaceNegX: mMin.x += v.x; break;
    case kFacePosZ: mMax.z += v.z; break;
    case kFaceNegZ: mMin.z += v.z; break;
    default: break;
    }
}

int32_t BoundingBox::NextFace(int32_t face, bool forward) {
    switch (face) {
    case kFacePosY: return forward ? kFacePosZ : kFaceNegY;
    case kFacePosZ: return forward ? kFaceNegX : kFacePosY;
    case kFaceNegX: return forward ? kFaceNegZ : kFacePosZ;
    case kFaceNegZ: return forward ? kFacePosX : kFaceNegX;
    case kFacePosX: return forward ? kFaceNegY : kFaceNegZ;
    case kFaceNegY: return forward ? kFacePosY : kFacePosX;
    default: return 0;
    }
}

Vector3 BoundingBox::GetFaceCenter(int32_t face) const {
    Vector3 c = (mMin + mMax) * 0.5f;
    switch (face) {
    case kFacePosY: c.y = mMax.y; break;
    case kFaceNegY: c.y = mMin.y; break;
    case kFacePosX: c.x = mMax.x; break;
    case kFaceNegX: c.x = mMin.x; break;
    case kFaceNegZ: c.z = mMin.z; break;
    // Takes +z and also every unknown code, unlike OffsetFace, which ignores those.
    default: c.z = mMax.z; break;
    }
    return c;
}

// On a shared edge or corner the earlier test wins, so z goes before x and x before y. The result
// is never 0, which leaves 0 free to mean a miss in IntersectRay.
int32_t BoundingBox::ClassifyFace(const Vector3 &p) const {
    const auto on = [](float a, float b) { return std::fabs(a - b) <= 1e-6f; };
    if (on(p.z, mMax.z))
        return kFacePosZ;
    if (on(p.z, mMin.z))
        return kFaceNegZ;
    if (on(p.x, mMax.x))
        return kFacePosX;
    if (on(p.x, mMin.x))
        return kFaceNegX;
    if (on(p.y, mMax.y))
        return kFacePosY;
    return kFaceNegY;
}

// Sums the squared gap per axis and compares squares, so no root is needed. For a box from 0 to 1
// and a centre at (4, 5, 0.5) the gaps are 3, 4 and 0, giving 25; a radius of 5 just touches and
// counts.
bool BoundingBox::IntersectsSphere(const Sphere &sphere) const {
    const auto outside = [](float c, float lo, float hi) {
        const float d = c < lo ? lo - c : c > hi ? c - hi : 0.0f;
        return d * d;
    };
    const float distance2 = outside(sphere.x, mMin.x, mMax.x) + outside(sphere.y, mMin.y, mMax.y) +
                            outside(sphere.z, mMin.z, mMax.z);
    return distance2 <= sphere.radius * sphere.radius;
}

namespace {

// Which side planes a point lies beyond (0 inside or on the box).
enum Region : uint32_t { kBelowY = 2, kAboveY = 1, kBelowX = 4, kAboveX = 8, kBelowZ = 16, kAboveZ = 32 };

uint32_t RegionOf(const BoundingBox &box, const Vector3 &p) {
    uint32_t code = 0;
    if (p.x < box.mMin.x)
        code |= kBelowX;
    else if (p.x > box.mMax.x)
        code |= kAboveX;
    if (p.y < box.mMin.y)
        code |= kBelowY;
    else if (p.y > box.mMax.y)
        code |= kAboveY;
    if (p.z < box.mMin.z)
        code |= kBelowZ;
    else if (p.z > box.mMax.z)
        code |= kAboveZ;
    return code;
}

float Axis(const Vector3 &v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

} // namespace

bool BoundingBox::FirstFaceCrossing(const Vector3 &origin, const Vector3 &end, float &fraction) const {
    const uint32_t startCode = RegionOf(*this, origin);
    const uint32_t endCode = RegionOf(*this, end);
    // A shared bit means both ends lie beyond the same plane, so the segment cannot reach the box.
    if (startCode & endCode)
        return false;
    struct SidePlane {
        uint32_t bit;
        int axis;
        bool max;
    };
    static constexpr SidePlane kPlanes[] = {{kBelowX, 0, false}, {kAboveX, 0, true}, {kBelowY, 1, false},
                                            {kAboveY, 1, true},  {kBelowZ, 2, false}, {kAboveZ, 2, true}};
    // Keeps the planes that have exactly one end beyond them. For a box from 0 to 1, x running
    // from -1 to 3 crosses both x planes, at t 0.25 and 0.5, and the smaller is kept.
    const uint32_t crossed = startCode ^ endCode;
    float bestT = std::numeric_limits<float>::infinity();
    bool found = false;
    for (const SidePlane &plane : kPlanes) {
        if (!(crossed & plane.bit))
            continue;
        // The two ends lie on opposite sides of this plane, so the divisor is not 0.
        const float at = Axis(plane.max ? mMax : mMin, plane.axis);
        const float t = (at - Axis(origin, plane.axis)) / (Axis(end, plane.axis) - Axis(origin, plane.axis));
        const Vector3 p = origin + (end - origin) * t;
        bool inside = true;
        for (int other = 0; other < 3; ++other) {
            // The point is on this plane by construction; testing that axis too could reject it
            // through rounding.
            if (other == plane.axis)
                continue;
            const float c = Axis(p, other);
            inside = inside && c >= Axis(mMin, other) && c <= Axis(mMax, other);
        }
        if (inside && t < bestT) {
            bestT = t;
            found = true;
        }
    }
    if (found)
        fraction = bestT;
    return found;
}

int32_t BoundingBox::IntersectRay(const Vector3 &origin, const Vector3 &direction, Vector3 *hit) const {
    // The reach scales with the length of direction: a unit vector looks 1000 units ahead.
    const Vector3 end = origin + direction * 1000.0f;
    Vector3 best = origin;
    if (RegionOf(*this, origin) != 0) {
        float t = 0.0f;
        // On a miss *hit is left unwritten.
        if (!FirstFaceCrossing(origin, end, t))
            return 0;
        best = origin + (end - origin) * t;
    }
    if (hit)
        *hit = best;
    return ClassifyFace(best);
}
