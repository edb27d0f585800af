#pragma once
// 4 x 4 matrices of 16 floats in OpenGL's layout: element (r, c) at 4r + c, points multiplied as
// row vectors from the left, the translation in elements 12, 13 and 14.
#include "logo/Core/Vec3.h"

void MatrixZero(float *m);
void MatrixIdentity(float *m);
// Zeroes the translation and the projective column; the upper 3 x 3 stays.
void MatrixClearTranslation(float *m);
// out = a * b; out must be neither a nor b.
void MatrixMultiply(float *out, const float *a, const float *b);
void MatrixTransformPoint(Vec3 &out, const Vec3 &p, const float *m);
void MatrixTransformDirection(Vec3 &out, const Vec3 &v, const float *m);
// The inverse; the identity when the determinant is 0. The determinant goes to *determinant.
void MatrixInverse(float *out, const float *m, float *determinant);
// The rotation about a unit axis by the angle in degrees.
void MatrixRotationAxis(float *m, const Vec3 &axis, float degrees);
