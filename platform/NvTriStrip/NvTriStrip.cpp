/*
 * Turns a list of 16-bit triangle indices into groups of strips, followed by at most one group
 * holding a plain list. GenerateStrips reorders the triangles for the vertex cache, has
 * meshoptimizer strip them, cuts the result at restart marks and moves strips that are too short
 * to the list. On request it compares the triangles with the input, and falls back to the input as
 * one list if they differ. The setters write one shared Settings that GenerateStrips reads, so
 * they must be called before it.
 */
#include "platform/NvTriStrip/NvTriStrip.h"

#include <algorithm>
#include <array>
#include <vector>

// A build without the strip library (the PowerPC cross build) answers lists only.
#if __has_include(<meshoptimizer.h>)
#include <meshoptimizer.h>
#define NVTRISTRIP_HAS_STRIPPER 1
#else
#define NVTRISTRIP_HAS_STRIPPER 0
#endif

namespace NvTriStrip {

namespace {

struct Settings {
    bool listsOnly = false;
    bool stitch = true;
    uint32_t cacheSize = 16;
    // Counted in triangles that are not degenerate; at 0 no strip is short enough to go to the
    // list.
    uint32_t minStripSize = 0;
};

Settings &Current() {
    static Settings settings;
    return settings;
}

// Input indices are widened from 16 bits, so none can equal this mark.
constexpr unsigned int kRestart = ~0u;

using Triangle = std::array<uint32_t, 3>;

// The same triangle in the same winding gives the same value, whichever corner comes first.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c) {
    // Rotates the smallest corner to the front: (5, 2, 9) and (9, 5, 2) both become (2, 9, 5),
    // while the opposite winding (2, 5, 9) stays different.
    if (b < a && b <= c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

bool Degenerate(uint32_t a, uint32_t b, uint32_t c) { return a == b || b == c || a == c; }

// The triangles of a strip in their winding: every second one turns round.
void StripTriangles(const std::vector<uint32_t> &strip, std::vector<uint32_t> &list) {
    // The strip 0 1 2 3 gives (0, 1, 2) and (2, 1, 3). Degenerate triangles are skipped but still
    // advance k, since the winding depends on the position in the strip.
    for (size_t k = 0; k + 2 < strip.size(); ++k) {
        uint32_t a = strip[k], b = strip[k + 1];
        const uint32_t c = strip[k + 2];
        if (k & 1)
            std::swap(a, b);
        if (Degenerate(a, b, c))
            continue;
        list.insert(list.end(), {a, b, c});
    }
}

// The groups and their index arrays are allocated with new[] and pass to the caller. Narrowing to
// 16 bits loses nothing, because the indices came from 16-bit input and restart marks never enter
// a strip.
PrimitiveGroup *MakeGroups(const std::vector<std::vector<uint32_t>> &strips, const std::vector<uint32_t> &list,
                           uint16_t &count) {
    count = static_cast<uint16_t>(strips.size() + (list.empty() ? 0 : 1));
    auto *groups = new PrimitiveGroup[count];
    uint16_t at = 0;
    for (const std::vector<uint32_t> &strip : strips) {
        PrimitiveGroup &group = groups[at++];
        group.type = PT_STRIP;
        group.numIndices = static_cast<uint32_t>(strip.size());
        group.indices = new uint16_t[strip.size()];
        std::transform(strip.begin(), strip.end(), group.indices, [](uint32_t i) { return static_cast<uint16_t>(i); });
    }
    if (!list.empty()) {
        PrimitiveGroup &group = groups[at];
        group.type = PT_LIST;
        group.numIndices = static_cast<uint32_t>(list.size());
        group.indices = new uint16_t[list.size()];
        std::transform(list.begin(), list.end(), group.indices, [](uint32_t i) { return static_cast<uint16_t>(i); });
    }
    return groups;
}

bool SameTriangles(const std::vector<uint32_t> &input, const std::vector<std::vector<uint32_t>> &strips,
                   const std::vector<uint32_t> &list) {
    std::vector<Triangle> want, got;
    for (size_t i = 0; i + 2 < input.size(); i += 3)
        if (!Degenerate(input[i], input[i + 1], input[i + 2]))
            want.push_back(Canonical(input[i], input[i + 1], input[i + 2]));
    std::vector<uint32_t> all(list);
    for (const std::vector<uint32_t> &strip : strips)
        StripTriangles(strip, all);
    for (size_t i = 0; i + 2 < all.size(); i += 3)
        got.push_back(Canonical(all[i], all[i + 1], all[i + 2]));
    // Sorting makes the order of triangles irrelevant, while duplicates still have to match in
    // number.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    // Degenerate input triangles draw nothing; the list keeps them when they were asked for.
    return want == got;
}

} // namespace

void SetListsOnly(bool listsOnly) { Current().listsOnly = listsOnly; }
// Strips are cut at the restart marks before they become groups, so no output ever holds one.
void DisableRestart() {}
void SetCacheSize(uint32_t cacheSize) { Current().cacheSize = cacheSize; }
void SetStitchStrips(bool stitch) { Current().stitch = stitch; }
void SetMinStripSize(uint32_t minStripSize) { Current().minStripSize = minStripSize; }

bool GenerateStrips(const uint16_t *indices, uint32_t numIndices, PrimitiveGroup **groups, uint16_t *numGroups,
                    bool validate) {
    *groups = nullptr;
    *numGroups = 0;
    // A trailing incomplete triangle is dropped: 10 indices are used as 9.
    const uint32_t used = numIndices - numIndices % 3;
    if (!indices || used == 0)
        return false;
    std::vector<uint32_t> input(indices, indices + used);
    const Settings &settings = Current();
    std::vector<std::vector<uint32_t>> strips;
    std::vector<uint32_t> list;
    if (settings.listsOnly || !NVTRISTRIP_HAS_STRIPPER) {
        list = input;
    } else {
#if NVTRISTRIP_HAS_STRIPPER
        const size_t vertexCount = *std::max_element(input.begin(), input.end()) + size_t(1);
        std::vector<uint32_t> ordered(input.size());
        // The library requires a cache of at least 3 entries, so smaller settings are raised to
        // that.
        meshopt_optimizeVertexCacheFifo(ordered.data(), input.data(), input.size(), vertexCount,
                                        std::max<uint32_t>(settings.cacheSize, 3));
        std::vector<uint32_t> stripped(meshopt_stripifyBound(input.size()));
        // A restart index of 0 tells the library to join strips with degenerate triangles instead
        // of marks.
        stripped.resize(meshopt_stripify(stripped.data(), ordered.data(), ordered.size(), vertexCount,
                                         settings.stitch ? 0u : kRestart));
        std::vector<uint32_t> strip;
        auto finish = [&]() {
            std::vector<uint32_t> triangles;
            StripTriangles(strip, triangles);
            // With a minimum of 3, a strip of 4 indices has at most 2 triangles, which join the
            // list already unwound.
            if (triangles.size() / 3 < settings.minStripSize)
                list.insert(list.end(), triangles.begin(), triangles.end());
            else if (strip.size() > 2)
                strips.push_back(strip);
            strip.clear();
        };
        for (uint32_t index : stripped) {
            if (index == kRestart && !settings.stitch)
                finish();
            else
                strip.push_back(index);
        }
        // Marks stand only between strips, so the last strip, or the single stitched one, is
        // closed here.
        finish();
#endif
    }
    // The group count is 16 bits wide.
    if (strips.size() >= 0xFFFF || (validate && !SameTriangles(input, strips, list))) {
        // At most 65534 strips get past the check, so with the list group the count reaches 65535
        // at most.
        strips.clear();
        list = input;
    }
    *groups = MakeGroups(strips, list, *numGroups);
    return true;
}

} // namespace NvTriStrip
