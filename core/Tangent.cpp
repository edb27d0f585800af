/*
 * Solves the two triangle edges, written as texture deltas times tangent and binormal, for those
 * two vectors.
 */
#include "core/Tangent.h"

#include <cmath>

Vector3 ComputeTangent(const Vector3 &P0, const Vector3 &P1, const Vector3 &P2, const Vector2 &T0, const Vector2 &T1,
                       const Vector2 &T2) {
    Vector3 tangent, binormal;
    ComputeTangentAndBinormal(P0, P1, P2, T0, T1, T2, tangent, binormal);
    return tangent;
}

void ComputeTangentAndBinormal(const Vector3 &P0, const Vector3 &P1, const Vector3 &P2, const Vector2 &T0,
                               const Vector2 &T1, const Vector2 &T2, Vector3 &tangent, Vector3 &binormal) {
    const float du1 = T1.x - T0.x, dv1 = T1.y - T0.y;
    const float du2 = T2.x - T0.x, dv2 = T2.y - T0.y;
    const float det = du1 * dv2 - du2 * dv1;
    // Collapsed texture coordinates leave nothing to divide by, so both outputs become zero.
    if (std::fabs(det) < 1e-8f) {
        tangent = Vector3();
        binormal = Vector3();
        return;
    }
    const Vector3 e1 = P1 - P0;
    const Vector3 e2 = P2 - P0;
    // Dividing by the signed det keeps mirrored mappings right: du1 = -1, dv2 = 1, others 0 give
    // det -1 and tangent -e1.
    tangent = (e1 * dv2 - e2 * dv1) / det;
    tangent.Normalize();
    binormal = (e2 * du1 - e1 * du2) / det;
    binormal.Normalize();
}
