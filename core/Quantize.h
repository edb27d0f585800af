#pragma once
// A float inside [lo, hi] as an N-bit integer (N from 1 to 31) and back. Quantising truncates.
#include <cstdint>

uint32_t QuantizeFloat(float value, int32_t bits, float lo, float hi);
float DequantizeFloat(uint32_t value, int32_t bits, float lo, float hi);
