// The D3DX math functions where their results are easy to get wrong.
#include "Shared/DirectXCompat/core/D3DXMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Windows;

namespace {

// The value at list position i goes to row i / 4, column i % 4, so the thirteenth value (i = 12)
// lands in m[3][0], which is _41. A list shorter than 16 leaves the rest zero; a longer one must
// not be passed, as the index is not checked.
D3DXMATRIX Rows(std::initializer_list<float> values) {
    D3DXMATRIX m{};
    int i = 0;
    for (float v : values)
        m.m[i / 4][i % 4] = v, ++i;
    return m;
}

// Elements are named by row and column from 1, as the _11 to _44 fields are, so "element 41" is
// _41. EXPECT rather than ASSERT lets one run report each element that differs. A tolerance of 0
// asks for equal values.
void ExpectMatrixNear(const D3DXMATRIX &actual, const D3DXMATRIX &expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "element " << i + 1 << j + 1;
}

} // namespace

TEST(D3DXMatrix, MultiplyMayOverwriteAnInput) {
    D3DXMATRIX a = Rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
    D3DXMATRIX b;
    D3DXMatrixRotationZ(&b, std::numbers::pi_v<float> / 2);
    D3DXMATRIX expected;
    // The reference product goes to a separate matrix while a still holds its input.
    D3DXMatrixMultiply(&expected, &a, &b);
    // The destination is also the left factor, so writing elements before their row has been read
    // would spoil the later ones. The returned pointer is the destination, which lets other tests
    // nest these calls.
    EXPECT_EQ(D3DXMatrixMultiply(&a, &a, &b), &a);
    ExpectMatrixNear(a, expected);
    // The first row (1, 2) turns a quarter about z to (-2, 1).
    EXPECT_NEAR(expected._11, -2.0f, 1e-6f);
    EXPECT_NEAR(expected._12, 1.0f, 1e-6f);
    // The translation sits in the fourth row, since vectors are rows here: (3, 4) takes the same
    // quarter turn to (-4, 3).
    EXPECT_NEAR(expected._41, -4.0f, 1e-5f);
    EXPECT_NEAR(expected._42, 3.0f, 1e-5f);

    D3DXMATRIX t = a;
    // Transposing in place must swap each pair rather than copy one side over the other. The
    // untouched a supplies the expected values: its _21 is -1 and its _12 is 1, so a lost swap
    // shows.
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t._12, a._21);
    EXPECT_EQ(t._41, a._14);
}

TEST(D3DXMatrix, InverseOfASingularMatrixIsNullWithTheIdentity) {
    // The second row is all zeros, which makes the determinant 0. The 9s in out and the 5 in
    // determinant are there to show that the failing call still writes both.
    const D3DXMATRIX singular = Rows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 1, 1, 1});
    D3DXMATRIX out = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    float determinant = 5.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &singular), nullptr);
    EXPECT_EQ(determinant, 0.0f);
    D3DXMATRIX identity;
    ExpectMatrixNear(out, *D3DXMatrixIdentity(&identity), 0.0f);

    // The regular case combines a translation, a scale and a turn. Translation and rotation each
    // have determinant 1, so the result is the scale's 2 * 4 * 8 = 64.
    D3DXMATRIX m, scale, turn, inverse, product;
    D3DXMatrixTranslation(&m, 1, 2, 3);
    D3DXMatrixScaling(&scale, 2, 4, 8);
    D3DXMatrixRotationY(&turn, 0.3f);
    D3DXMatrixMultiply(&m, &m, &scale);
    D3DXMatrixMultiply(&m, &m, &turn);
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    EXPECT_NEAR(determinant, 64.0f, 1e-3f);
    // The identity was filled by the comparison above; a matrix times its inverse must give it
    // back within the default tolerance.
    ExpectMatrixNear(*D3DXMatrixMultiply(&product, &m, &inverse), identity);
}

TEST(D3DXMatrix, PerspectiveAndOrthographicProjections) {
    D3DXMATRIX m;
    // With a 90 degree field of view the y scale is cot(45°) = 1, and an aspect of 1 gives x the
    // same scale.
    D3DXMatrixPerspectiveFovRH(&m, std::numbers::pi_v<float> / 2, 1.0f, 1.0f, 100.0f);
    D3DXMATRIX expected{};
    expected._11 = expected._22 = 1.0f;
    // Depth runs from 0 at the near plane to 1 at the far one: _33 is far / (near - far) and _43
    // is near times that. They are equal here because near is 1. With _34 = -1, w becomes -z,
    // positive in front of a right-handed camera.
    expected._33 = 100.0f / (1.0f - 100.0f);
    expected._34 = -1.0f;
    expected._43 = 100.0f / (1.0f - 100.0f);
    ExpectMatrixNear(m, expected, 1e-6f);

    // An aspect of 2 halves the x scale to 0.5. Left-handed depth scale is far / (far - near) = 10
    // / 9, and _34 is +1 because visible points have positive z.
    D3DXMatrixPerspectiveFovLH(&m, std::numbers::pi_v<float> / 2, 2.0f, 1.0f, 10.0f);
    EXPECT_NEAR(m._11, 0.5f, 1e-6f);
    EXPECT_NEAR(m._33, 10.0f / 9.0f, 1e-6f);
    EXPECT_EQ(m._34, 1.0f);

    // Bottom is 480 and top is 0, so y grows downwards as pixels do. The corner (640, 480) must
    // therefore land at the lower right of clip space, (1, -1).
    D3DXMatrixOrthoOffCenterLH(&m, 0, 640, 480, 0, 0, 1);
    D3DXVECTOR3 corner(640, 480, 0), out;
    D3DXVec3TransformCoord(&out, &corner, &m);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, -1.0f, 1e-6f);
}

TEST(D3DXMatrix, LookAtPutsTheEyeAtTheOrigin) {
    D3DXMATRIX m;
    // The eye stands 5 units from the target on the z axis, so the target's view-space z must be 5
    // in size, with the sign telling the handedness.
    const D3DXVECTOR3 eye(0, 0, 5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtRH(&m, &eye, &at, &up);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &eye, &m);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    D3DXVec3TransformCoord(&out, &at, &m);
    EXPECT_NEAR(out.z, -5.0f, 1e-6f) << "right-handed: the target lies along -z";
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    D3DXVec3TransformCoord(&out, &at, &m);
    EXPECT_NEAR(out.z, 5.0f, 1e-6f);
}

TEST(D3DXMatrix, TransformationWithNothingGivenIsTheIdentity) {
    D3DXMATRIX m, identity;
    D3DXMatrixIdentity(&identity);
    // Each null argument stands for a step left out, so six nulls leave no step at all.
    ExpectMatrixNear(*D3DXMatrixTransformation(&m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), identity);
    // Scaling about a centre keeps the centre in place.
    const D3DXVECTOR3 centre(1, 1, 1), scaling(2, 2, 2), translation(0, 0, 10);
    // The x of the centre stays at 1 under the doubling, where scaling about the origin would move
    // it to 2. The translation comes after the scaling and is not scaled itself: z ends at 1 + 10
    // = 11.
    D3DXMatrixTransformation(&m, &centre, nullptr, &scaling, nullptr, nullptr, &translation);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &centre, &m);
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.z, 11.0f, 1e-5f);
}

TEST(D3DXMatrix, RotationsAgreeWithEachOther) {
    // The axis has length 2 on purpose: the axis functions for both the matrix and the quaternion
    // must normalise it to agree with the plain z rotation.
    const D3DXVECTOR3 axis(0, 0, 2);
    D3DXMATRIX byAxis, byZ, byQuaternion, byYawPitchRoll;
    D3DXMatrixRotationAxis(&byAxis, &axis, 0.7f);
    D3DXMatrixRotationZ(&byZ, 0.7f);
    ExpectMatrixNear(byAxis, byZ);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, 0.7f);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&byQuaternion, &q), byZ);
    // Roll is the last of the three angles and turns about z, so roll alone must equal the z
    // rotation.
    ExpectMatrixNear(*D3DXMatrixRotationYawPitchRoll(&byYawPitchRoll, 0, 0, 0.7f), byZ);
    D3DXQUATERNION back;
    D3DXQuaternionRotationMatrix(&back, &byZ);
    // The signs can be compared directly here: half of 0.7 is a small angle, so w = cos(0.35) is
    // positive in both quaternions.
    EXPECT_NEAR(back.z, q.z, 1e-6f);
    EXPECT_NEAR(back.w, q.w, 1e-6f);
    // This quaternion has length 0.5, not 1. The matrix must still be exactly the identity; a form
    // that squares w on the diagonal would give 0.25 there.
    const D3DXQUATERNION zero{0, 0, 0, 0.5f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&byQuaternion, &zero), identity, 0.0f);

    // Every branch of the matrix-to-quaternion conversion.
    for (const D3DXVECTOR3 &turnAxis : {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 1)}) {
        D3DXQUATERNION turn, converted;
        D3DXMATRIX m;
        // At 3 radians the matrix trace is 1 + 2cos(3), about -0.98. A negative trace steers the
        // conversion away from w and to the largest diagonal element, which differs for each of
        // the three axes.
        D3DXQuaternionRotationAxis(&turn, &turnAxis, 3.0f);
        D3DXMatrixRotationQuaternion(&m, &turn);
        D3DXQuaternionRotationMatrix(&converted, &m);
        // A quaternion and its negation describe the same rotation, so the conversion may return
        // either. For unit quaternions a dot product of 1 or -1 means the same turn.
        const float dot = turn.x * converted.x + turn.y * converted.y + turn.z * converted.z + turn.w * converted.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
    }
}

TEST(D3DXVector, TransformCoordDividesOnlyByANonZeroW) {
    // The fourth column is all zeros, so w comes out as 0 and the doubled coordinates must be
    // returned undivided. Once _44 is 4, w is 4 and x becomes 2 / 4 = 0.5.
    D3DXMATRIX m{};
    m._11 = m._22 = m._33 = 2.0f;
    const D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 4.0f);
    EXPECT_EQ(out.z, 6.0f);
    m._44 = 4.0f;
    D3DXVec3TransformCoord(&out, &v, &m);
    EXPECT_EQ(out.x, 0.5f);

    D3DXVECTOR3 zero, normal;
    EXPECT_EQ(D3DXVec3Normalize(&normal, &zero)->x, 0.0f);
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 1, 1), p2(2, 2, 2), p3(3, 3, 3);
    // For evenly spaced points the curve is a straight line, so halfway between p1 and p2 gives
    // 1.5.
    D3DXVec3CatmullRom(&out, &p0, &p1, &p2, &p3, 0.5f);
    EXPECT_NEAR(out.x, 1.5f, 1e-6f);
    // At the end of the span, weight 1, the Hermite curve has reached its second point, p2, and
    // the tangents no longer count.
    D3DXVec3Hermite(&out, &p1, &zero, &p2, &zero, 1.0f);
    EXPECT_NEAR(out.y, 2.0f, 1e-6f);
}

TEST(D3DXVector, UnprojectUndoesTheProjection) {
    D3DXMATRIX projection, view, world;
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1.0f, 100.0f);
    D3DXMatrixIdentity(&view);
    D3DXMatrixTranslation(&world, 0, 0, 0);
    const D3DVIEWPORT8 viewport{0, 0, 640, 480, 0.0f, 1.0f};
    // Pixel (320, 240) is the middle of the 640 by 480 viewport, so x and y go back to 0. View and
    // world are identities, so the result is in camera space, where the near plane is at z = 1.
    const D3DXVECTOR3 centre(320, 240, 0);
    D3DXVECTOR3 out;
    D3DXVec3Unproject(&out, &centre, &viewport, &projection, &view, &world);
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 0.0f, 1e-5f);
    EXPECT_NEAR(out.z, 1.0f, 1e-5f) << "depth 0 is the near plane";
}

TEST(D3DXQuaternion, SlerpTowardsTheNegatedQuaternionStaysPut) {
    D3DXQUATERNION q{0.1f, 0.2f, 0.3f, 0.0f};
    D3DXQuaternionNormalize(&q, &q);
    // The negated quaternion is the same rotation with a dot product of -1. Interpolating without
    // flipping one sign would divide by a sine near 0. With the flip the result keeps the first
    // argument's sign, even at t = 1.
    const D3DXQUATERNION negated{-q.x, -q.y, -q.z, -q.w};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        D3DXQUATERNION out;
        D3DXQuaternionSlerp(&out, &q, &negated, t);
        EXPECT_NEAR(out.x, q.x, 1e-6f) << t;
        EXPECT_NEAR(out.y, q.y, 1e-6f) << t;
        EXPECT_NEAR(out.z, q.z, 1e-6f) << t;
        EXPECT_NEAR(out.w, q.w, 1e-6f) << t;
    }
    // b is a half turn about z and a is no turn. Halfway is a quarter turn, whose z is sin(45°),
    // the root of 0.5.
    const D3DXQUATERNION a{0, 0, 0, 1}, b{0, 0, 1, 0};
    D3DXQUATERNION half;
    D3DXQuaternionSlerp(&half, &a, &b, 0.5f);
    EXPECT_NEAR(half.z, std::sqrt(0.5f), 1e-6f);
    D3DXQUATERNION product;
    // Two half turns make a full turn, which as a quaternion is w = -1, not +1.
    D3DXQuaternionMultiply(&product, &b, &b);
    EXPECT_NEAR(product.w, -1.0f, 1e-6f);
}

TEST(D3DXPlane, FromPointsNormalisesAndIntersectsWholeLines) {
    const D3DXVECTOR3 p1(0, 0, 2), p2(1, 0, 2), p3(0, 1, 2);
    D3DXPLANE plane;
    // The edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1), and d is minus the
    // normal's dot product with a point: -2.
    D3DXPlaneFromPoints(&plane, &p1, &p2, &p3);
    EXPECT_FLOAT_EQ(plane.c, 1.0f);
    EXPECT_FLOAT_EQ(plane.d, -2.0f);
    // The line climbs from z = 0 to z = 1 and meets the plane z = 2 at twice the segment's length,
    // so the two points define an endless line.
    const D3DXVECTOR3 v1(5, 5, 0), v2(5, 5, 1);
    D3DXVECTOR3 out(9, 9, 9);
    ASSERT_EQ(D3DXPlaneIntersectLine(&out, &plane, &v1, &v2), &out);
    EXPECT_FLOAT_EQ(out.z, 2.0f) << "beyond the segment's end";
    // Both ends have z = 0, so the line runs parallel to the plane. The call returns null and
    // leaves out as it was, which the 9s show.
    const D3DXVECTOR3 flat(6, 5, 0);
    out = D3DXVECTOR3(9, 9, 9);
    EXPECT_EQ(D3DXPlaneIntersectLine(&out, &plane, &v1, &flat), nullptr);
    EXPECT_EQ(out.x, 9.0f);

    D3DXMATRIX mirror;
    // The normal has length 2, so the reflection must normalise the plane first: y = 3 goes to -3,
    // where the raw normal would give 3 * (1 - 8) = -21.
    const D3DXPLANE floor{0, 2, 0, 0};
    D3DXMatrixReflect(&mirror, &floor);
    const D3DXVECTOR3 up(1, 3, 0);
    D3DXVec3TransformCoord(&out, &up, &mirror);
    EXPECT_FLOAT_EQ(out.y, -3.0f);
    D3DXPLANE fromNormal;
    // The point (0, 0, 2) is perpendicular to the normal (1, 3, 0), so d is 0.
    D3DXPlaneFromPointNormal(&fromNormal, &p1, &up);
    EXPECT_FLOAT_EQ(fromNormal.d, 0.0f);
}

TEST(D3DXIntersectTri, HitsMissesAndParallelRays) {
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    float u = 0, v = 0, distance = 0;
    // The ray meets the triangle's plane at (0.25, 0.25, 0). u and v are the weights of the second
    // and third corner, here 0.25 each, and the first corner has the remaining 0.5.
    const D3DXVECTOR3 from(0.25f, 0.25f, 5), down(0, 0, -1);
    EXPECT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &from, &down, &u, &v, &distance));
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.25f);
    EXPECT_FLOAT_EQ(distance, 5.0f);
    // The direction points away from the triangle, yet the call succeeds with a negative distance.
    // A caller that wants hits ahead of the origin must check the sign.
    const D3DXVECTOR3 up(0, 0, 1);
    EXPECT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &from, &up, &u, &v, &distance)) << "behind the origin counts";
    EXPECT_FLOAT_EQ(distance, -5.0f);
    // The other winding takes the mirrored tests.
    EXPECT_TRUE(D3DXIntersectTri(&p0, &p2, &p1, &from, &down, &u, &v, &distance));

    // Here the plane is met at (2, 2), where u + v would be 4, past the limit of 1.
    const D3DXVECTOR3 outside(2, 2, 5);
    EXPECT_FALSE(D3DXIntersectTri(&p0, &p1, &p2, &outside, &down, &u, &v, &distance));
    const D3DXVECTOR3 along(1, 0, 0);
    EXPECT_FALSE(D3DXIntersectTri(&p0, &p1, &p2, &from, &along, &u, &v, &distance));
    // After the failed calls the three outputs hold this value and not those of the last hit, so
    // the return value must be checked before they are read.
    EXPECT_EQ(u, 865309568.0f);
    EXPECT_EQ(v, 865309568.0f);
    EXPECT_EQ(distance, 865309568.0f);
}

TEST(D3DXDebugging, TheMarkIsOneLineOnStandardOutput) {
    ::testing::internal::CaptureStdout();
    Windows::D3DXPrintNot();
    // The comparison is exact, so a missing newline or any further output fails it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "not.\n");
}
