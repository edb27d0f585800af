/*
 * Lets NvTriStrip regroup the triangles, then copies its groups in two sweeps, lists before
 * strips, because the set holds a single start and triangle count for its list part.
 */
#include "render/StripifyTriangleSet.h"

#include "platform/NvTriStrip/NvTriStrip.h"

void StripifyTriangleSet(const std::vector<uint16_t> &list, D3DMesh::TriangleSet &set, std::vector<uint16_t> &indices) {
    if (list.size() <= 2)
        return;
    NvTriStrip::SetListsOnly(false);
    NvTriStrip::DisableRestart();
    NvTriStrip::SetCacheSize(16);
    // Unstitched strips arrive as separate groups, so each one gets its own offset below.
    NvTriStrip::SetStitchStrips(false);
    NvTriStrip::SetMinStripSize(5);
    NvTriStrip::PrimitiveGroup *groups = nullptr;
    uint16_t count = 0;
    NvTriStrip::GenerateStrips(list.data(), static_cast<uint32_t>(list.size()), &groups, &count, true);

    const size_t start = indices.size();
    set.mStartIndex = static_cast<int32_t>(start);
    for (uint16_t g = 0; g < count; ++g)
        if (groups[g].type == NvTriStrip::PT_LIST && groups[g].numIndices > 0)
            indices.insert(indices.end(), groups[g].indices, groups[g].indices + groups[g].numIndices);
    // Counted before strips are appended, so 12 list indices give 4 whatever follows.
    set.mNumPrimitives = static_cast<int32_t>((indices.size() - start) / 3);
    while (set.mTriStrips.mSize > 0)
        set.mTriStrips.RemoveElement(set.mTriStrips.mSize - 1);
    for (uint16_t g = 0; g < count; ++g) {
        if (groups[g].type != NvTriStrip::PT_STRIP || groups[g].numIndices <= 2)
            continue;
        set.mTriStrips.Push_Back(static_cast<int>(indices.size()));
        indices.insert(indices.end(), groups[g].indices, groups[g].indices + groups[g].numIndices);
    }
    // The closing offset makes a strip's length the next entry minus its own: strips of 5 and 7
    // indices from 12 give 12, 17, 24.
    if (set.mTriStrips.mSize > 0)
        set.mTriStrips.Push_Back(static_cast<int>(indices.size()));
    set.mNumTotalIndices = static_cast<int32_t>(indices.size() - start);
    delete[] groups;
}
