/*
 * Answers closest-point and intersection questions with dot and cross products, keeping no state
 * between calls. Positions along a line are mostly held as fractions of its squared length, so
 * directions need not be unit vectors. The segment projection is the shared piece: the
 * segment-pair and triangle functions turn to it when their first answer falls outside the shape.
 * The functions that return a found result through references write them only when they return
 * true.
 */
#include "core/Geometry.h"

#include <cmath>
#include <initializer_list>

namespace {

Vector3 Unit(const Vector3 &v) {
    Vector3 u = v;
    u.Normalize();
    return u;
}

} // namespace

float DistancePointToLine(const Vector3 &A, const Vector3 &B, const Vector3 &P) {
    const Vector3 ab = B - A;
    const float e = LengthSquared(ab);
    if (e == 0.0f)
        return Length(P - A);
    // The cross product is |ab| times the distance long, so dividing the squares leaves one root.
    // A (0,0,0), B (2,0,0), P (5,3,0) give 36 / 4 = 9, distance 3.
    return std::sqrt(LengthSquared(Cross(A - P, ab)) / e);
}

Vector3 ClosestPointOnSegment(const Vector3 &A, const Vector3 &B, const Vector3 &P) {
    const Vector3 ab = B - A;
    const float d = Dot(ab, P - A);
    const float e = LengthSquared(ab);
    // d is the position along the segment scaled by e, so the ends are tested before dividing; the
    // A == B test keeps a segment without length away from the division.
    if (d < 0.0f || A == B)
        return A;
    if (d > e)
        return B;
    return A + ab * d / e;
}

Vector3 ClosestPointOnRay(const Vector3 &O, const Vector3 &D, const Vector3 &P) {
    const float g = Dot(D, P - O);
    const float d2 = LengthSquared(D);
    if (g < 0.0f || d2 == 0.0f)
        return O;
    return O + D * g / d2;
}

bool IntersectRayPlane(const Vector3 &A, const Vector3 &B, const Plane &plane, Vector3 &out) {
    const Vector3 ab = B - A;
    const float length = Length(ab);
    if (length == 0.0f)
        return false;
    const Vector3 u = ab / length;
    const Vector3 n(plane.x, plane.y, plane.z);
    const float un = Dot(u, n);
    if (un == 0.0f)
        return false;
    // With a unit normal, n * -d is a point on the plane. t is a distance from A, so a hit beyond
    // B counts too.
    const float t = Dot(n, n * -plane.d - A) / un;
    if (t < 0.0f)
        return false;
    out = A + u * t;
    return true;
}

void ClosestPointsBetweenSegments(const Vector3 &A0, const Vector3 &A1, const Vector3 &B0, const Vector3 &B1,
                                  Vector3 &onA, Vector3 *onB) {
    const Vector3 dA = A1 - A0;
    const Vector3 dB = B1 - B0;
    const Vector3 w = B0 - A0;
    const Vector3 n = Cross(dA, dB);
    const float n2 = LengthSquared(n);
    // Parallel segments have no line parameters: both are taken as not interior, which puts
    // the point on B at B0 and projects from there.
    const bool parallel = n2 == 0.0f;
    // t and s are where the two infinite lines come closest, as fractions of dA and dB.
    const float t = parallel ? 0.0f : Dot(Cross(w, dB), n) / n2;
    const float s = parallel ? 0.0f : Dot(Cross(w, dA), n) / n2;
    const bool tInterior = !parallel && t > 0.0f && t < 1.0f;
    const bool sInterior = !parallel && s > 0.0f && s < 1.0f;

    onA = !parallel && t >= 1.0f ? A1 : tInterior ? A0 + dA * t : A0;
    const Vector3 pointB = !parallel && s >= 1.0f ? B1 : sInterior ? B0 + dB * s : B0;
    // A clamped point on B moves the nearest point on A. For A (0,0,0)-(4,0,0) and B
    // (1,1,1)-(1,3,1), s is -0.5, so B0 is projected and onA becomes (1,0,0).
    if (!sInterior)
        onA = ClosestPointOnSegment(A0, A1, pointB);
    if (onB)
        *onB = tInterior ? pointB : ClosestPointOnSegment(B0, B1, onA);
}

bool IsPointInTriangle(const Vector3 &P, const Vector3 &A, const Vector3 &B, const Vector3 &C) {
    // The normal follows the corner order, so either winding gives non-negative products inside.
    const Vector3 n = Unit(Cross(B - A, C - B));
    return Dot(Cross(B - A, P - A), n) >= 0.0f && Dot(Cross(C - B, P - B), n) >= 0.0f &&
           Dot(Cross(A - C, P - C), n) >= 0.0f;
}

Vector3 ClosestPointOnTriangle(const Vector3 &P, const Vector3 &A, const Vector3 &B, const Vector3 &C) {
    const Vector3 n = Unit(Cross(B - A, C - A));
    const Vector3 Q = P - n * Dot(P - A, n);
    if (IsPointInTriangle(Q, A, B, C))
        return Q;
    const Vector3 candidates[3] = {ClosestPointOnSegment(A, B, Q), ClosestPointOnSegment(B, C, Q),
                                   ClosestPointOnSegment(C, A, Q)};
    Vector3 best = candidates[0];
    // The edge points were found from Q but are compared by distance to P; the offset P - Q is
    // square to the plane, so the order is the same.
    float bestDistance = LengthSquared(best - P);
    for (int i = 1; i < 3; ++i) {
        const float d = LengthSquared(candidates[i] - P);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidates[i];
        }
    }
    return best;
}

namespace {

// Parameter of X along From->To (0 at From, 1 at To).
float ParameterAlong(const Vector3 &X, const Vector3 &From, const Vector3 &To) {
    const Vector3 d = To - From;
    return Dot(X - From, d) / LengthSquared(d);
}

} // namespace

bool GetCollinearOverlap(const Vector3 &P0, const Vector3 &P1, const Vector3 &Q0, const Vector3 &Q1, int32_t &first,
                         int32_t &second) {
    // A segment without length has no direction to be collinear along.
    if (LengthSquared(P1 - P0) == 0.0f || LengthSquared(Q1 - Q0) == 0.0f)
        return false;
    const Vector3 u = Unit(P1 - P0);
    for (const Vector3 *q : {&Q0, &Q1}) {
        const Vector3 d = *q - P0;
        const float d2 = LengthSquared(d);
        // An end very near P0 gives no reliable direction and is let through. The absolute value
        // accepts ends on either side of P0.
        if (d2 > 0.001f && std::fabs(Dot(d, u) / std::sqrt(d2)) < 0.99999f)
            return false;
    }
    const float f = ParameterAlong(P0, Q0, Q1);
    const float e = ParameterAlong(P1, Q0, Q1);
    const float m = ParameterAlong(Q0, P0, P1);
    const float r = ParameterAlong(Q1, P0, P1);
    // Both ends of P past the same end of Q: apart, or merely touching there.
    if ((f >= 0.99999f && e >= 0.99999f) || (f <= 0.00001f && e <= 0.00001f))
        return false;

    const auto in = [](float p) { return p >= 0.0f && p <= 1.0f; };
    const bool p0 = in(f), p1 = in(e), q0 = in(m), q1 = in(r);
    struct Pair {
        bool holds;
        int32_t a, b;
    };
    // Containment comes first, because segments sharing an end also satisfy a mixed pair that
    // bounds a single point. For P 0..4 and Q 2..6 on one line, Q0 and P1 hold, giving 2 and 1.
    const Pair pairs[] = {{p0 && p1, 0, 1}, {q0 && q1, 2, 3}, {p0 && q1, 0, 3},
                          {q0 && p1, 2, 1}, {p1 && q1, 1, 3}, {p0 && q0, 0, 2}};
    for (const Pair &pair : pairs) {
        if (pair.holds) {
            first = pair.a;
            second = pair.b;
            return true;
        }
    }
    return false;
}
