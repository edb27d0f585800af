#pragma once
// The D3DX matrix, vector, quaternion and plane functions the engine was written against. Each
// writes its result through the first pointer and returns it, unless stated.
#include "Shared/DirectXCompat/core/D3DValueTypes.h"

namespace Windows {

// M1 x M2; either input may be the output.
D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *out, const D3DXMATRIX *m1, const D3DXMATRIX *m2);
D3DXMATRIX *D3DXMatrixMultiplyTranspose(D3DXMATRIX *out, const D3DXMATRIX *m1, const D3DXMATRIX *m2);
D3DXMATRIX *D3DXMatrixTranspose(D3DXMATRIX *out, const D3DXMATRIX *m);
// Null (and the identity in out) when the determinant is 0.
D3DXMATRIX *D3DXMatrixInverse(D3DXMATRIX *out, float *determinant, const D3DXMATRIX *m);
D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *out);
D3DXMATRIX *D3DXMatrixScaling(D3DXMATRIX *out, float sx, float sy, float sz);
D3DXMATRIX *D3DXMatrixTranslation(D3DXMATRIX *out, float x, float y, float z);
D3DXMATRIX *D3DXMatrixRotationX(D3DXMATRIX *out, float angle);
D3DXMATRIX *D3DXMatrixRotationY(D3DXMATRIX *out, float angle);
D3DXMATRIX *D3DXMatrixRotationZ(D3DXMATRIX *out, float angle);
D3DXMATRIX *D3DXMatrixRotationAxis(D3DXMATRIX *out, const D3DXVECTOR3 *axis, float angle);
D3DXMATRIX *D3DXMatrixRotationQuaternion(D3DXMATRIX *out, const D3DXQUATERNION *q);
D3DXMATRIX *D3DXMatrixRotationYawPitchRoll(D3DXMATRIX *out, float yaw, float pitch, float roll);
// Any input may be null (neutral).
D3DXMATRIX *D3DXMatrixTransformation(D3DXMATRIX *out, const D3DXVECTOR3 *scalingCenter,
                                     const D3DXQUATERNION *scalingRotation, const D3DXVECTOR3 *scaling,
                                     const D3DXVECTOR3 *rotationCenter, const D3DXQUATERNION *rotation,
                                     const D3DXVECTOR3 *translation);
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *out, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up);
D3DXMATRIX *D3DXMatrixLookAtRH(D3DXMATRIX *out, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up);
D3DXMATRIX *D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX *out, float l, float r, float b, float t, float zn,
                                             float zf);
D3DXMATRIX *D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX *out, float l, float r, float b, float t, float zn,
                                             float zf);
D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *out, float fovy, float aspect, float zn, float zf);
D3DXMATRIX *D3DXMatrixPerspectiveFovRH(D3DXMATRIX *out, float fovy, float aspect, float zn, float zf);
D3DXMATRIX *D3DXMatrixOrthoLH(D3DXMATRIX *out, float w, float h, float zn, float zf);
D3DXMATRIX *D3DXMatrixOrthoRH(D3DXMATRIX *out, float w, float h, float zn, float zf);
D3DXMATRIX *D3DXMatrixOrthoOffCenterLH(D3DXMATRIX *out, float l, float r, float b, float t, float zn, float zf);
D3DXMATRIX *D3DXMatrixReflect(D3DXMATRIX *out, const D3DXPLANE *plane);

D3DXVECTOR3 *D3DXVec3Normalize(D3DXVECTOR3 *out, const D3DXVECTOR3 *v);
D3DXVECTOR4 *D3DXVec3Transform(D3DXVECTOR4 *out, const D3DXVECTOR3 *v, const D3DXMATRIX *m);
D3DXVECTOR3 *D3DXVec3TransformCoord(D3DXVECTOR3 *out, const D3DXVECTOR3 *v, const D3DXMATRIX *m);
D3DXVECTOR3 *D3DXVec3TransformNormal(D3DXVECTOR3 *out, const D3DXVECTOR3 *v, const D3DXMATRIX *m);
D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *out, const D3DXVECTOR4 *v, const D3DXMATRIX *m);
D3DXVECTOR3 *D3DXVec3Hermite(D3DXVECTOR3 *out, const D3DXVECTOR3 *v1, const D3DXVECTOR3 *t1,
                             const D3DXVECTOR3 *v2, const D3DXVECTOR3 *t2, float s);
D3DXVECTOR3 *D3DXVec3CatmullRom(D3DXVECTOR3 *out, const D3DXVECTOR3 *v0, const D3DXVECTOR3 *v1,
                                const D3DXVECTOR3 *v2, const D3DXVECTOR3 *v3, float s);
D3DXVECTOR3 *D3DXVec3Unproject(D3DXVECTOR3 *out, const D3DXVECTOR3 *v, const D3DVIEWPORT8 *viewport,
                               const D3DXMATRIX *projection, const D3DXMATRIX *view, const D3DXMATRIX *world);

D3DXQUATERNION *D3DXQuaternionNormalize(D3DXQUATERNION *out, const D3DXQUATERNION *q);
D3DXQUATERNION *D3DXQuaternionRotationAxis(D3DXQUATERNION *out, const D3DXVECTOR3 *axis, float angle);
D3DXQUATERNION *D3DXQuaternionRotationMatrix(D3DXQUATERNION *out, const D3DXMATRIX *m);
D3DXQUATERNION *D3DXQuaternionSlerp(D3DXQUATERNION *out, const D3DXQUATERNION *q1, const D3DXQUATERNION *q2,
                                    float t);
// The Hamilton product q1 q2, made unit length.
D3DXQUATERNION *D3DXQuaternionMultiply(D3DXQUATERNION *out, const D3DXQUATERNION *q1, const D3DXQUATERNION *q2);

D3DXPLANE *D3DXPlaneNormalize(D3DXPLANE *out, const D3DXPLANE *p);
D3DXPLANE *D3DXPlaneFromPointNormal(D3DXPLANE *out, const D3DXVECTOR3 *point, const D3DXVECTOR3 *normal);
D3DXPLANE *D3DXPlaneFromPoints(D3DXPLANE *out, const D3DXVECTOR3 *p1, const D3DXVECTOR3 *p2,
                               const D3DXVECTOR3 *p3);
// The point where the whole line through V1 and V2 meets the plane; null (out untouched) when parallel.
D3DXVECTOR3 *D3DXPlaneIntersectLine(D3DXVECTOR3 *out, const D3DXPLANE *plane, const D3DXVECTOR3 *v1,
                                    const D3DXVECTOR3 *v2);

// Ray against triangle in double precision; a hit behind the origin counts. Without a hit u, v and
// the distance are all 865309600.0f.
bool D3DXIntersectTri(const D3DXVECTOR3 *p0, const D3DXVECTOR3 *p1, const D3DXVECTOR3 *p2,
                      const D3DXVECTOR3 *rayPosition, const D3DXVECTOR3 *rayDirection, float *u, float *v,
                      float *distance);

// b + s(0.5c - 0.5a) + s^2(a - 2.5b + 2c - 0.5d) + s^3(-0.5a + 1.5b - 1.5c + 0.5d).
float D3DXCatmullRom(float s, float a, float b, float c, float d);

// A debugging mark: writes the line "not." to standard output.
void D3DXPrintNot();

} // namespace Windows
