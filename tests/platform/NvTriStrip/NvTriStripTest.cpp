/*
 * Checks that NvTriStrip regroups triangles without losing, repeating or flipping one. Grids of
 * quads go through GenerateStrips, and both the input and the groups that come back are reduced to
 * sorted lists of triangles that can be compared directly. The stripper's options are set by calls
 * that name no object, so each test calls Configure first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/NvTriStrip/NvTriStrip.h"

namespace {

using Triangle = std::array<uint16_t, 3>;

// Turns the smallest index to the front without changing the winding: (5, 2, 9) becomes (2, 9, 5),
// while its mirror (5, 9, 2) becomes (2, 5, 9) and stays different.
Triangle Canonical(uint16_t a, uint16_t b, uint16_t c) {
    Triangle t{a, b, c};
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// Every drawn triangle of the groups, in its winding, sorted.
std::vector<Triangle> Drawn(const NvTriStrip::PrimitiveGroup *groups, uint16_t count) {
    std::vector<Triangle> drawn;
    for (uint16_t g = 0; g < count; ++g) {
        const NvTriStrip::PrimitiveGroup &group = groups[g];
        if (group.type == NvTriStrip::PT_LIST) {
            for (uint32_t i = 0; i + 2 < group.numIndices; i += 3)
                drawn.push_back(Canonical(group.indices[i], group.indices[i + 1], group.indices[i + 2]));
            continue;
        }
        // Each index after the second ends a triangle, and every odd one has its first two swapped
        // to keep the winding. The strip 0 2 1 3 gives (0, 2, 1) and (1, 2, 3). Triangles with a
        // repeated index cover no area and are left out.
        for (uint32_t k = 0; k + 2 < group.numIndices; ++k) {
            uint16_t a = group.indices[k], b = group.indices[k + 1];
            const uint16_t c = group.indices[k + 2];
            if (k & 1)
                std::swap(a, b);
            if (a != b && b != c && a != c)
                drawn.push_back(Canonical(a, b, c));
        }
    }
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

// A grid of w x h quads, two triangles each.
std::vector<uint16_t> Grid(uint16_t w, uint16_t h) {
    std::vector<uint16_t> indices;
    for (uint16_t y = 0; y < h; ++y)
        for (uint16_t x = 0; x < w; ++x) {
            // Each row has w + 1 vertices. In a grid 2 wide, the quad at x = 1, y = 0 has a = 1, b
            // = 2, c = 4 and d = 5.
            const uint16_t a = static_cast<uint16_t>(y * (w + 1) + x), b = static_cast<uint16_t>(a + 1),
                           c = static_cast<uint16_t>(a + w + 1), d = static_cast<uint16_t>(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    return indices;
}

void Configure(bool listsOnly) {
    NvTriStrip::SetListsOnly(listsOnly);
    NvTriStrip::DisableRestart();
    NvTriStrip::SetCacheSize(16);
    NvTriStrip::SetStitchStrips(false);
    NvTriStrip::SetMinStripSize(5);
}

TEST(NvTriStrip, GroupsHoldEveryTriangleOnceInItsWinding) {
    Configure(false);
    for (uint16_t size : {1, 2, 5, 12}) {
        const std::vector<uint16_t> input = Grid(size, size);
        NvTriStrip::PrimitiveGroup *groups = nullptr;
        uint16_t count = 0;
        ASSERT_TRUE(NvTriStrip::GenerateStrips(input.data(), static_cast<uint32_t>(input.size()), &groups, &count, true));
        std::vector<Triangle> want;
        for (size_t i = 0; i < input.size(); i += 3)
            want.push_back(Canonical(input[i], input[i + 1], input[i + 2]));
        std::sort(want.begin(), want.end());
        // Duplicates stay in both lists, so a triangle drawn twice fails just as a missing one
        // does.
        EXPECT_EQ(Drawn(groups, count), want) << size;
        bool strips = false;
        for (uint16_t g = 0; g < count; ++g) {
            if (groups[g].type == NvTriStrip::PT_STRIP) {
                strips = true;
                // A strip of n triangles takes n + 2 indices, so the minimum of five set in
                // Configure means seven.
                EXPECT_GE(groups[g].numIndices, 7u) << "a strip of at least five triangles";
            }
        }
        if (size == 1) {
            EXPECT_FALSE(strips) << "two triangles are too few for a strip";
        }
        if (size == 12) {
            EXPECT_TRUE(strips);
        }
        // The caller owns the array of groups and frees it on each round.
        delete[] groups;
    }
}

TEST(NvTriStrip, ListsOnlyAndEmptyInput) {
    Configure(true);
    const std::vector<uint16_t> input = Grid(4, 4);
    NvTriStrip::PrimitiveGroup *groups = nullptr;
    uint16_t count = 0;
    ASSERT_TRUE(NvTriStrip::GenerateStrips(input.data(), static_cast<uint32_t>(input.size()), &groups, &count, true));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(groups[0].type, NvTriStrip::PT_LIST);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), groups[0].indices));
    delete[] groups;
    // Two indices make no triangle. The old pointer and the count of 1 are still in the variables,
    // so the checks below show that the failing call resets both.
    EXPECT_FALSE(NvTriStrip::GenerateStrips(input.data(), 2, &groups, &count, true));
    EXPECT_EQ(groups, nullptr);
    EXPECT_EQ(count, 0);
}

} // namespace
