#pragma once
// The two distinct real roots of a*x^2 + b*x + c = 0; false for a double root, no real root, or
// a = 0 (no quadratic).

bool SolveQuadratic(float a, float b, float c, float &root0, float &root1);
