#pragma once
// Closest points and intersections of points, lines, segments, rays, planes and triangles.
#include <cstdint>

#include "core/Plane.h"
#include "core/Vector3.h"

// Distance from P to the infinite line through A and B (to A itself when A equals B).
float DistancePointToLine(const Vector3 &A, const Vector3 &B, const Vector3 &P);
Vector3 ClosestPointOnSegment(const Vector3 &A, const Vector3 &B, const Vector3 &P);
// The ray has no far end.
Vector3 ClosestPointOnRay(const Vector3 &O, const Vector3 &D, const Vector3 &P);
// Where the ray from A through B meets the plane; false when parallel, behind A, or A equals B.
bool IntersectRayPlane(const Vector3 &A, const Vector3 &B, const Plane &plane, Vector3 &out);
void ClosestPointsBetweenSegments(const Vector3 &A0, const Vector3 &A1, const Vector3 &B0, const Vector3 &B1,
                                  Vector3 &onA, Vector3 *onB = nullptr);
// Inside or on the edges of ABC, seen along the triangle's normal.
bool IsPointInTriangle(const Vector3 &P, const Vector3 &A, const Vector3 &B, const Vector3 &C);
Vector3 ClosestPointOnTriangle(const Vector3 &P, const Vector3 &A, const Vector3 &B, const Vector3 &C);
// Whether collinear segments P0-P1 and Q0-Q1 overlap, and which end points (0 P0, 1 P1, 2 Q0,
// 3 Q1) bound the overlap.
bool GetCollinearOverlap(const Vector3 &P0, const Vector3 &P1, const Vector3 &Q0, const Vector3 &Q1, int32_t &first,
                         int32_t &second);
