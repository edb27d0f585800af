#pragma once
// Containment and overlap of spheres and oriented boxes, each placed by its own Transform.
#include "core/BoundingBox.h"
#include "core/Sphere.h"
#include "core/Transform.h"

bool TestBoxContainsSphere(const BoundingBox &box, const Transform &boxXf, const Sphere &sphere,
                           const Transform &sphereXf);
bool TestBoxSphereOverlap(const BoundingBox &box, const Transform &boxXf, const Sphere &sphere,
                          const Transform &sphereXf);
// Strict: spheres that just touch neither contain nor overlap each other.
bool TestSphereContainsSphere(const Sphere &a, const Transform &aXf, const Sphere &b, const Transform &bXf);
bool TestSphereOverlap(const Sphere &a, const Transform &aXf, const Sphere &b, const Transform &bXf);
bool TestSphereContainsBox(const Sphere &sphere, const Transform &sphereXf, const BoundingBox &box,
                           const Transform &boxXf);
// Separating-axis test; touching boxes overlap.
bool TestBoxOverlap(const BoundingBox &a, const Transform &aXf, const BoundingBox &b, const Transform &bXf);
// The same test for callers that hold each box's world rotation and position apart.
bool TestBoxOverlap(const BoundingBox &a, const Quaternion &aRot, const Vector3 &aPos, const BoundingBox &b,
                    const Quaternion &bRot, const Vector3 &bPos);
