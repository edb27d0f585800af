#pragma once
// CRC-32 (reflected polynomial 0xEDB88320), continued piece by piece from a running value that
// starts at 0. A null data pointer answers 0.
#include <cstdint>

uint32_t ComputeCrc32(uint32_t crc, const void *data, uint32_t length);
