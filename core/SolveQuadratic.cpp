/*
 * Finds one root without subtracting nearly equal numbers, then gets the other from the product of
 * the roots, c / a.
 */
#include "core/SolveQuadratic.h"

#include <cmath>

bool SolveQuadratic(float a, float b, float c, float &root0, float &root1) {
    if (a == 0.0f)
        return false;
    const float D = b * b - 4.0f * a * c;
    if (!(D > 0.0f))
        return false;
    // x^2 - 3x + 2 has D = 1 and sign = -1, so q = 2 and the roots are 2 and 1.
    const float sign = b > 0.0f ? 1.0f : -1.0f;
    // |b| + sqrt(D) > 0, so q is never 0.
    const float q = -(b + sign * std::sqrt(D)) / 2.0f;
    root0 = q / a;
    root1 = c / q;
    return true;
}
