#pragma once
// Axis-aligned box; with a Transform it is an oriented box. Faces are named by one bit each.
#include <cstdint>

#include "core/Sphere.h"
#include "core/Vector3.h"

struct BoundingBox {
    Vector3 mMin;
    Vector3 mMax;

    enum Face : int32_t {
        kFacePosY = 1,
        kFaceNegY = 2,
        kFacePosX = 4,
        kFaceNegX = 8,
        kFacePosZ = 16,
        kFaceNegZ = 32,
    };

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Vector3 &min, const Vector3 &max) : mMin(min), mMax(max) {}

    void SetToPoint(const Vector3 &p);
    void Extend(const Vector3 &p);
    // Moves one face along its own axis by the vector's component there; other codes do nothing.
    void OffsetFace(int32_t face, const Vector3 &v);
    // Next face of the cycle +y, +z, -x, -z, +x, -y (flag set), or the reverse; 0 for other codes.
    static int32_t NextFace(int32_t face, bool forward);
    Vector3 GetFaceCenter(int32_t face) const;
    // Face the point lies on (within 1e-6), tried +z, -z, +x, -x, +y; otherwise -y.
    int32_t ClassifyFace(const Vector3 &p) const;
    bool IntersectsSphere(const Sphere &sphere) const;
    // Face where the ray (taken 1000 directions long) enters the box, 0 for a miss; a ray that
    // starts in the box hits at its origin.
    int32_t IntersectRay(const Vector3 &origin, const Vector3 &direction, Vector3 *hit = nullptr) const;
    // The smallest fraction of the segment origin..end at which it crosses one of the box's side
    // planes inside that face; false when it crosses none.
    bool FirstFaceCrossing(const Vector3 &origin, const Vector3 &end, float &fraction) const;
};
