/*
 * Works directly on the caller's arrays of 16 floats, with no checks and no state between calls.
 * The point and direction transforms build their result before they store it, so there the output
 * may be the input vector; MatrixInverse fills its output while it still reads m, so those two
 * must differ.
 */
#include "logo/Core/Matrix.h"

#include <cmath>

void MatrixZero(float *m) {
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
}

void MatrixIdentity(float *m) {
    MatrixZero(m);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void MatrixClearTranslation(float *m) {
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void MatrixMultiply(float *out, const float *a, const float *b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             a[4 * r + 3] * b[12 + c];
}

void MatrixTransformPoint(Vec3 &out, const Vec3 &p, const float *m) {
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    // w is 1 for a matrix without projection, and the division changes nothing. With w = 0 the
    // point has no finite place, and x, y and z stay undivided.
    const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 0.0f) {
        const float scale = 1.0f / w;
        x *= scale;
        y *= scale;
        z *= scale;
    }
    out = Vec3(x, y, z);
}

void MatrixTransformDirection(Vec3 &out, const Vec3 &v, const float *m) {
    out = Vec3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
               v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

void MatrixInverse(float *out, const float *m, float *determinant) {
    MatrixZero(out);
    // out[4r + c] is the determinant of the minor of m without row c and column r.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            int rows[3], cols[3];
            for (int i = 0, k = 0; i < 4; ++i)
                if (i != c)
                    rows[k++] = i;
            for (int j = 0, k = 0; j < 4; ++j)
                if (j != r)
                    cols[k++] = j;
            auto at = [&](int i, int j) { return m[4 * rows[i] + cols[j]]; };
            // The six products of a 3 x 3 determinant: three diagonals added, three subtracted.
            // The sign that depends on r + c is still left out.
            out[4 * r + c] += at(0, 0) * at(1, 1) * at(2, 2);
            out[4 * r + c] += at(0, 1) * at(1, 2) * at(2, 0);
            out[4 * r + c] += at(0, 2) * at(1, 0) * at(2, 1);
            out[4 * r + c] -= at(0, 2) * at(1, 1) * at(2, 0);
            out[4 * r + c] -= at(0, 0) * at(1, 2) * at(2, 1);
            out[4 * r + c] -= at(0, 1) * at(1, 0) * at(2, 2);
        }
    }
    // Expansion along the last row of m. out[3], out[7], out[11] and out[15] are the minors of
    // that row, still unsigned, so the alternating signs stand here; this must come before the
    // scaling below.
    const float det = -m[12] * out[3] + m[13] * out[7] - m[14] * out[11] + m[15] * out[15];
    if (determinant)
        *determinant = det;
    if (det == 0.0f) {
        MatrixIdentity(out);
        return;
    }
    const float scale = 1.0f / det;
    // Puts in the sign left out above, negative where r + c is odd, together with the division by
    // the determinant.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] *= ((r + c) & 1) ? -scale : scale;
}

void MatrixRotationAxis(float *m, const Vec3 &axis, float degrees) {
    const float angle = degrees * 0.0174533f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float x = axis.x, y = axis.y, z = axis.z;
    // Sets the seven elements that the nine assignments below leave out, so m may come in
    // uninitialized. Example: 90 degrees about (0, 0, 1) gives m[1] = 1 and m[4] = -1, which turns
    // the point (1, 0, 0) into (0, 1, 0).
    MatrixClearTranslation(m);
    m[0] = x * x * (1 - c) + c;
    m[1] = x * y * (1 - c) + z * s;
    m[2] = x * z * (1 - c) - y * s;
    m[4] = x * y * (1 - c) - z * s;
    m[5] = y * y * (1 - c) + c;
    m[6] = y * z * (1 - c) + x * s;
    m[8] = x * z * (1 - c) + y * s;
    m[9] = y * z * (1 - c) - x * s;
    m[10] = z * z * (1 - c) + c;
}
