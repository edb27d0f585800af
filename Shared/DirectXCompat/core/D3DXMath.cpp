/*
 * Builds 4x4 transforms and does vector, quaternion and plane arithmetic on plain float records,
 * with no state kept between calls. Points are row vectors, so a product applies its left factor
 * first and translation sits in the fourth row. The private helpers return results by value, and
 * the public functions layer on them: composite transforms chain the simple builders through
 * Product, and unprojection runs through the inverse and the 4D transform. Where an output could
 * be the same object as an input of its own type, the result or the input is held in a local
 * first. Degenerate input mostly yields a fallback value rather than an error.
 */
#include "Shared/DirectXCompat/core/D3DXMath.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace Windows {
namespace {

D3DXMATRIX Identity() {
    D3DXMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Returns a fresh matrix, so callers can assign the result over one of the factors, as r =
// Product(r, ms) does.
D3DXMATRIX Product(const D3DXMATRIX &a, const D3DXMATRIX &b) {
    D3DXMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

float Dot(const D3DVECTOR &a, const D3DVECTOR &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 Cross(const D3DVECTOR &a, const D3DVECTOR &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

D3DXVECTOR3 Minus(const D3DVECTOR &a, const D3DVECTOR &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Inherits the zero rule of D3DXVec3Normalize: a zero vector comes back as zero, not as NaN.
D3DXVECTOR3 Normalized(const D3DVECTOR &v) {
    D3DXVECTOR3 in(v.x, v.y, v.z), out;
    D3DXVec3Normalize(&out, &in);
    return out;
}

// The 3x3 determinant of the rows and columns of m other than row r and column c.
float Minor(const D3DXMATRIX &m, int r, int c) {
    float s[3][3];
    // si and sj advance only past kept rows and columns, which packs the nine survivors together.
    // With r = 1, source rows 0, 2 and 3 land in rows 0, 1 and 2 of s.
    for (int i = 0, si = 0; i < 4; ++i) {
        if (i == r)
            continue;
        for (int j = 0, sj = 0; j < 4; ++j) {
            if (j == c)
                continue;
            s[si][sj++] = m.m[i][j];
        }
        ++si;
    }
    return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

// The null return for a singular matrix can be ignored because D3DXMatrixInverse has by then
// written the identity, which is what callers get.
D3DXMATRIX InverseOr(const D3DXMATRIX &m) {
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &m);
    return inverse;
}

} // namespace

D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *out, const D3DXMATRIX *m1, const D3DXMATRIX *m2) {
    const D3DXMATRIX a = *m1, b = *m2;
    *out = Product(a, b);
    return out;
}

// Transposes the finished product, so the result is (m1 x m2) transposed. The product is a local,
// so out may be either input.
D3DXMATRIX *D3DXMatrixMultiplyTranspose(D3DXMATRIX *out, const D3DXMATRIX *m1, const D3DXMATRIX *m2) {
    const D3DXMATRIX product = Product(*m1, *m2);
    return D3DXMatrixTranspose(out, &product);
}

D3DXMATRIX *D3DXMatrixTranspose(D3DXMATRIX *out, const D3DXMATRIX *m) {
    // The copy allows transposing in place; without it, entries above the diagonal would be
    // overwritten before they were read.
    const D3DXMATRIX in = *m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = in.m[j][i];
    return out;
}

// Inverts by cofactors: each entry is a signed 3x3 minor, and the transposed table is divided by
// the determinant. For the diagonal 2, 4, 5, 1 the determinant is 40 and the first cofactor 20,
// giving 20 / 40 = 0.5.
D3DXMATRIX *D3DXMatrixInverse(D3DXMATRIX *out, float *determinant, const D3DXMATRIX *m) {
    const D3DXMATRIX in = *m;
    D3DXMATRIX cofactors{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            cofactors.m[i][j] = ((i + j) & 1 ? -1.0f : 1.0f) * Minor(in, i, j);
    // Expansion along the first row reuses cofactors already computed.
    const float det = in._11 * cofactors._11 + in._12 * cofactors._12 + in._13 * cofactors._13 +
                      in._14 * cofactors._14;
    // The determinant is optional, and it is stored before the singular test so that the caller
    // sees the 0 as well.
    if (determinant)
        *determinant = det;
    // Only an exact 0 counts as singular; a tiny determinant still goes through the division and
    // can give very large entries.
    if (det == 0.0f) {
        *out = Identity();
        return nullptr;
    }
    // The adjugate is the transposed cofactor matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = cofactors.m[j][i] / det;
    return out;
}

D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *out) {
    *out = Identity();
    return out;
}

D3DXMATRIX *D3DXMatrixScaling(D3DXMATRIX *out, float sx, float sy, float sz) {
    *out = Identity();
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

// With w = 1 the fourth row is added once to the point; with w = 0 it has no effect.
D3DXMATRIX *D3DXMatrixTranslation(D3DXMATRIX *out, float x, float y, float z) {
    *out = Identity();
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

// The angle is in radians, and a positive one turns +Y towards +Z: at a quarter turn (0, 1, 0)
// picks up row two, which is (0, 0, 1).
D3DXMATRIX *D3DXMatrixRotationX(D3DXMATRIX *out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = Identity();
    out->_22 = c;
    out->_23 = s;
    out->_32 = -s;
    out->_33 = c;
    return out;
}

// A positive angle turns +Z towards +X, which is why the minus sign is in the first row here and
// in the lower row for X and Z.
D3DXMATRIX *D3DXMatrixRotationY(D3DXMATRIX *out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = Identity();
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

// A positive angle turns +X towards +Y.
D3DXMATRIX *D3DXMatrixRotationZ(D3DXMATRIX *out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    *out = Identity();
    out->_11 = c;
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
    return out;
}

// Rotation about any axis through the origin, with the same sense as the single-axis builders:
// axis (0, 0, 1) gives _12 = s and _21 = -s, as in D3DXMatrixRotationZ. The axis need not be unit
// length but must not be zero, since a zero axis leaves just cos(angle) on the 3x3 diagonal.
D3DXMATRIX *D3DXMatrixRotationAxis(D3DXMATRIX *out, const D3DXVECTOR3 *axis, float angle) {
    const D3DXVECTOR3 n = Normalized(*axis);
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float t = 1.0f - c;
    *out = Identity();
    out->_11 = t * n.x * n.x + c;
    out->_12 = t * n.x * n.y + s * n.z;
    out->_13 = t * n.x * n.z - s * n.y;
    out->_21 = t * n.x * n.y - s * n.z;
    out->_22 = t * n.y * n.y + c;
    out->_23 = t * n.y * n.z + s * n.x;
    out->_31 = t * n.x * n.z + s * n.y;
    out->_32 = t * n.y * n.z - s * n.x;
    out->_33 = t * n.z * n.z + c;
    return out;
}

// Expects a unit quaternion, as nothing is normalised here. For a quarter turn about Z, z and w
// are both about 0.7071, so _11 = 1 - 2 x 0.5 = 0 and _12 = 2 x 0.5 = 1, matching
// D3DXMatrixRotationZ.
D3DXMATRIX *D3DXMatrixRotationQuaternion(D3DXMATRIX *out, const D3DXQUATERNION *q) {
    *out = Identity();
    // A zero vector part means no turn, whatever w holds.
    if (q->x == 0.0f && q->y == 0.0f && q->z == 0.0f)
        return out;
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    out->_11 = 1.0f - 2.0f * (y * y + z * z);
    out->_12 = 2.0f * (x * y + z * w);
    out->_13 = 2.0f * (x * z - y * w);
    out->_21 = 2.0f * (x * y - z * w);
    out->_22 = 1.0f - 2.0f * (x * x + z * z);
    out->_23 = 2.0f * (y * z + x * w);
    out->_31 = 2.0f * (x * z + y * w);
    out->_32 = 2.0f * (y * z - x * w);
    out->_33 = 1.0f - 2.0f * (x * x + y * y);
    return out;
}

// Roll about Z is applied first, then pitch about X, then yaw about Y. The parameters are listed
// in the reverse of that order, and swapping the factors changes the result.
D3DXMATRIX *D3DXMatrixRotationYawPitchRoll(D3DXMATRIX *out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = Product(Product(z, x), y);
    return out;
}

// Scales about one centre along rotated axes, then rotates about another centre, then translates.
// Each centre is moved to the origin before its step and back afterwards. Scaling by 2 about (1,
// 0, 0) takes x = 3 to 2, then 4, then 5.
D3DXMATRIX *D3DXMatrixTransformation(D3DXMATRIX *out, const D3DXVECTOR3 *scalingCenter,
                                     const D3DXQUATERNION *scalingRotation, const D3DXVECTOR3 *scaling,
                                     const D3DXVECTOR3 *rotationCenter, const D3DXQUATERNION *rotation,
                                     const D3DXVECTOR3 *translation) {
    const D3DXVECTOR3 zero, one(1.0f, 1.0f, 1.0f);
    const D3DXQUATERNION none{0.0f, 0.0f, 0.0f, 1.0f};
    const D3DXVECTOR3 &sc = scalingCenter ? *scalingCenter : zero;
    const D3DXVECTOR3 &rc = rotationCenter ? *rotationCenter : zero;
    const D3DXVECTOR3 &s = scaling ? *scaling : one;
    const D3DXVECTOR3 &t = translation ? *translation : zero;
    D3DXMATRIX msc, msr, ms, mrc, mr, mt;
    D3DXMatrixTranslation(&msc, sc.x, sc.y, sc.z);
    D3DXMatrixRotationQuaternion(&msr, scalingRotation ? scalingRotation : &none);
    D3DXMatrixScaling(&ms, s.x, s.y, s.z);
    D3DXMatrixTranslation(&mrc, rc.x, rc.y, rc.z);
    D3DXMatrixRotationQuaternion(&mr, rotation ? rotation : &none);
    D3DXMatrixTranslation(&mt, t.x, t.y, t.z);
    // Undoing the scaling rotation first lines its axes up with X, Y and Z, where the diagonal
    // scale works; multiplying by msr later turns them back.
    D3DXMATRIX r = Product(InverseOr(msc), InverseOr(msr));
    r = Product(r, ms);
    r = Product(r, msr);
    r = Product(r, msc);
    r = Product(r, InverseOr(mrc));
    r = Product(r, mr);
    r = Product(r, mrc);
    *out = Product(r, mt);
    return out;
}

namespace {

// Builds a view matrix from an eye point and the direction that becomes view +Z. The camera axes
// fill the columns, so multiplying a point takes its dot product with each axis. The direction
// must not be zero or parallel to up, because the cross product would then vanish and leave zero
// columns.
D3DXMATRIX *LookAt(D3DXMATRIX *out, const D3DXVECTOR3 &eye, const D3DXVECTOR3 &zAxis, const D3DXVECTOR3 &up) {
    const D3DXVECTOR3 z = Normalized(zAxis);
    const D3DXVECTOR3 x = Normalized(Cross(up, z));
    // Needs no normalising: z and x are already unit length and perpendicular.
    const D3DXVECTOR3 y = Cross(z, x);
    *out = Identity();
    out->_11 = x.x;
    out->_21 = x.y;
    out->_31 = x.z;
    out->_12 = y.x;
    out->_22 = y.y;
    out->_32 = y.z;
    out->_13 = z.x;
    out->_23 = z.y;
    out->_33 = z.z;
    // The negative dot products bring the eye itself to the origin. For an eye at (0, 0, -5)
    // looking along +Z, _43 is 5, so the world origin lies 5 in front.
    out->_41 = -Dot(x, eye);
    out->_42 = -Dot(y, eye);
    out->_43 = -Dot(z, eye);
    return out;
}

} // namespace

// View +Z points from the eye to the target, so what is ahead has positive depth.
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *out, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up) {
    return LookAt(out, *eye, Minus(*at, *eye), *up);
}

// View +Z points from the target back to the eye, so what is ahead has negative depth.
D3DXMATRIX *D3DXMatrixLookAtRH(D3DXMATRIX *out, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up) {
    return LookAt(out, *eye, Minus(*eye, *at), *up);
}

// Maps depth zn to 0 and zf to 1 after the divide by w, which _34 sets to the view depth. With zn
// = 1 and zf = 101, _33 is 1.01 and _43 is -1.01: depth 1 gives 0, and depth 101 gives 101 / 101 =
// 1. The bounds are measured on the near plane, and each pair must differ.
D3DXMATRIX *D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX *out, float l, float r, float b, float t, float zn,
                                             float zf) {
    *out = D3DXMATRIX{};
    out->_11 = 2.0f * zn / (r - l);
    out->_22 = 2.0f * zn / (t - b);
    out->_31 = (l + r) / (l - r);
    out->_32 = (t + b) / (b - t);
    out->_33 = zf / (zf - zn);
    out->_34 = 1.0f;
    out->_43 = zn * zf / (zn - zf);
    return out;
}

// The view looks down -Z, so _34 = -1 makes w positive ahead of the eye, and the signs of _31, _32
// and _33 are opposite to the left-handed form. Depth still runs from 0 at -zn to 1 at -zf.
D3DXMATRIX *D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX *out, float l, float r, float b, float t, float zn,
                                             float zf) {
    *out = D3DXMATRIX{};
    out->_11 = 2.0f * zn / (r - l);
    out->_22 = 2.0f * zn / (t - b);
    out->_31 = (l + r) / (r - l);
    out->_32 = (t + b) / (t - b);
    out->_33 = zf / (zn - zf);
    out->_34 = -1.0f;
    out->_43 = zn * zf / (zn - zf);
    return out;
}

D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *out, float fovy, float aspect, float zn, float zf) {
    // h is half the height of the near plane, since fovy is the full vertical angle in radians. At
    // a right angle tan is 1 and h equals zn, so _22 becomes 1 and _11 becomes 1 / aspect.
    const float h = zn * static_cast<float>(std::tan(static_cast<double>(fovy) / 2.0));
    return D3DXMatrixPerspectiveOffCenterLH(out, -h * aspect, h * aspect, -h, h, zn, zf);
}

D3DXMATRIX *D3DXMatrixPerspectiveFovRH(D3DXMATRIX *out, float fovy, float aspect, float zn, float zf) {
    const float h = zn * static_cast<float>(std::tan(static_cast<double>(fovy) / 2.0));
    return D3DXMatrixPerspectiveOffCenterRH(out, -h * aspect, h * aspect, -h, h, zn, zf);
}

// A box w by h centred on the view axis; w stays 1, so size does not change with depth. Depth zn
// maps to 0 and zf to 1.
D3DXMATRIX *D3DXMatrixOrthoLH(D3DXMATRIX *out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX{};
    out->_11 = 2.0f / w;
    out->_22 = 2.0f / h;
    out->_33 = 1.0f / (zf - zn);
    out->_43 = zn / (zn - zf);
    out->_44 = 1.0f;
    return out;
}

// Differs from the left-handed form only in the sign of _33, as visible depths are negative: -zn
// maps to 0 and -zf to 1.
D3DXMATRIX *D3DXMatrixOrthoRH(D3DXMATRIX *out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX{};
    out->_11 = 2.0f / w;
    out->_22 = 2.0f / h;
    out->_33 = 1.0f / (zn - zf);
    out->_43 = zn / (zn - zf);
    out->_44 = 1.0f;
    return out;
}

// The fourth row shifts the box's centre to the origin. With l = 0 and r = 800, _41 is -1 and _11
// is 2 / 800, so x = 0 gives -1 and x = 800 gives 1.
D3DXMATRIX *D3DXMatrixOrthoOffCenterLH(D3DXMATRIX *out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX{};
    out->_11 = 2.0f / (r - l);
    out->_22 = 2.0f / (t - b);
    out->_33 = 1.0f / (zf - zn);
    out->_41 = (l + r) / (l - r);
    out->_42 = (t + b) / (b - t);
    out->_43 = zn / (zn - zf);
    out->_44 = 1.0f;
    return out;
}

// Moves a point by twice its signed distance along the normal, to the other side of the plane. For
// the plane y = 1, stored as (0, 1, 0, -1), _22 is -1 and _42 is 2, so y = 3 becomes -1.
D3DXMATRIX *D3DXMatrixReflect(D3DXMATRIX *out, const D3DXPLANE *plane) {
    D3DXPLANE p;
    // The distance formula holds only for a unit normal, so the plane is scaled first, into a
    // local that leaves the caller's plane unchanged.
    D3DXPlaneNormalize(&p, plane);
    *out = Identity();
    const float n[3] = {p.a, p.b, p.c};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] -= 2.0f * n[i] * n[j];
        out->m[3][i] = -2.0f * p.d * n[i];
    }
    return out;
}

// A zero vector is passed through unchanged, which avoids dividing by 0; callers cannot assume the
// result has length 1.
D3DXVECTOR3 *D3DXVec3Normalize(D3DXVECTOR3 *out, const D3DXVECTOR3 *v) {
    const D3DXVECTOR3 in = *v;
    const float length = std::sqrt(Dot(in, in));
    if (length == 0.0f) {
        *out = in;
        return out;
    }
    *out = D3DXVECTOR3(in.x / length, in.y / length, in.z / length);
    return out;
}

// Treats v as a point: w = 1 lets the translation row take part. The resulting w is kept, not
// divided out.
D3DXVECTOR4 *D3DXVec3Transform(D3DXVECTOR4 *out, const D3DXVECTOR3 *v, const D3DXMATRIX *m) {
    const D3DXVECTOR4 in{v->x, v->y, v->z, 1.0f};
    return D3DXVec4Transform(out, &in, m);
}

D3DXVECTOR3 *D3DXVec3TransformCoord(D3DXVECTOR3 *out, const D3DXVECTOR3 *v, const D3DXMATRIX *m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // Dividing by w brings a projected point back to 3D. When w is 0 there is no finite point, and
    // the undivided coordinates are returned.
    if (r.w != 0.0f)
        *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    else
        *out = D3DXVECTOR3(r.x, r.y, r.z);
    return out;
}

// For directions: translation and the fourth column are left out. The matrix is used as given, not
// inverse-transposed, and the result is not brought back to unit length.
D3DXVECTOR3 *D3DXVec3TransformNormal(D3DXVECTOR3 *out, const D3DXVECTOR3 *v, const D3DXMATRIX *m) {
    const D3DXVECTOR3 in = *v;
    *out = D3DXVECTOR3(in.x * m->_11 + in.y * m->_21 + in.z * m->_31, in.x * m->_12 + in.y * m->_22 + in.z * m->_32,
                       in.x * m->_13 + in.y * m->_23 + in.z * m->_33);
    return out;
}

D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *out, const D3DXVECTOR4 *v, const D3DXMATRIX *m) {
    const D3DXVECTOR4 in = *v;
    D3DXVECTOR4 r;
    r.x = in.x * m->_11 + in.y * m->_21 + in.z * m->_31 + in.w * m->_41;
    r.y = in.x * m->_12 + in.y * m->_22 + in.z * m->_32 + in.w * m->_42;
    r.z = in.x * m->_13 + in.y * m->_23 + in.z * m->_33 + in.w * m->_43;
    r.w = in.x * m->_14 + in.y * m->_24 + in.z * m->_34 + in.w * m->_44;
    *out = r;
    return out;
}

// Cubic from v1 to v2 with tangents t1 and t2. At s = 0 the weights are 1, 0, 0, 0 and at s = 1
// they are 0, 0, 1, 0, so both ends are met exactly; at s = 0.5 they are 0.5, 0.125, 0.5, -0.125.
D3DXVECTOR3 *D3DXVec3Hermite(D3DXVECTOR3 *out, const D3DXVECTOR3 *v1, const D3DXVECTOR3 *t1,
                             const D3DXVECTOR3 *v2, const D3DXVECTOR3 *t2, float s) {
    const float s2 = s * s, s3 = s2 * s;
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f, h2 = s3 - 2.0f * s2 + s, h3 = 3.0f * s2 - 2.0f * s3,
                h4 = s3 - s2;
    *out = D3DXVECTOR3(h1 * v1->x + h2 * t1->x + h3 * v2->x + h4 * t2->x,
                       h1 * v1->y + h2 * t1->y + h3 * v2->y + h4 * t2->y,
                       h1 * v1->z + h2 * t1->z + h3 * v2->z + h4 * t2->z);
    return out;
}

// Runs from b at s = 0 to c at s = 1; a and d only shape the slopes, which are (c - a) / 2 and (d
// - b) / 2 at the ends. For 0, 0, 1, 1 at s = 0.5 the terms are 0.25 + 0.375 - 0.125 = 0.5.
float D3DXCatmullRom(float s, float a, float b, float c, float d) {
    return b + s * (0.5f * c - 0.5f * a) + s * s * (a - 2.5f * b + 2.0f * c - 0.5f * d) +
           s * s * s * (-0.5f * a + 1.5f * b - 1.5f * c + 0.5f * d);
}

void D3DXPrintNot() {
    std::puts("not.");
}

D3DXVECTOR3 *D3DXVec3CatmullRom(D3DXVECTOR3 *out, const D3DXVECTOR3 *v0, const D3DXVECTOR3 *v1,
                                const D3DXVECTOR3 *v2, const D3DXVECTOR3 *v3, float s) {
    *out = D3DXVECTOR3(D3DXCatmullRom(s, v0->x, v1->x, v2->x, v3->x), D3DXCatmullRom(s, v0->y, v1->y, v2->y, v3->y),
                       D3DXCatmullRom(s, v0->z, v1->z, v2->z, v3->z));
    return out;
}

// Turns a screen position with depth back into model space, undoing viewport, projection, view and
// world in one inverse. The viewport needs nonzero width and height and a MaxZ different from
// MinZ, as all three are divisors.
D3DXVECTOR3 *D3DXVec3Unproject(D3DXVECTOR3 *out, const D3DXVECTOR3 *v, const D3DVIEWPORT8 *viewport,
                               const D3DXMATRIX *projection, const D3DXMATRIX *view, const D3DXMATRIX *world) {
    // Screen y grows downwards and clip y upwards, hence the flipped second line. In an 800 by 600
    // viewport at the origin, (0, 0) becomes (-1, 1) and (400, 300) becomes (0, 0).
    const D3DXVECTOR4 ndc{2.0f * (v->x - static_cast<float>(viewport->X)) / static_cast<float>(viewport->Width) - 1.0f,
                          1.0f - 2.0f * (v->y - static_cast<float>(viewport->Y)) / static_cast<float>(viewport->Height),
                          (v->z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ), 1.0f};
    // If the combined matrix is singular the inverse is the identity, and the clip-space position
    // itself is returned.
    const D3DXMATRIX inverse = InverseOr(Product(Product(*world, *view), *projection));
    D3DXVECTOR4 r;
    D3DXVec4Transform(&r, &ndc, &inverse);
    if (r.w != 0.0f)
        *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    else
        *out = D3DXVECTOR3(r.x, r.y, r.z);
    return out;
}

D3DXQUATERNION *D3DXQuaternionNormalize(D3DXQUATERNION *out, const D3DXQUATERNION *q) {
    const D3DXQUATERNION in = *q;
    const float length = std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z + in.w * in.w);
    if (length > 0.0f)
        *out = {in.x / length, in.y / length, in.z / length, in.w / length};
    else
        *out = in;
    return out;
}

// A unit quaternion holds the half angle, so a quarter turn about Z gives z and w of about 0.7071.
// A zero axis leaves only w, the cosine.
D3DXQUATERNION *D3DXQuaternionRotationAxis(D3DXQUATERNION *out, const D3DXVECTOR3 *axis, float angle) {
    const D3DXVECTOR3 n = Normalized(*axis);
    const float s = std::sin(angle / 2.0f);
    *out = {n.x * s, n.y * s, n.z * s, std::cos(angle / 2.0f)};
    return out;
}

// Expects a pure rotation in the 3x3 part; scale would distort the square roots. Each branch first
// solves for a component that is well away from 0, because the others are found by dividing by it.
D3DXQUATERNION *D3DXQuaternionRotationMatrix(D3DXQUATERNION *out, const D3DXMATRIX *m) {
    const float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        q.w = std::sqrt(trace + 1.0f) / 2.0f;
        // Differences of mirrored entries equal four times a product with w: _23 - _32 is 4xw, so
        // multiplying by 0.25 / w leaves x. A positive trace guarantees w above 0.5.
        const float s = 0.25f / q.w;
        q.x = (m->_23 - m->_32) * s;
        q.y = (m->_31 - m->_13) * s;
        q.z = (m->_12 - m->_21) * s;
    } else if (m->_11 > m->_22 && m->_11 > m->_33) {
        // Here w may be 0, so the largest diagonal entry picks the divisor. A half turn about X
        // has the diagonal 1, -1, -1, giving x = sqrt(4) / 2 = 1 and w = 0. Mirrored sums such as
        // _12 + _21 are 4xy and give the other axes.
        q.x = std::sqrt(1.0f + m->_11 - m->_22 - m->_33) / 2.0f;
        const float s = 0.25f / q.x;
        q.w = (m->_23 - m->_32) * s;
        q.y = (m->_12 + m->_21) * s;
        q.z = (m->_13 + m->_31) * s;
    } else if (m->_22 > m->_33) {
        q.y = std::sqrt(1.0f + m->_22 - m->_11 - m->_33) / 2.0f;
        const float s = 0.25f / q.y;
        q.w = (m->_31 - m->_13) * s;
        q.x = (m->_12 + m->_21) * s;
        q.z = (m->_23 + m->_32) * s;
    } else {
        q.z = std::sqrt(1.0f + m->_33 - m->_11 - m->_22) / 2.0f;
        const float s = 0.25f / q.z;
        q.w = (m->_12 - m->_21) * s;
        q.x = (m->_13 + m->_31) * s;
        q.y = (m->_23 + m->_32) * s;
    }
    *out = q;
    return out;
}

// Interpolates along the arc between two unit quaternions, with t = 0 giving q1 and t = 1 giving
// q2 or its negative. The result is not renormalised.
D3DXQUATERNION *D3DXQuaternionSlerp(D3DXQUATERNION *out, const D3DXQUATERNION *q1, const D3DXQUATERNION *q2,
                                    float t) {
    const D3DXQUATERNION a = *q1, b = *q2;
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot product means the shorter arc leads to
    // -q2; the sign is applied to its weight at the end.
    if (d < 0.0f) {
        d = -d;
        sign = -1.0f;
    }
    float w1 = 1.0f - t, w2 = t;
    // Nearly equal inputs keep the linear weights, since sinTheta would approach 0. This also
    // keeps a dot product rounded slightly above 1 away from acos, which would return NaN.
    if (1.0f - d > 0.001f) {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        w1 = std::sin((1.0f - t) * theta) / sinTheta;
        w2 = std::sin(t * theta) / sinTheta;
    }
    w2 *= sign;
    *out = {w1 * a.x + w2 * b.x, w1 * a.y + w2 * b.y, w1 * a.z + w2 * b.z, w1 * a.w + w2 * b.w};
    return out;
}

// Under D3DXMatrixRotationQuaternion and row vectors, the product turns by q2 first and then by
// q1, the reverse of the matrix order. Normalising at the end stops rounding from building up over
// repeated products.
D3DXQUATERNION *D3DXQuaternionMultiply(D3DXQUATERNION *out, const D3DXQUATERNION *q1, const D3DXQUATERNION *q2) {
    const D3DXQUATERNION a = *q1, b = *q2;
    const D3DXQUATERNION product{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    return D3DXQuaternionNormalize(out, &product);
}

// Divides d along with the normal, so the plane stays where it is: (0, 0, 2, -6) becomes (0, 0, 1,
// -3). A zero normal is returned unchanged.
D3DXPLANE *D3DXPlaneNormalize(D3DXPLANE *out, const D3DXPLANE *p) {
    const D3DXPLANE in = *p;
    const float length = std::sqrt(in.a * in.a + in.b * in.b + in.c * in.c);
    if (length == 0.0f)
        *out = in;
    else
        *out = {in.a / length, in.b / length, in.c / length, in.d / length};
    return out;
}

// d is chosen so that the point gives 0 in ax + by + cz + d. The normal keeps its length.
D3DXPLANE *D3DXPlaneFromPointNormal(D3DXPLANE *out, const D3DXVECTOR3 *point, const D3DXVECTOR3 *normal) {
    *out = {normal->x, normal->y, normal->z, -Dot(*normal, *point)};
    return out;
}

// The order of the points sets the side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives
// +Z. Points exactly in line give a zero normal, which normalising leaves as it is.
D3DXPLANE *D3DXPlaneFromPoints(D3DXPLANE *out, const D3DXVECTOR3 *p1, const D3DXVECTOR3 *p2,
                               const D3DXVECTOR3 *p3) {
    const D3DXVECTOR3 normal = Cross(Minus(*p2, *p1), Minus(*p3, *p1));
    const D3DXPLANE plane{normal.x, normal.y, normal.z, -Dot(normal, *p2)};
    return D3DXPlaneNormalize(out, &plane);
}

D3DXVECTOR3 *D3DXPlaneIntersectLine(D3DXVECTOR3 *out, const D3DXPLANE *plane, const D3DXVECTOR3 *v1,
                                    const D3DXVECTOR3 *v2) {
    const D3DXPLANE &p = *plane;
    D3DXVECTOR3 onPlane;
    // Finds some point on the plane by going along one axis whose coefficient is nonzero. With a
    // zero normal it stays at the origin, and the parallel test below then returns null.
    if (p.c != 0.0f)
        onPlane = D3DXVECTOR3(0.0f, 0.0f, -p.d / p.c);
    else if (p.b != 0.0f)
        onPlane = D3DXVECTOR3(0.0f, -p.d / p.b, 0.0f);
    else if (p.a != 0.0f)
        onPlane = D3DXVECTOR3(-p.d / p.a, 0.0f, 0.0f);
    const D3DXVECTOR3 n(p.a, p.b, p.c);
    const D3DXVECTOR3 direction = Minus(*v2, *v1);
    const float t = Dot(n, direction);
    if (std::fabs(t) < 1e-8f)
        return nullptr;
    // s is the fraction of the way from v1 to v2 and may lie outside 0 to 1. For the plane z = 3
    // and a line from z = 1 to z = 5, t is 4 and s is 2 / 4 = 0.5, giving z = 3.
    const float s = -Dot(n, Minus(*v1, onPlane)) / t;
    *out = D3DXVECTOR3(v1->x + s * direction.x, v1->y + s * direction.y, v1->z + s * direction.z);
    return out;
}

// Solves for the hit as p0 + u(p1 - p0) + v(p2 - p0), accepting triangles facing either way. The
// ray direction need not be unit length; the distance is counted in multiples of it.
bool D3DXIntersectTri(const D3DXVECTOR3 *p0, const D3DXVECTOR3 *p1, const D3DXVECTOR3 *p2,
                      const D3DXVECTOR3 *rayPosition, const D3DXVECTOR3 *rayDirection, float *u, float *v,
                      float *distance) {
    struct V {
        double x, y, z;
    };
    const auto widen = [](const D3DXVECTOR3 *p) { return V{p->x, p->y, p->z}; };
    const auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
    const auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const auto cross = [](V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
    const V a = widen(p0), dir = widen(rayDirection);
    const V e1 = sub(widen(p1), a), e2 = sub(widen(p2), a);
    const V pv = cross(dir, e2);
    const double det = dot(e1, pv);
    const double epsilon = static_cast<double>(1e-6f);
    bool hit = false;
    double hu = 0.0, hv = 0.0;
    V qv{};
    // A determinant near 0 means the ray runs along the triangle's plane or the triangle has
    // almost no area, and both count as a miss.
    if (det > epsilon || det < -epsilon) {
        const V tv = sub(widen(rayPosition), a);
        hu = dot(tv, pv);
        qv = cross(tv, e1);
        hv = dot(dir, qv);
        // hu and hv are still multiplied by det, so bounds are checked against det and no division
        // is needed for a miss. A negative det flips every comparison: with det = -1, hu = -0.25
        // and hv = -0.25 are inside, and become u = v = 0.25 after the division.
        if (det > epsilon)
            hit = hu >= 0.0 && hu <= det && !(hv < 0.0 || hu + hv > det);
        else
            hit = hu <= 0.0 && hu >= det && !(hv > 0.0 || hu + hv < det);
    }
    if (!hit) {
        const float none = static_cast<float>(865309600.0);
        // Each output pointer may be null, on a miss and on a hit alike.
        for (float *output : {u, v, distance})
            if (output)
                *output = none;
        return false;
    }
    if (distance)
        *distance = static_cast<float>(dot(e2, qv) / det);
    if (u)
        *u = static_cast<float>(hu / det);
    if (v)
        *v = static_cast<float>(hv / det);
    return true;
}

} // namespace Windows
