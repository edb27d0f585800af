/*
 * Holds a walkable floor as triangles that index shared vertices, and answers where a point or ray
 * lands on it and how to walk across it. Positions and corner indices are the source data;
 * UpdateDerivedData rebuilds the pooled directions, the neighbour links and the corner offsets
 * that shrink a triangle by a walker's radius. The queries and the path search read that derived
 * data, so an edit to vertices or triangles has to be followed by a rebuild before they are used.
 * Loading drops bad references, turns quads into triangles and then rebuilds once. The editing
 * methods work on selection flags kept in the vertices and triangles themselves.
 */
#include "scene/WalkBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/Geometry.h"
#include "meta/ContainerDescriptions.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ResourceCaches.h"
#include "scene/PathSegment.h"
#include "scene/SearchElement.h"
#include "scene/WalkPath.h"

RESOURCE_CACHE(WalkBoxes, "wbox");

namespace {

// A vector too short to have a direction comes back unchanged rather than divided by nearly zero,
// so a zero edge puts a zero vector into the pool and not a not-a-number.
Vector3 Unit(const Vector3 &v) {
    const float length = Length(v);
    return length < 1e-20f ? v : v / length;
}

// The vector from a to b scaled to the length, unguarded (a zero vector becomes not-a-number).
Vector3 Toward(const Vector3 &from, const Vector3 &to, float length) {
    const Vector3 d = to - from;
    return from + d * (length / Length(d));
}

// Squared distances below which a unit vector is an entry of the pool and a position a vertex: one
// single-precision step above 1e-6, and 1e-12.
const float kNormalTolerance = std::nextafter(1e-6f, 1.0f);
// Both limits are compared with squared lengths: vertices merge when closer than 1e-6 units,
// pooled directions when they differ by less than about 0.001.
constexpr float kVertexTolerance = 1e-12f;

// The box of the vertices whose coordinates are all finite; the origin when there is none.
void FiniteBounds(const DCArray<WalkBoxes::Vert> &verts, Vector3 &low, Vector3 &high) {
    low = high = Vector3(0, 0, 0);
    bool any = false;
    for (int32_t v = 0; v < verts.mSize; ++v) {
        const Vector3 &p = verts.mpStorage[v].mPos;
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
            continue;
        // The first finite point replaces both corners outright. Taking the minimum with the
        // initial origin instead would stretch the box to include the origin.
        low = any ? Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)) : p;
        high = any ? Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)) : p;
        any = true;
    }
}

} // namespace

// The points kept in cells of a grid, each cell at least eight times as wide as the distance looked
// for: every point near a position lies in the position's cell or, where the position is that close
// to a side of its cell, in the cell beyond that side. The grid starts at the lowest corner of the
// box the points are known to lie in, and its cells are widened where needed so that the box spans
// at most kMaxCells of them an axis: wherever the points are and however far apart, a cell's index
// is a small count from that corner, and only points that near one another share a cell. A point
// outside the box goes into the outermost cells, which keeps the finding exact. A point that is not
// finite is near nothing (its differences are not numbers or infinite), so it is not kept.
class WalkBoxes::PointLookup {
public:
    // The expected count only reserves hash buckets; more points than that may still be added. The
    // reach is one percent above the real distance so that rounding in the cell arithmetic cannot
    // hide a point just inside the limit.
    PointLookup(float squaredDistance, const Vector3 &low, const Vector3 &high, int32_t expected = 0)
        : mSquaredDistance(squaredDistance), mReach(std::sqrt(static_cast<double>(squaredDistance)) * 1.01),
          mLow{low.x, low.y, low.z} {
        double side = 0.0;
        const double highs[3] = {high.x, high.y, high.z};
        for (int a = 0; a < 3; ++a)
            if (highs[a] > mLow[a]) // the box may be empty: no point in it
                side = std::max(side, highs[a] - mLow[a]);
        // For vertices the distance is 1e-6, so a cell is at least 8e-6 wide. A box 10 units wide
        // would need only about 9.3e-9 per cell to stay within the limit, so 8e-6 stands; at 10000
        // units the limit asks for about 9.3e-6, and that width is used.
        mCellSize = std::max(std::sqrt(static_cast<double>(squaredDistance)) * 8.0, side / kMaxCells);
        if (expected > 0)
            mHeads.reserve(static_cast<size_t>(expected));
    }

    // The lowest index of the points added whose squared distance to the position is below the
    // distance looked for (as a scan in index order finds it); -1 when there is none.
    int32_t FindNear(const Vector3 &pos) const {
        if (!IsFinite(pos))
            return -1;
        int32_t from[3], to[3];
        const float axes[3] = {pos.x, pos.y, pos.z};
        for (int a = 0; a < 3; ++a) {
            const double value = axes[a];
            from[a] = CellIndex(a, value - mReach);
            to[a] = CellIndex(a, value + mReach);
        }
        int32_t found = -1;
        // The range covers one or two cells an axis, so at most eight cells are looked up.
        for (int32_t x = from[0]; x <= to[0]; ++x)
            for (int32_t y = from[1]; y <= to[1]; ++y)
                for (int32_t z = from[2]; z <= to[2]; ++z) {
                    const auto head = mHeads.find(Cell{x, y, z});
                    if (head == mHeads.end())
                        continue;
                    // Heads are stored plus one, hence the subtraction. A chain runs from the
                    // newest slot to the oldest and points may be added in any index order, so the
                    // whole chain is walked to be sure of the lowest index. Testing the index
                    // first spares the distance calculation for points that could not win.
                    for (int32_t slot = head->second - 1; slot >= 0; slot = mSlots[static_cast<size_t>(slot)].mNext) {
                        const Slot &point = mSlots[static_cast<size_t>(slot)];
                        if ((found < 0 || point.mIndex < found) && LengthSquared(point.mPos - pos) < mSquaredDistance)
                            found = point.mIndex;
                    }
                }
        return found;
    }

    void Add(int32_t index, const Vector3 &pos) {
        if (!IsFinite(pos))
            return;
        // A cell not seen before is created here with the value 0, which reads as slot -1 and ends
        // the chain at once. The reference stays good to the end of the method because only the
        // slot vector grows after this.
        int32_t &head = mHeads[Cell{CellIndex(0, pos.x), CellIndex(1, pos.y), CellIndex(2, pos.z)}];
        // A point at the very place of one of a lower index is never the one found: leaving it out
        // keeps a cell short where many points fall on one place (a floor small for its distance
        // from the origin, whose corners single precision rounds together).
        for (int32_t slot = head - 1; slot >= 0; slot = mSlots[static_cast<size_t>(slot)].mNext) {
            const Slot &point = mSlots[static_cast<size_t>(slot)];
            if (point.mIndex < index && point.mPos == pos)
                return;
        }
        const auto slot = static_cast<int32_t>(mSlots.size());
        // The new slot links to the former head before the head is overwritten; the other way
        // round the cell's older points would be lost.
        mSlots.push_back(Slot{pos, index, head - 1});
        head = slot + 1;
    }

private:
    // Cells an axis across the box: indices stay far inside 32 bits.
    static constexpr double kMaxCells = 1073741824.0; // 2^30

    struct Cell {
        int32_t x, y, z;
        bool operator==(const Cell &other) const { return x == other.x && y == other.y && z == other.z; }
    };
    struct CellHash {
        size_t operator()(const Cell &cell) const {
            // Neighbouring cells differ by small counts, so each axis is multiplied by its own
            // large odd number and the high bits are then folded down into the low ones. The
            // arithmetic is unsigned, where overflow wraps by definition.
            uint32_t mix = static_cast<uint32_t>(cell.x) * 0x9E3779B1u ^ static_cast<uint32_t>(cell.y) * 0x85EBCA77u ^
                           static_cast<uint32_t>(cell.z) * 0xC2B2AE3Du;
            mix ^= mix >> 16;
            mix *= 0x7FEB352Du;
            mix ^= mix >> 15;
            return static_cast<size_t>(mix);
        }
    };
    struct Slot {
        Vector3 mPos;
        int32_t mIndex;
        int32_t mNext; // the slot added before it in its cell, -1 for none
    };

    static bool IsFinite(const Vector3 &pos) {
        return std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z);
    }
    // Monotonic in the value, so a range of values maps onto the range of cells between its ends.
    int32_t CellIndex(int axis, double value) const {
        // Clamping happens while the value is still a double, because converting one outside the
        // 32-bit range to an integer is undefined. It also puts points beyond the box into the
        // outermost cells.
        const double cell = std::floor((value - mLow[axis]) / mCellSize);
        return static_cast<int32_t>(std::clamp(cell, 0.0, kMaxCells));
    }

    float mSquaredDistance;
    double mReach;    // the distance looked for, with room for rounding
    double mLow[3];   // the grid's corner
    double mCellSize; // more than twice the reach, so a position's reach spans at most two cells an axis
    // Per cell: its last slot, plus one (a new entry reads 0, for none).
    std::unordered_map<Cell, int32_t, CellHash> mHeads;
    std::vector<Slot> mSlots;
};

// ---- Derivation ----

int WalkBoxes::AddNormal(const Vector3 &v) {
    // Returns the lowest matching index, or appends. A vector that holds a not-a-number matches
    // nothing, itself included, so each one gets an entry of its own.
    for (int32_t i = 0; i < mNormals.mSize; ++i)
        if (LengthSquared(mNormals.mpStorage[i] - v) < kNormalTolerance)
            return i;
    mNormals.Push_Back(v);
    return mNormals.mSize - 1;
}

// Gives the same index as the scan above as long as the lookup holds every entry of the pool. That
// is why the append and the lookup's Add below must stay together, with the index taken after the
// append.
int WalkBoxes::AddNormal(const Vector3 &v, PointLookup &normals) {
    const int32_t found = normals.FindNear(v);
    if (found >= 0)
        return found;
    mNormals.Push_Back(v);
    normals.Add(mNormals.mSize - 1, v);
    return mNormals.mSize - 1;
}

// With forceNew a second vertex may share a position, which is how split corners come about. The
// position must not refer into mVerts: the array grows before the position is read, and growing
// may move its storage.
int WalkBoxes::AddVert(const Vector3 &pos, bool forceNew) {
    if (!forceNew)
        for (int32_t i = 0; i < mVerts.mSize; ++i)
            if (LengthSquared(mVerts.mpStorage[i].mPos - pos) < kVertexTolerance)
                return i;
    Vert &vert = mVerts.Push_Back();
    vert.mFlags.mFlags = 0;
    vert.mPos = pos;
    return mVerts.mSize - 1;
}

// Each call rebuilds the derived data of the whole floor. Code that adds many triangles uses
// AppendTri and rebuilds once at the end.
int WalkBoxes::AddTri(Vector3 p0, Vector3 p1, Vector3 p2, bool forceNew) {
    const int index = AppendTri(p0, p1, p2, forceNew);
    UpdateDerivedData();
    return index;
}

// Sets only the corner indices; the normal, neighbours and corner offsets mean nothing until
// UpdateDerivedData has run. A lookup passed in must already hold the existing vertices, and it is
// kept in step with the ones added here. When forceNew is set the lookup is neither asked nor
// updated.
int WalkBoxes::AppendTri(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, bool forceNew,
                         PointLookup *verts) {
    mTris.Push_Back(Tri());
    const int index = mTris.mSize - 1;
    auto vertexAt = [&](const Vector3 &pos) {
        if (!verts || forceNew)
            return AddVert(pos, forceNew);
        const int32_t found = verts->FindNear(pos);
        if (found >= 0)
            return found;
        const int added = AddVert(pos, true);
        verts->Add(added, pos);
        return added;
    };
    const int v0 = vertexAt(p0);
    const int v1 = vertexAt(p1);
    const int v2 = vertexAt(p2);
    Tri &tri = mTris.mpStorage[index];
    tri.mVerts[0] = v0;
    tri.mVerts[1] = v1;
    tri.mVerts[2] = v2;
    return index;
}

// Rebuilds everything that follows from positions and corner indices. The order matters: the
// neighbour search needs only indices, but the border corners need the neighbour flags, the edges'
// end vertices and the plain corner offsets, so they come last. Emptying the pool voids every
// stored direction index, and each of them is assigned again below.
void WalkBoxes::UpdateDerivedData() {
    mNormals.mSize = 0; // Vector3 needs no destruction; the storage stays
    // Unit vectors, and the rare zero or tiny one.
    PointLookup normals(kNormalTolerance, Vector3(-1, -1, -1), Vector3(1, 1, 1));
    for (int32_t i = 0; i < mTris.mSize; ++i) {
        Tri &tri = mTris.mpStorage[i];
        // The edges are brought to unit length before the cross product, so its size depends on
        // the angle between them and not on the triangle's size; a small but well-shaped triangle
        // still gets a proper normal. The normal's side follows from the order of the corners.
        const Vector3 e1 = Unit(Corner(tri, 1) - Corner(tri, 0));
        const Vector3 e2 = Unit(Corner(tri, 2) - Corner(tri, 0));
        tri.mNormal = AddNormal(Unit(Cross(e1, e2)), normals);
        for (int k = 0; k < 3; ++k)
            tri.mEdgeInfo[k].mEdgeDir = AddNormal(Unit(Corner(tri, k + 1) - Corner(tri, k)), normals);
    }
    DeriveNeighbours();
    // Corners: the bisector and the rate that moves both edges inward by one unit per unit of radius.
    for (int32_t i = 0; i < mTris.mSize; ++i) {
        Tri &tri = mTris.mpStorage[i];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 &c = Corner(tri, k);
            const Vector3 u1 = Unit(Corner(tri, k + 1) - c);
            const Vector3 u2 = Unit(Corner(tri, k + 2) - c);
            // The angle between the two edges at this corner. In an equilateral triangle it is 60
            // degrees, half of it is 30, its sine is 0.5 and the scale becomes 2: the corner must
            // travel 2 units along the bisector for both edges to move in by 1. A right angle
            // gives about 1.414.
            const float theta = std::acos(Dot(u1, u2));
            tri.mVertOffsets[k] = AddNormal(Unit(u1 + u2), normals);
            tri.mVertScales[k] = static_cast<float>(1.0 / std::sin(static_cast<double>(theta) / 2.0));
        }
    }
    DeriveBorderCorners(normals);
    for (int32_t i = 0; i < mTris.mSize; ++i)
        mTris.mpStorage[i].mMaxRadius = 100000.0f;
}

// Edges are matched by their two vertex indices, in either direction, never by position. Each edge's
// neighbour is the highest-numbered other triangle with a matching edge, and that triangle's last
// matching edge: the last match of a scan of every other triangle in index order. The edges are
// sorted by their vertex pair, then by triangle and edge, so the matches of an edge are its run.
void WalkBoxes::DeriveNeighbours() {
    struct EdgeKey {
        uint64_t mVertices; // lower vertex index above, higher below
        int32_t mTri;
        int32_t mEdge;
    };
    std::vector<EdgeKey> edges;
    edges.reserve(static_cast<size_t>(mTris.mSize) * 3);
    for (int32_t i = 0; i < mTris.mSize; ++i) {
        Tri &tri = mTris.mpStorage[i];
        for (int k = 0; k < 3; ++k) {
            // A border edge ends with the flag clear and the destination -1, but mEdgeDestEdge
            // keeps whatever it held, so it may be read only when the flag is set.
            tri.mEdgeInfo[k].mEdgeFlags &= ~eEdge_HasNeighbour;
            tri.mEdgeInfo[k].mEdgeDest = -1;
            // Ordering the pair makes the key independent of direction: an edge from 7 to 3 and
            // one from 3 to 7 both give 3 in the upper half and 7 in the lower.
            const auto a = static_cast<uint32_t>(tri.mVerts[k]), b = static_cast<uint32_t>(tri.mVerts[(k + 1) % 3]);
            edges.push_back(EdgeKey{static_cast<uint64_t>(std::min(a, b)) << 32 | std::max(a, b), i, k});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const EdgeKey &x, const EdgeKey &y) {
        if (x.mVertices != y.mVertices)
            return x.mVertices < y.mVertices;
        return x.mTri != y.mTri ? x.mTri < y.mTri : x.mEdge < y.mEdge;
    });
    for (size_t first = 0; first < edges.size();) {
        size_t end = first + 1;
        while (end < edges.size() && edges[end].mVertices == edges[first].mVertices)
            ++end;
        // With an edge shared by triangles 2, 5 and 9, those of 2 and 5 get 9 as neighbour and
        // that of 9 gets 5. Links therefore need not be mutual once more than two triangles meet
        // at an edge.
        for (size_t e = first; e < end; ++e) {
            // The last of the run that is not of the edge's own triangle (at most three edges are).
            size_t match = end;
            while (match > first && edges[match - 1].mTri == edges[e].mTri)
                --match;
            // The whole run belongs to the edge's own triangle, so the edge is a border and keeps
            // the cleared state set above.
            if (match == first)
                continue;
            const EdgeKey &other = edges[match - 1];
            Edge &edge = mTris.mpStorage[edges[e].mTri].mEdgeInfo[edges[e].mEdge];
            edge.mEdgeFlags |= eEdge_HasNeighbour;
            edge.mEdgeDest = other.mTri;
            edge.mEdgeDestEdge = other.mEdge;
        }
        first = end;
    }
}

// Corrects the corner offsets where several triangles fan around a vertex on the floor's border. A
// plain bisector looks only at its own triangle, so each would shrink toward a different point;
// here the corner goes to where the two border lines at the vertex, both shifted inward, meet.
// Corners at vertices without two noted border edges keep their bisector.
void WalkBoxes::DeriveBorderCorners(PointLookup &normals) {
    const int32_t count = mTris.mSize;
    DCArray<SArray<int, 3>> offsets;
    DCArray<SArray<float, 3>> scales;
    // Results are collected in copies because offsetLine reads the plain bisector values from the
    // triangles. Writing in place would make a later corner depend on ones already corrected.
    for (int32_t i = 0; i < count; ++i) {
        offsets.Push_Back(mTris.mpStorage[i].mVertOffsets);
        scales.Push_Back(mTris.mpStorage[i].mVertScales);
    }
    // The two border edges of each vertex that the corners there shrink toward, as a scan of the
    // triangles in index order (each one's edges in order) picks them: the first border edge at the
    // vertex, then the first one of each later triangle, or a second one of the first's triangle,
    // the last of these standing.
    struct BorderEdges {
        int32_t mTri1 = -1, mEdge1 = -1, mTri2 = -1, mEdge2 = -1;
        int32_t mLastTri = -1; // the triangle of the last border edge seen at the vertex
    };
    std::vector<BorderEdges> borders(static_cast<size_t>(std::max(mVerts.mSize, 0)));
    for (int32_t t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e) {
            const Edge &edge = mTris.mpStorage[t].mEdgeInfo[e];
            if (edge.mEdgeFlags & eEdge_HasNeighbour)
                continue;
            // If triangles 2, 5 and 9 each have one border edge at a vertex, 2 is kept as the
            // first and 9 ends up as the second, having replaced 5. Where 5 has two border edges
            // there, only its first is considered, since mLastTri already names 5 when the second
            // arrives.
            auto note = [&](int32_t vertex) {
                if (vertex < 0 || vertex >= mVerts.mSize)
                    return;
                BorderEdges &at = borders[static_cast<size_t>(vertex)];
                if (at.mTri1 < 0) {
                    at.mTri1 = t;
                    at.mEdge1 = e;
                } else if (t == at.mTri1 || t != at.mLastTri) {
                    at.mTri2 = t;
                    at.mEdge2 = e;
                }
                at.mLastTri = t;
            };
            note(edge.mV1);
            // An edge whose ends are the same vertex is noted once; noted twice it would fill both
            // places with one line.
            if (edge.mV2 != edge.mV1)
                note(edge.mV2);
        }
    struct Line {
        Vector3 mNear, mFar;
    };
    constexpr float kRadius = 0.01f;
    // A border edge's line shifted inward by the small radius, from its far corner through its near one.
    auto offsetLine = [this](int32_t t, int e, int vertex) {
        // The near corner is whichever end of the border edge sits at the vertex. Both ends move
        // along their own bisectors by the radius times their scale, which shifts the edge
        // parallel to itself by 0.01.
        const Tri &tri = mTris.mpStorage[t];
        const int nearCorner = tri.mVerts[e] == vertex ? e : (e + 1) % 3;
        const int farCorner = nearCorner == e ? (e + 1) % 3 : e;
        auto moved = [&](int k) {
            return Corner(tri, k) + mNormals.mpStorage[tri.mVertOffsets[k]] * (kRadius * tri.mVertScales[k]);
        };
        return Line{moved(nearCorner), moved(farCorner)};
    };
    // Handles one end of a neighbour edge: the start rule the corner where edge j begins, the
    // other the corner where it ends. It finds the two border edges noted at that vertex, decides
    // which of the shifted lines leads, and records the direction and scale from the vertex to
    // their meeting point.
    auto applyRule = [&](int32_t h, int j, bool startRule) {
        const Tri &tri = mTris.mpStorage[h];
        if (!(tri.mEdgeInfo[j].mEdgeFlags & eEdge_HasNeighbour))
            return;
        const int corner = startRule ? j : (j + 1) % 3;
        const int vertex = tri.mVerts[corner];
        if (vertex < 0 || vertex >= mVerts.mSize)
            return;
        const BorderEdges &at = borders[static_cast<size_t>(vertex)];
        const int32_t t1 = at.mTri1, t2 = at.mTri2;
        const int e1 = at.mEdge1, e2 = at.mEdge2;
        if (t1 < 0 || t2 < 0)
            return;
        const Line l1 = offsetLine(t1, e1, vertex);
        const Line l2 = offsetLine(t2, e2, vertex);
        const Vector3 &v = mVerts.mpStorage[vertex].mPos;
        bool e1First;
        // A triangle that owns one of the border edges lets its own line lead, and the second one
        // if it owns both. The choice matters when the lines do not quite meet, as on uneven
        // ground, because the point taken lies on the leading line.
        if (h == t1 && h != t2) {
            e1First = true;
        } else if (h == t2) {
            e1First = false;
        } else {
            // The triangle owns neither border edge, so its place in the fan decides. Its two
            // edges at the vertex are extended to 10000 units, and the points where they come
            // closest to the first border line are compared.
            const Vector3 lineEnd = Toward(l1.mFar, l1.mNear, 10000.0f);
            const int other = startRule ? (j + 1) % 3 : j;
            const Vector3 g1 = Toward(v, Corner(tri, other), 10000.0f);
            const Vector3 g2 = Toward(v, Corner(tri, j + 2), 10000.0f);
            Vector3 x1, x2;
            ClosestPointsBetweenSegments(v, g1, l1.mFar, lineEnd, x1);
            ClosestPointsBetweenSegments(v, g2, l1.mFar, lineEnd, x2);
            const float near1 = LengthSquared(x1 - v);
            const float near2 = LengthSquared(x2 - v);
            // The limits are squared distances, so an edge whose closest approach lies within
            // about 0.03 units of the vertex counts as not reaching out toward the line.
            if (near1 < 0.001f) {
                e1First = startRule;
            } else if (!(near2 > 0.001f)) { // not a number counts as near
                e1First = false;
            } else {
                const Vector3 &from = startRule ? l1.mFar : l1.mNear;
                e1First = Length(from - x1) > Length(from - x2);
            }
        }
        const Line &first = e1First ? l1 : l2;
        const Line &second = e1First ? l2 : l1;
        Vector3 x;
        // Each line is stretched to a thousand times its length from its far corner through the
        // near one, so the two can meet beyond the end of the edge.
        ClosestPointsBetweenSegments(first.mFar, first.mFar + (first.mNear - first.mFar) * 1000.0f, second.mFar,
                                     second.mFar + (second.mNear - second.mFar) * 1000.0f, x);
        Vector3 d = x - v;
        float w = Length(d);
        // The meeting point coincides with the vertex: the scale becomes 0 and the corner does not
        // move, whatever direction is stored with it.
        if (w < 1e-20f)
            w = 0.0f;
        else
            d /= w;
        offsets.mpStorage[h][corner] = AddNormal(d, normals);
        // The meeting point was found for a radius of 0.01, so dividing gives the travel per unit
        // of radius. A point 0.02 from the vertex gives 2, and a walker of radius 0.5 then has the
        // corner moved 1 unit.
        scales.mpStorage[h][corner] = w / kRadius;
    };
    // A corner whose two edges both have neighbours is written twice and the later result stands:
    // the end rule of edge 2 for corner 0, the start rule for corners 1 and 2. Changing the order
    // of these calls changes the offsets.
    for (int32_t h = 0; h < count; ++h)
        for (int j = 0; j < 3; ++j) {
            applyRule(h, j, true);
            applyRule(h, j, false);
        }
    for (int32_t i = 0; i < count; ++i) {
        mTris.mpStorage[i].mVertOffsets = offsets.mpStorage[i];
        mTris.mpStorage[i].mVertScales = scales.mpStorage[i];
    }
}

// ---- Queries ----

bool WalkBoxes::IsDegenerate(int t) const {
    const Tri &tri = mTris.mpStorage[t];
    return !(LengthSquared(Cross(Corner(tri, 1) - Corner(tri, 0), Corner(tri, 2) - Corner(tri, 0))) > 1e-20f);
}

// Works in two ways. Without an output it tells whether the point, dropped onto the triangle's
// plane, lies inside the shrunken triangle. With one it writes the closest point of that triangle
// and returns true even for a point outside, so false then means only that the triangle has no
// area.
bool WalkBoxes::ClosestPointInTri(int t, const Vector3 &point, float radius, Vector3 *out) const {
    // A triangle without area has no inside, and its edges would pass every test.
    if (IsDegenerate(t))
        return false;
    const Tri &tri = mTris.mpStorage[t];
    const Vector3 &n = mNormals.mpStorage[tri.mNormal];
    // The bracket is the point's height over the plane: a point at 3 along the normal over a plane
    // at 1 comes down by 2.
    const Vector3 projected = point - n * (Dot(n, point) - Dot(n, Corner(tri, 0)));
    Vector3 corners[3];
    // Without a radius the triangle is itself, whatever its corner scales hold.
    for (int k = 0; k < 3; ++k) {
        corners[k] = Corner(tri, k);
        if (radius != 0.0f)
            corners[k] += mNormals.mpStorage[tri.mVertOffsets[k]] * (radius * tri.mVertScales[k]);
    }
    bool outside = false;
    Vector3 best = projected;
    float bestDistance = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const Vector3 &a = corners[k];
        const Vector3 &b = corners[(k + 1) % 3];
        // Positive on the inner side of the edge, negative outside, and proportional to the edge's
        // length times the distance from it. The small allowance lets a point on a shared edge
        // count as inside both triangles instead of falling between them.
        const float s = Dot(Cross(b - a, projected - a), n);
        if (!(s < -1e-5f))
            continue;
        const Vector3 candidate = ClosestPointOnSegment(a, b, projected);
        const float distance = LengthSquared(candidate - projected);
        // Near a corner two edges can report the point as outside, so the nearer of their closest
        // points is kept.
        if (!outside || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
        outside = true;
    }
    if (!out)
        return !outside;
    *out = best;
    return true;
}

// Stricter than ClosestPointInTri: there is no allowance at the edges and no radius. The edge
// directions come from the pool, where one entry may stand for directions that differ slightly.
bool WalkBoxes::IsPointInTri(int t, const Vector3 &point) const {
    const Tri &tri = mTris.mpStorage[t];
    const Vector3 &n = mNormals.mpStorage[tri.mNormal];
    const Vector3 projected = point - n * (Dot(n, point) - Dot(n, Corner(tri, 0)));
    for (int k = 0; k < 3; ++k)
        if (Dot(Cross(mNormals.mpStorage[tri.mEdgeInfo[k].mEdgeDir], projected - Corner(tri, k)), n) < 0.0f)
            return false;
    return true;
}

// Height plays no part, since the point is projected onto each plane. Where floors lie over one
// another, or on a shared edge, the triangle of the lowest index is returned.
int WalkBoxes::FindTriContaining(const Vector3 &point) const {
    for (int32_t t = 0; t < mTris.mSize; ++t)
        if (ClosestPointInTri(t, point, 0.0f, nullptr))
            return t;
    return -1;
}

int WalkBoxes::PickTri(const Vector3 &origin, const Vector3 &dir) const {
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        const Tri &tri = mTris.mpStorage[t];
        if (tri.mFlags.mFlags & eTri_NoPick)
            continue;
        const Vector3 &n = mNormals.mpStorage[tri.mNormal];
        const float d = Dot(dir, n);
        if (d == 0.0f)
            continue;
        // The height over the plane divided by the slope of the direction. From 5 units up,
        // looking straight down, that is 5 / -1 = -5, and subtracting the direction times -5 moves
        // 5 units forward. The result is the first hit in index order, not the nearest, and
        // negative travel along the direction is accepted.
        const Vector3 hit = origin - dir * ((Dot(n, origin) - Dot(n, Corner(tri, 0))) / d);
        if (ClosestPointInTri(t, hit, 0.0f, nullptr))
            return t;
    }
    return -1;
}

// Returns true when the point lies over the shrunken floor, with its place on it in the output.
// Otherwise it returns false but still writes the closest place found, so the output is useful
// either way. Only an empty floor leaves the output untouched.
bool WalkBoxes::GetPosOnWalkBoxes(const Vector3 &point, float radius, Vector3 *out) const {
    if (mTris.mSize == 0)
        return false;
    Vector3 best = point;
    bool found = false;
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        const Tri &tri = mTris.mpStorage[t];
        const Vector3 &n = mNormals.mpStorage[tri.mNormal];
        const Vector3 projected = point - n * (Dot(n, point) - Dot(n, Corner(tri, 0)));
        Vector3 clamped;
        if (!ClosestPointInTri(t, projected, radius, &clamped))
            continue; // no area
        const float d = Length(clamped - projected);
        if (d < 1e-5f) {
            if (out)
                *out = clamped;
            return true;
        }
        // Both candidates are measured from the point's projection on the current triangle's
        // plane, so the distance of the best so far is worked out afresh for each triangle instead
        // of being remembered.
        if (!found || Length(projected - best) > d) {
            best = clamped;
            found = true;
        }
    }
    if (out)
        *out = best;
    return false;
}

// The counterpart of GetPosOnWalkBoxes for a ray, with the same meaning of result and output: true
// for a hit on the shrunken floor, false with the closest place found. The first triangle hit in
// index order ends the search.
bool WalkBoxes::IntersectRay(const Vector3 &origin, const Vector3 &dir, float radius, Vector3 *out) const {
    if (mTris.mSize == 0)
        return false;
    Vector3 hit(0.0f, 0.0f, 0.0f);
    Vector3 best;
    bool seeded = false;
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        const Tri &tri = mTris.mpStorage[t];
        const Vector3 &n = mNormals.mpStorage[tri.mNormal];
        const float d = Dot(dir, n);
        if (d != 0.0f)
            hit = origin - dir * ((Dot(n, origin) - Dot(n, Corner(tri, 0))) / d);
        Vector3 clamped;
        if (!ClosestPointInTri(t, hit, radius, &clamped))
            continue; // no area
        if (Length(clamped - hit) < 1e-5f) {
            if (out)
                *out = clamped;
            return true;
        }
        // The flag has to be tested first, because best holds nothing meaningful until a triangle
        // has supplied a point.
        if (!seeded || Length(hit - best) > Length(clamped - hit)) {
            best = clamped;
            seeded = true;
        }
    }
    if (out)
        *out = seeded ? best : hit;
    return false;
}

// ---- Paths ----

Vector3 WalkBoxes::EdgeCrossingPoint(int t, int e, float radius, const Vector3 &from, const Vector3 &to) const {
    // Finds where a walker bound from one point to another should cross an edge. The edge is
    // shortened by the radius at both ends so the walker clears the corners: on an edge 4 units
    // long with radius 0.5, the crossing stays between 0.5 and 3.5. Within that stretch, the point
    // closest to the straight line is taken.
    const Tri &tri = mTris.mpStorage[t];
    const Vector3 &s = Corner(tri, e);
    const Vector3 &end = Corner(tri, e + 1);
    Vector3 d = end - s;
    const float length = Length(d);
    if (!(length < 1e-20f))
        d = d * (radius / length);
    Vector3 crossing;
    ClosestPointsBetweenSegments(s + d, end - d, from, to, crossing);
    return crossing;
}

// Searches from edge to edge, each search element being one crossing out of a triangle, and turns
// the chain of crossings into straight segments. An empty path means none was found. The visited
// marks live in the triangles, so two searches must not run on the same floor at once.
void WalkBoxes::FindPath(const Vector3 &start, const Vector3 &goal, float radius, WalkPath *path,
                         bool allowPartial) {
    if (!path)
        return;
    path->Clear();
    for (int32_t t = 0; t < mTris.mSize; ++t)
        mTris.mpStorage[t].mFlags.mFlags &= ~eTri_Visited;
    const int startTri = FindTriContaining(start);
    const int goalTri = FindTriContaining(goal);
    if (startTri < 0 || goalTri < 0)
        return;
    // Segments go in at the head, so they have to be added from the goal back to the start.
    auto addSegment = [path](const Vector3 &from, const Vector3 &to) {
        auto *segment = new PathSegment;
        segment->mStart = from;
        segment->mEnd = to;
        segment->mLength = Length(to - from);
        path->mPath.AddHead(segment);
    };
    // A triangle is convex, so a straight line between two points in it stays on the floor and no
    // search is needed.
    if (startTri == goalTri) {
        addSegment(start, goal);
        return;
    }

    // The array holds every element made, so that parents stay valid after being taken from the
    // open set and all can be deleted at the end. The set only orders those still waiting.
    DCArray<SearchElement *> elements;
    Set<SearchElement *, SearchElement::Compare> open;
    // The cost is the distance walked so far: the parent's cost plus the way from its crossing, or
    // from the start, to this one. The estimate is the straight line from there to the goal. The
    // order number is the count of elements made before it.
    auto make = [&](int32_t tri, int32_t nextTri, int32_t edge, SearchElement *parent, const Vector3 &from) {
        auto *element = new SearchElement;
        element->mTri = tri;
        element->mNextTri = nextTri;
        element->mEdge = edge;
        element->mpParent = parent;
        element->mCrossing = EdgeCrossingPoint(tri, edge, radius, from, goal);
        element->mCost = (parent ? parent->mCost : 0.0f) + Length(from - element->mCrossing);
        element->mEstimate = Length(element->mCrossing - goal);
        element->mOrder = elements.mSize;
        elements.Push_Back(element);
        open.insert(element);
    };
    // Each neighbour edge of the start triangle opens a route. These first elements name the start
    // triangle itself as the next one, so a partial path may end there.
    for (int e = 0; e < 3; ++e)
        if (mTris.mpStorage[startTri].mEdgeInfo[e].mEdgeFlags & eEdge_HasNeighbour)
            make(startTri, startTri, e, nullptr, start);

    float best = 1e8f;
    int32_t bestTri = -1;
    SearchElement *reached = nullptr;
    // A triangle is marked only when one of its own elements is taken, so a floor of near-equal
    // routes (a grid of damaged or degenerate corners) can make elements faster than it takes them,
    // until memory runs out. Sound floors take fewer elements than they have triangles; a search past
    // this many gives up and leaves the path empty.
    const int32_t maxElements = kMaxSearchElementsPerTri * mTris.mSize + kMaxSearchElementsPerTri * 64;
    bool gaveUp = false;
    while (!open.empty() && !reached) {
        if (elements.mSize > maxElements) {
            gaveUp = true;
            break;
        }
        SearchElement *m = *open.begin();
        open.erase(open.begin());
        mTris.mpStorage[m->mTri].mFlags.mFlags |= eTri_Visited;
        // Remembers the crossing closest to the goal among those taken, for a partial path. On
        // equal estimates the later one wins.
        if (m->mEstimate <= best) {
            bestTri = m->mNextTri;
            best = m->mEstimate;
        }
        const int32_t u = mTris.mpStorage[m->mTri].mEdgeInfo[m->mEdge].mEdgeDest;
        if (u < 0)
            continue;
        // The goal is recognised when an element is taken, not when it is made, so elements ahead
        // of it in the open set get their turn first.
        if (u == goalTri) {
            reached = m;
            break;
        }
        for (int j = 0; j < 3; ++j) {
            const Edge &edge = mTris.mpStorage[u].mEdgeInfo[j];
            // Also drops the edge leading back, since the triangle just come from was marked when
            // its element was taken.
            if (!(edge.mEdgeFlags & eEdge_HasNeighbour) || edge.mEdgeDest < 0 ||
                (mTris.mpStorage[edge.mEdgeDest].mFlags.mFlags & eTri_Visited))
                continue;
            make(u, edge.mEdgeDest, j, m, m->mCrossing);
        }
    }
    // With crossings A then B this adds B to goal, A to B and start to A; each goes in at the
    // head, so the path reads start, A, B, goal. It has to happen before the elements are deleted.
    if (reached) {
        addSegment(reached->mCrossing, goal);
        for (const SearchElement *k = reached; k; k = k->mpParent)
            addSegment(k->mpParent ? k->mpParent->mCrossing : start, k->mCrossing);
    }
    for (int32_t i = 0; i < elements.mSize; ++i)
        delete elements.mpStorage[i];
    if (gaveUp) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "Walk boxes \"" << mName << "\": the path search gave up after " << elements.mSize
                     << " steps over " << mTris.mSize << " triangles; no path\n";
        return;
    }
    // The goal could not be reached, so the search runs again toward the point of the best
    // triangle closest to it. Partial paths are switched off for that second run, which keeps the
    // recursion one level deep.
    if (reached || !allowPartial || bestTri < 0)
        return;
    Vector3 nearest = goal;
    if (ClosestPointInTri(bestTri, goal, radius, &nearest))
        FindPath(start, nearest, radius, path, false);
}

// ---- Editing ----

void WalkBoxes::SelectVert(int vert, bool clearOthers) {
    if (clearOthers)
        for (int32_t i = 0; i < mVerts.mSize; ++i)
            mVerts.mpStorage[i].mFlags.mFlags &= ~eVert_Selected;
    if (vert >= 0)
        mVerts.mpStorage[vert].mFlags.mFlags |= eVert_Selected;
}

// Selecting one half of a quad takes in the other half, together with that other half's corners.
// Clearing affects triangles only; selected vertices stay selected.
void WalkBoxes::SelectTri(int tri, bool clearOthers) {
    if (clearOthers)
        for (int32_t i = 0; i < mTris.mSize; ++i)
            mTris.mpStorage[i].mFlags.mFlags &= ~eTri_Selected;
    if (tri < 0)
        return;
    mTris.mpStorage[tri].mFlags.mFlags |= eTri_Selected;
    const int buddy = mTris.mpStorage[tri].mQuadBuddy;
    if (buddy < 0 || buddy >= mTris.mSize)
        return;
    mTris.mpStorage[buddy].mFlags.mFlags |= eTri_Selected;
    for (int k = 0; k < 3; ++k)
        SelectVert(mTris.mpStorage[buddy].mVerts[k], false);
}

void WalkBoxes::SelectTrisOfSelectedVerts() {
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        const Tri &tri = mTris.mpStorage[t];
        bool all = true;
        for (int k = 0; k < 3; ++k)
            all = all && (mVerts.mpStorage[tri.mVerts[k]].mFlags.mFlags & eVert_Selected);
        // SelectTri may select further corners through the quad's other half, and triangles later
        // in this pass see them, so the result can reach beyond the vertices selected at the
        // start.
        if (all)
            SelectTri(t, false);
    }
}

Set<int> WalkBoxes::GetSelectedVerts() const {
    Set<int> result;
    for (int32_t i = 0; i < mVerts.mSize; ++i)
        if (mVerts.mpStorage[i].mFlags.mFlags & eVert_Selected)
            result.insert(i);
    return result;
}

Set<int> WalkBoxes::GetSelectedTris() const {
    Set<int> result;
    for (int32_t i = 0; i < mTris.mSize; ++i)
        if (mTris.mpStorage[i].mFlags.mFlags & eTri_Selected)
            result.insert(i);
    return result;
}

Set<int> WalkBoxes::GetVertsOfSelectedTris() const {
    Set<int> result;
    for (int32_t i = 0; i < mTris.mSize; ++i)
        if (mTris.mpStorage[i].mFlags.mFlags & eTri_Selected)
            for (int k = 0; k < 3; ++k)
                result.insert(mTris.mpStorage[i].mVerts[k]);
    return result;
}

Set<int> WalkBoxes::GetTrisUsingVert(int vert) const {
    Set<int> result;
    for (int32_t i = 0; i < mTris.mSize; ++i)
        for (int k = 0; k < 3; ++k)
            if (mTris.mpStorage[i].mVerts[k] == vert)
                result.insert(i);
    return result;
}

// The first vertex in index order within 0.05 units of the ray is returned, even if another lies
// closer to it.
int WalkBoxes::PickVert(const Vector3 &origin, const Vector3 &dir) const {
    for (int32_t v = 0; v < mVerts.mSize; ++v) {
        const Vector3 &pos = mVerts.mpStorage[v].mPos;
        if (Length(pos - ClosestPointOnRay(origin, dir, pos)) < 0.05f)
            return v;
    }
    return -1;
}

Set<int> WalkBoxes::GetEdgeVertsNearRay(const Vector3 &origin, const Vector3 &dir) const {
    Set<int> result;
    // The ray is searched as a segment, so its reach is 1000 times the length of the direction:
    // 1000 units for a unit vector.
    const Vector3 far = origin + dir * 1000.0f;
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        const Tri &tri = mTris.mpStorage[t];
        for (int k = 0; k < 3; ++k) {
            // The diagonal shared with the quad's other triangle is no edge of the quad.
            if (tri.mQuadBuddy >= 0 && tri.mEdgeInfo[k].mEdgeDest == tri.mQuadBuddy)
                continue;
            Vector3 onEdge, onRay;
            ClosestPointsBetweenSegments(Corner(tri, k), Corner(tri, k + 1), origin, far, onEdge, &onRay);
            if (Length(onEdge - onRay) < 0.05f) {
                result.insert(tri.mVerts[k]);
                result.insert(tri.mVerts[(k + 1) % 3]);
            }
        }
    }
    return result;
}

// Adjusts a proposed move of the selected vertices in place. For each triangle in turn the offset
// may snap onto a vertex, then onto another triangle's edge, and is finally set to zero if it
// would fold the triangle. Nothing is moved here; the result is meant for a move such as
// MoveSelectedVerts makes.
void WalkBoxes::ConstrainVertMove(Vector3 &offset, bool snap) const {
    auto selected = [this](int v) { return (mVerts.mpStorage[v].mFlags.mFlags & eVert_Selected) != 0; };
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        const Tri &tri = mTris.mpStorage[t];
        if (snap) {
            for (int k = 0; k < 3; ++k) {
                const int v = tri.mVerts[k];
                // A split copy starts at the same place as its siblings, so a small first move
                // would snap it straight back onto them.
                if (!selected(v) || (mVerts.mpStorage[v].mFlags.mFlags & eVert_SplitCopy))
                    continue;
                const Vector3 moved = Corner(tri, k) + offset;
                for (int32_t c = 0; c < mVerts.mSize; ++c)
                    if (c != v && Length(moved - mVerts.mpStorage[c].mPos) < 0.05f) {
                        // With a corner at 1.00, an offset of 0.47 and a vertex at 1.50, the moved
                        // corner lands at 1.47, within 0.05; the offset becomes 0.50 and the two
                        // meet exactly. Later corners are tested with this changed offset.
                        offset = mVerts.mpStorage[c].mPos - Corner(tri, k);
                        break;
                    }
            }
            for (int32_t u = 0; u < mTris.mSize; ++u) {
                if (u == t)
                    continue;
                const Tri &other = mTris.mpStorage[u];
                bool snapped = false;
                for (int k = 0; k < 3 && !snapped; ++k) {
                    const int v = tri.mVerts[k];
                    if (!selected(v))
                        continue;
                    const Vector3 moved = Corner(tri, k) + offset;
                    for (int e = 0; e < 3 && !snapped; ++e) {
                        // Edges that end in the moving vertex are skipped: they move with it, and
                        // it would stick to them at any small offset.
                        if (other.mVerts[e] == v || other.mVerts[(e + 1) % 3] == v)
                            continue;
                        const Vector3 s = ClosestPointOnSegment(Corner(other, e), Corner(other, e + 1), moved);
                        if (Length(moved - s) < 0.05f) {
                            offset = s - Corner(tri, k);
                            snapped = true;
                        }
                    }
                }
            }
        }
        const Vector3 &n = mNormals.mpStorage[tri.mNormal];
        Vector3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = Corner(tri, k) + (selected(tri.mVerts[k]) ? offset : Vector3(0, 0, 0));
        const Vector3 d1 = p[1] - p[0], d2 = p[2] - p[1], d3 = p[0] - p[2];
        // The three cross products give the turn at each corner of the moved triangle. If one
        // points against the stored normal the triangle has flipped over, and the whole move is
        // cancelled. This relies on normals derived from the positions before the move.
        if (Dot(Cross(d1, d2), n) < 0.0f || Dot(Cross(d2, d3), n) < 0.0f || Dot(Cross(d3, d1), n) < 0.0f)
            offset = Vector3(0, 0, 0);
    }
}

void WalkBoxes::MoveSelectedVerts(const Vector3 &offset) {
    for (int32_t v = 0; v < mVerts.mSize; ++v) {
        Vert &vert = mVerts.mpStorage[v];
        if (!(vert.mFlags.mFlags & eVert_Selected))
            continue;
        // Once moved, a split copy is an ordinary vertex again and may snap onto others in the
        // next move.
        vert.mFlags.mFlags &= ~eVert_SplitCopy;
        vert.mPos += offset;
    }
    UpdateDerivedData();
}

// Gives each triangle its own copy of a shared selected vertex, so the corners can be pulled
// apart. If triangles 1, 3 and 6 share vertex 4, the first in the set keeps 4 and the other two
// get new vertices at the same place. Neighbour links stay as they were until UpdateDerivedData
// runs.
void WalkBoxes::SplitSelectedVerts() {
    const int32_t count = mVerts.mSize; // copies made during the pass are not selected
    for (int32_t v = 0; v < count; ++v) {
        if (!(mVerts.mpStorage[v].mFlags.mFlags & eVert_Selected))
            continue;
        const Set<int> users = GetTrisUsingVert(v);
        if (users.size() < 2)
            continue;
        auto it = users.begin();
        const Tri &first = mTris.mpStorage[*it];
        for (int k = 0; k < 3; ++k) {
            Vert &corner = mVerts.mpStorage[first.mVerts[k]];
            if (corner.mFlags.mFlags & eVert_Selected)
                corner.mFlags.mFlags |= eVert_SplitCopy;
        }
        for (++it; it != users.end(); ++it) {
            // Copied out first because AddVert may move the array this position lives in.
            const Vector3 pos = mVerts.mpStorage[v].mPos;
            const int copy = AddVert(pos, true);
            mVerts.mpStorage[copy].mFlags.mFlags |= eVert_SplitCopy;
            Tri &tri = mTris.mpStorage[*it];
            for (int k = 0; k < 3; ++k)
                if (tri.mVerts[k] == v)
                    tri.mVerts[k] = copy;
        }
    }
}

void WalkBoxes::EraseTri(int t) {
    mTris.RemoveElement(t);
    // Triangles after the removed one slide down by one. With 4 removed, a reference to 7 becomes
    // 6, 2 stays and 4 becomes -1. An index of -1 is left alone.
    auto renumber = [t](int32_t &index) {
        if (index == t)
            index = -1;
        else if (index > t)
            --index;
    };
    for (int32_t i = 0; i < mTris.mSize; ++i) {
        Tri &tri = mTris.mpStorage[i];
        renumber(tri.mQuadBuddy);
        for (int k = 0; k < 3; ++k) {
            Edge &edge = tri.mEdgeInfo[k];
            if (edge.mEdgeDest < 0)
                continue;
            renumber(edge.mEdgeDest);
            // The flag has to fall together with the link, since the search and the border
            // derivation go by it.
            if (edge.mEdgeDest < 0)
                edge.mEdgeFlags &= ~eEdge_HasNeighbour;
        }
    }
}

// The triangle must be gone before the vertices are checked, or its own corners would still count
// as used.
void WalkBoxes::RemoveTri(int t) {
    EraseTri(t);
    RemoveOrphanVerts();
}

void WalkBoxes::RemoveOrphanVerts() {
    for (int32_t v = 0; v < mVerts.mSize;) {
        if (!GetTrisUsingVert(v).empty()) {
            ++v;
            continue;
        }
        // The next vertex slides into this index, so the counter stays where it is and the same
        // index is checked again.
        mVerts.RemoveElement(v);
        for (int32_t i = 0; i < mTris.mSize; ++i)
            for (int k = 0; k < 3; ++k)
                if (mTris.mpStorage[i].mVerts[k] > v)
                    --mTris.mpStorage[i].mVerts[k];
    }
}

// The lower index of a pair survives. Merging 5 into 2 turns corners naming 5 into 2 and those
// naming 6 into 5, as the later vertices slide down. The scan then starts over, because the
// indices it was working with have changed.
void WalkBoxes::MergeDuplicateVerts() {
    bool merged = true;
    while (merged) {
        merged = false;
        for (int32_t i = 0; i < mVerts.mSize && !merged; ++i)
            for (int32_t j = i + 1; j < mVerts.mSize && !merged; ++j) {
                if (!(LengthSquared(mVerts.mpStorage[i].mPos - mVerts.mpStorage[j].mPos) < 1e-12f))
                    continue;
                for (int32_t t = 0; t < mTris.mSize; ++t)
                    for (int k = 0; k < 3; ++k) {
                        int &corner = mTris.mpStorage[t].mVerts[k];
                        if (corner == j)
                            corner = i;
                        else if (corner > j)
                            --corner;
                    }
                mVerts.RemoveElement(j);
                merged = true;
            }
    }
}

// ---- Files and reflection ----

int32_t WalkBoxes::DropBadVertexRefs() {
    const int32_t verts = mVerts.mSize;
    auto bad = [verts](int index) { return index < 0 || index >= verts; };
    int32_t dropped = 0;
    // Runs from the end so that removing a triangle shifts only ones already checked. The count
    // returned covers triangles and quads together.
    for (int32_t t = mTris.mSize - 1; t >= 0; --t) {
        const Tri &tri = mTris.mpStorage[t];
        if (bad(tri.mVerts[0]) || bad(tri.mVerts[1]) || bad(tri.mVerts[2])) {
            EraseTri(t);
            ++dropped;
        }
    }
    // Done after the removals, so that the limit is the final number of triangles. -1 stands for
    // no other half and is kept.
    for (int32_t t = 0; t < mTris.mSize; ++t) {
        int32_t &buddy = mTris.mpStorage[t].mQuadBuddy;
        if (buddy < -1 || buddy >= mTris.mSize)
            buddy = -1;
    }
    for (int32_t q = mQuads.mSize - 1; q >= 0; --q) {
        const Quad &quad = mQuads.mpStorage[q];
        if (bad(quad.mVerts[0]) || bad(quad.mVerts[1]) || bad(quad.mVerts[2]) || bad(quad.mVerts[3])) {
            mQuads.RemoveElement(q);
            ++dropped;
        }
    }
    return dropped;
}

// Lets the general member serialization run first and then brings the object into working shape.
// The quad conversion and the rebuild follow in either stream mode; only the check for missing
// vertices is limited to reading.
void WalkBoxes::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs) {
    auto *boxes = static_cast<WalkBoxes *>(pObj);
    auto *stream = static_cast<MetaStream *>(pArgs);
    if (!boxes || !stream)
        return;
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    // This has to come before anything below, which uses the corner indices of triangles and quads
    // without checking them.
    if (stream->mMode == MetaStream::eMode_Read) {
        if (const int32_t dropped = boxes->DropBadVertexRefs())
            if (ConsoleBase *console = ConsoleFor())
                *console << "Walk boxes \"" << boxes->mName << "\": dropped " << dropped
                         << " triangles or quads naming missing vertices\n";
    }
    // Each quad becomes two triangles, whose corners are found among the vertices by position; the
    // derivation runs once, after all of them.
    if (boxes->mQuads.mSize > 0) {
        // Resize is given the number of entries to add, not the new total: 10 triangles and 4
        // quads need 18 places, and with a capacity of 12 the room is 6.
        const int32_t room = boxes->mTris.mSize + 2 * boxes->mQuads.mSize - boxes->mTris.mCapacity;
        if (room > 0)
            boxes->mTris.Resize(room);
        Vector3 low, high;
        FiniteBounds(boxes->mVerts, low, high);
        PointLookup verts(kVertexTolerance, low, high, boxes->mVerts.mSize);
        for (int32_t v = 0; v < boxes->mVerts.mSize; ++v)
            verts.Add(v, boxes->mVerts.mpStorage[v].mPos);
        for (int32_t q = 0; q < boxes->mQuads.mSize; ++q) {
            const Quad quad = boxes->mQuads.mpStorage[q];
            // Returns a copy because AppendTri may add a vertex and so move the array. That
            // happens for a corner that is not finite, which the lookup never finds.
            const auto pos = [boxes, &quad](int k) { return boxes->mVerts.mpStorage[quad.mVerts[k]].mPos; };
            boxes->AppendTri(pos(0), pos(1), pos(2), false, &verts);
            // The quad's corners run in strip order. With 0 at (0,0), 1 at (1,0), 2 at (0,1) and 3
            // at (1,1), the triangles 0-1-2 and 3-2-1 turn the same way, so their normals agree,
            // and they share the diagonal 1-2.
            boxes->AppendTri(pos(3), pos(2), pos(1), false, &verts);
        }
    }
    // The quads now exist as triangles; left in place they would be converted a second time the
    // next time the object is serialized.
    while (boxes->mQuads.mSize > 0)
        boxes->mQuads.RemoveElement(boxes->mQuads.mSize - 1);
    boxes->UpdateDerivedData();
}

void WalkBoxes::MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                            void *pArgs) {
    if (pObj && pArgs)
        static_cast<WalkBoxes *>(pObj)->mName = *static_cast<const String *>(pArgs);
}

MetaClassDescription *WalkBoxes::InternalGetMetaClassDescription() {
    using W = WalkBoxes;
    // The operation records and member storage are static because the description goes on using
    // them after this function returns.
    return MetaHelpers::Register<W>([](MetaClassDescription &description) {
        description.mpExt = "wbox";
        description.mpDescription = "Walk Boxes";
        static MetaOperationDescription serialize, setName;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &W::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, setName, MetaOp_SetObjectNameID, &W::MetaOperation_SetObjectName);
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<DCArray<Tri>> tris;
        static MetaHelpers::MemberStorage<DCArray<Vert>> verts;
        static MetaHelpers::MemberStorage<DCArray<Vector3>> normals;
        static MetaHelpers::MemberStorage<DCArray<Quad>> quads;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<W>(&W::mName));
        MetaHelpers::AddMember(description, tris, "mTris", MetaHelpers::MemberOffset<W>(&W::mTris));
        MetaHelpers::AddMember(description, verts, "mVerts", MetaHelpers::MemberOffset<W>(&W::mVerts));
        MetaHelpers::AddMember(description, normals, "mNormals", MetaHelpers::MemberOffset<W>(&W::mNormals));
        MetaHelpers::AddMember(description, quads, "mQuads", MetaHelpers::MemberOffset<W>(&W::mQuads));
    });
}

MetaClassDescription *WalkBoxes::Vert::InternalGetMetaClassDescription() {
    using V = Vert;
    return MetaHelpers::Register<V>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<Vector3> pos;
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<V>(&V::mFlags));
        MetaHelpers::AddMember(description, pos, "mPos", MetaHelpers::MemberOffset<V>(&V::mPos));
    });
}

MetaClassDescription *WalkBoxes::Quad::InternalGetMetaClassDescription() {
    using Q = Quad;
    return MetaHelpers::Register<Q>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<SArray<int, 4>> verts;
        MetaHelpers::AddMember(description, verts, "mVerts", MetaHelpers::MemberOffset<Q>(&Q::mVerts));
    });
}

// mEdgeFlags is not among the registered members. Its neighbour bit is set anew by
// DeriveNeighbours, which runs after each serialization.
MetaClassDescription *WalkBoxes::Edge::InternalGetMetaClassDescription() {
    using E = Edge;
    return MetaHelpers::Register<E>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int32_t> v1, v2, dest, destEdge, dir;
        static MetaHelpers::MemberStorage<float> radius;
        MetaHelpers::AddMember(description, v1, "mV1", MetaHelpers::MemberOffset<E>(&E::mV1));
        MetaHelpers::AddMember(description, v2, "mV2", MetaHelpers::MemberOffset<E>(&E::mV2));
        MetaHelpers::AddMember(description, dest, "mEdgeDest", MetaHelpers::MemberOffset<E>(&E::mEdgeDest));
        MetaHelpers::AddMember(description, destEdge, "mEdgeDestEdge", MetaHelpers::MemberOffset<E>(&E::mEdgeDestEdge));
        MetaHelpers::AddMember(description, dir, "mEdgeDir", MetaHelpers::MemberOffset<E>(&E::mEdgeDir));
        MetaHelpers::AddMember(description, radius, "mMaxRadius", MetaHelpers::MemberOffset<E>(&E::mMaxRadius));
    });
}

// Registers the derived values alongside the corners, but the normal, the edge links and the
// corner offsets and scales are overwritten by the rebuild that follows serialization; what lasts
// from a file is the corners, the flags and the link to the quad's other half.
MetaClassDescription *WalkBoxes::Tri::InternalGetMetaClassDescription() {
    using T = Tri;
    return MetaHelpers::Register<T>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<int32_t> normal, buddy;
        static MetaHelpers::MemberStorage<float> radius;
        static MetaHelpers::MemberStorage<SArray<int, 3>> verts, offsets;
        static MetaHelpers::MemberStorage<SArray<Edge, 3>> edges;
        static MetaHelpers::MemberStorage<SArray<float, 3>> scales;
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<T>(&T::mFlags));
        MetaHelpers::AddMember(description, normal, "mNormal", MetaHelpers::MemberOffset<T>(&T::mNormal));
        MetaHelpers::AddMember(description, buddy, "mQuadBuddy", MetaHelpers::MemberOffset<T>(&T::mQuadBuddy));
        MetaHelpers::AddMember(description, radius, "mMaxRadius", MetaHelpers::MemberOffset<T>(&T::mMaxRadius));
        MetaHelpers::AddMember(description, verts, "mVerts", MetaHelpers::MemberOffset<T>(&T::mVerts));
        MetaHelpers::AddMember(description, edges, "mEdgeInfo", MetaHelpers::MemberOffset<T>(&T::mEdgeInfo));
        MetaHelpers::AddMember(description, offsets, "mVertOffsets", MetaHelpers::MemberOffset<T>(&T::mVertOffsets));
        MetaHelpers::AddMember(description, scales, "mVertScales", MetaHelpers::MemberOffset<T>(&T::mVertScales));
    });
}
