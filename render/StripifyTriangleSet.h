#pragma once
// Turns one triangle set's triangle list into the runs a triangle set stores: the list part first,
// then one run per strip, appended to the mesh's 16-bit index array; the set's start, triangle
// count, strip offsets and index count describe them. Inputs of 2 indices or fewer change nothing.
#include <cstdint>
#include <vector>

#include "render/D3DMesh.h"

void StripifyTriangleSet(const std::vector<uint16_t> &list, D3DMesh::TriangleSet &set, std::vector<uint16_t> &indices);
