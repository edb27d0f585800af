#pragma once
// Writes every byte to a descriptor, again after an interrupted write(2).
#include <cstddef>

// False when a write fails or writes nothing; what was written before then stays written.
bool WriteWhole(int descriptor, const void *bytes, size_t size);
