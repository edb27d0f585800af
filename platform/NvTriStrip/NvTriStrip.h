#pragma once
// The triangle-strip generator the mesh tools call: settings that hold for every later run, and a
// run that turns a triangle list of 16-bit indices into primitive groups (lists and strips)
// holding every triangle once.
#include <cstdint>

namespace NvTriStrip {

enum PrimType : int32_t {
    PT_LIST = 0,
    PT_STRIP = 1,
};

struct PrimitiveGroup {
    PrimitiveGroup() = default;
    ~PrimitiveGroup() { delete[] indices; }
    PrimitiveGroup(const PrimitiveGroup &) = delete;
    PrimitiveGroup &operator=(const PrimitiveGroup &) = delete;

    PrimType type = PT_LIST;
    uint32_t numIndices = 0;
    uint16_t *indices = nullptr;
};

// Everything in one list group.
void SetListsOnly(bool listsOnly);
// Strips end as groups of their own; no restart index joins them.
void DisableRestart();
// The vertex cache the triangle order is optimised for first.
void SetCacheSize(uint32_t cacheSize);
// Joining strips by degenerate triangles; off keeps one group per strip.
void SetStitchStrips(bool stitch);
// Strips of fewer triangles go into the list group.
void SetMinStripSize(uint32_t minStripSize);

// Groups over the triangle list (index count a multiple of 3; a rest is ignored). With validation
// the groups are checked to hold each triangle of the input exactly once, in its winding; should
// they not, the answer is the input as one list group. The caller deletes the array with
// delete[]; false (and no groups) for no triangles.
bool GenerateStrips(const uint16_t *indices, uint32_t numIndices, PrimitiveGroup **groups, uint16_t *numGroups,
                    bool validate = false);

} // namespace NvTriStrip
