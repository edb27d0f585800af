#pragma once
// Tangent (direction of growing u) and binormal (growing v) of a textured triangle, unit length;
// zero when the texture coordinates are degenerate.
#include "core/Vector2.h"
#include "core/Vector3.h"

Vector3 ComputeTangent(const Vector3 &P0, const Vector3 &P1, const Vector3 &P2, const Vector2 &T0, const Vector2 &T1,
                       const Vector2 &T2);
void ComputeTangentAndBinormal(const Vector3 &P0, const Vector3 &P1, const Vector3 &P2, const Vector2 &T0,
                               const Vector2 &T1, const Vector2 &T2, Vector3 &tangent, Vector3 &binormal);
