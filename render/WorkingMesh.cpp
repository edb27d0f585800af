/*
 * Prepares an indexed triangle mesh for drawing: it collects shaders and bones without duplicates,
 * splits the bones into palettes of limited size, and welds equal vertices. Triangles refer to
 * vertices, shaders and palettes by array position, so whatever reorders an array must renumber
 * those references. Shaders and bones are added first, then BuildBonePalettes gives the corners
 * their own vertices with palette-local bone numbers and ends in ConsolidateVerts, which merges
 * them again. RefuseBadIndices runs at the start of both, because the later loops index the arrays
 * without checks. The closing functions register the members for reflection.
 */
#include "render/WorkingMesh.h"

#include <cmath>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/Map.h"
#include "meta/MetaHelpers.h"
#include "render/ProgressDialog.h"

namespace {

float DistanceSquared(const Vector3 &a, const Vector3 &b) {
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    const float z = a.z - b.z;
    return x * x + y * y + z * z;
}

float DistanceSquared(const Vector2 &a, const Vector2 &b) {
    const float x = a.x - b.x;
    const float y = a.y - b.y;
    return x * x + y * y;
}

bool SameColor(const Color &a, const Color &b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The limit itself still counts as near, and a NaN on either side does not.
bool Near(float a, float b, float limit) { return std::fabs(a - b) <= limit; }

// Compares slot by slot and exactly, so the same bones and weights held in another slot order do
// not match.
bool SameBones(const WorkingMesh::Vertex &a, const WorkingMesh::Vertex &b) {
    return a.bone1 == b.bone1 && a.bone2 == b.bone2 && a.bone3 == b.bone3 && a.weight1 == b.weight1 &&
           a.weight2 == b.weight2 && a.weight3 == b.weight3;
}

// Both limits are compared with squared distances: 1e-8 means positions, normals and tangents less
// than 0.0001 apart.
constexpr float kPositionLimit = 1e-8f;
// 1e-6 squared means coordinates less than 0.001 apart.
constexpr float kCoordinateLimit = 1e-6f;

// Equal in everything stored: the second can take the first's place.
bool Weldable(const WorkingMesh::Vertex &a, const WorkingMesh::Vertex &b) {
    // Written as !(distance < limit) rather than distance >= limit so that a NaN makes the
    // vertices differ instead of welding them.
    if (!(DistanceSquared(a.pos, b.pos) < kPositionLimit) || !(DistanceSquared(a.normal, b.normal) < kPositionLimit) ||
        !(DistanceSquared(a.tangent, b.tangent) < kPositionLimit) || !SameColor(a.color, b.color) ||
        a.uv.mSize != b.uv.mSize)
        return false;
    // The sizes were found equal above, so one index serves both arrays.
    for (int32_t i = 0; i < a.uv.mSize; ++i)
        if (!(DistanceSquared(a.uv.mpStorage[i], b.uv.mpStorage[i]) < kCoordinateLimit))
            return false;
    return SameBones(a, b);
}

// Equal but for tangent, colour and further coordinates. Two vertices without coordinates are
// equal in that respect, as the weld test has it.
bool Twins(const WorkingMesh::Vertex &a, const WorkingMesh::Vertex &b) {
    if (!(DistanceSquared(a.pos, b.pos) < kPositionLimit) || !(DistanceSquared(a.normal, b.normal) < kPositionLimit))
        return false;
    // Just the first coordinate set is compared; it exists on both sides here.
    if (a.uv.mSize > 0 && b.uv.mSize > 0) {
        if (!(DistanceSquared(a.uv.mpStorage[0], b.uv.mpStorage[0]) < kCoordinateLimit))
            return false;
    } else if (a.uv.mSize != b.uv.mSize) {
        // Reached when exactly one of the two has coordinates, which makes them different.
        return false;
    }
    return SameBones(a, b);
}

// Returns a reference, so loops over c can rewrite a corner as well as read it. c must be 0 to 2;
// other values would fall to the third corner.
int32_t &Corner(WorkingMesh::Triangle &triangle, int32_t c) {
    return c == 0 ? triangle.p1_index : c == 1 ? triangle.p2_index : triangle.p3_index;
}

// Count 0, the room kept.
template <class T> void EmptyMeshArray(DCArray<T> &array) {
    while (array.mSize > 0)
        array.RemoveElement(array.mSize - 1);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Palettes

int32_t WorkingMesh::BonePalette::FindBone(const String &name) const {
    // The position found is the bone number vertices store, and the -1 for a missing name matches
    // their value for no bone.
    for (int32_t i = 0; i < mBones.mSize; ++i)
        if (mBones.mpStorage[i] == name)
            return i;
    return -1;
}

// New names go at the end, so bone numbers handed out earlier stay valid.
int32_t WorkingMesh::BonePalette::AddBone(const String &name) {
    const int32_t found = FindBone(name);
    if (found >= 0)
        return found;
    mBones.Push_Back(name);
    return mBones.mSize - 1;
}

// The set holds a name once, so the result never exceeds its size. An empty set gives 0, which
// BuildBonePalettes treats as fully covered.
int32_t WorkingMesh::BonePalette::CountSharedBones(const Set<String> &names) const {
    int32_t shared = 0;
    for (const String &name : names)
        if (FindBone(name) >= 0)
            ++shared;
    return shared;
}

// ---------------------------------------------------------------------------------------------
// Records

WorkingMesh::Vertex::Vertex(const Vertex &other)
    : pos(other.pos), normal(other.normal), tangent(other.tangent), color(other.color), bone1(other.bone1),
      bone2(other.bone2), bone3(other.bone3), weight1(other.weight1), weight2(other.weight2), weight3(other.weight3),
      mergeIndex(other.mergeIndex), twinIndex(other.twinIndex), useCount(other.useCount) {
    // Resize is given the difference from the present capacity, not the wanted size, so the room
    // is made once before the appends.
    uv.Resize(other.uv.mSize - uv.mCapacity);
    for (int32_t i = 0; i < other.uv.mSize; ++i)
        uv.Push_Back(other.uv.mpStorage[i]);
}

// Copies the consolidation state (mergeIndex, twinIndex, useCount) along with the vertex data. A
// field added to Vertex has to be added here and in the copy constructor, or copies made while
// building palettes lose it.
WorkingMesh::Vertex &WorkingMesh::Vertex::operator=(const Vertex &other) {
    if (this != &other) {
        pos = other.pos;
        normal = other.normal;
        tangent = other.tangent;
        color = other.color;
        uv = other.uv;
        bone1 = other.bone1;
        bone2 = other.bone2;
        bone3 = other.bone3;
        weight1 = other.weight1;
        weight2 = other.weight2;
        weight3 = other.weight3;
        mergeIndex = other.mergeIndex;
        twinIndex = other.twinIndex;
        useCount = other.useCount;
    }
    return *this;
}

// Flags are compared as truth values and the scalars within a tolerance: reflectivities 0.500 and
// 0.505 count as the same, 0.50 and 0.52 do not. Colours, names and texture names must match
// exactly.
bool WorkingMesh::Shader::SameAs(const Shader &other) const {
    return mMeshIdx == other.mMeshIdx && mLightmapSheetIndex == other.mLightmapSheetIndex &&
           mAlphaMode == other.mAlphaMode && SameColor(mDiffuseColor, other.mDiffuseColor) &&
           SameColor(mSpecularColor, other.mSpecularColor) && SameColor(mAmbientColor, other.mAmbientColor) &&
           bool(mbDontMergeLightmaps) == bool(other.mbDontMergeLightmaps) &&
           bool(mbSelfIlluminated) == bool(other.mbSelfIlluminated) && Near(mDiffuseCoef, other.mDiffuseCoef, 1e-6f) &&
           Near(mUScale, other.mUScale, 1e-6f) && Near(mVScale, other.mVScale, 1e-6f) &&
           Near(mBumpHeight, other.mBumpHeight, 1e-6f) && Near(mfEccentricity, other.mfEccentricity, 0.01f) &&
           Near(mfReflectivity, other.mfReflectivity, 0.01f) && mName == other.mName &&
           mDiffuseTexture == other.mDiffuseTexture && mDetailTexture == other.mDetailTexture &&
           mBumpTexture == other.mBumpTexture && mLightmapTexture == other.mLightmapTexture &&
           mEnvTexture == other.mEnvTexture;
}

// ---------------------------------------------------------------------------------------------
// Filling and inspecting

int32_t WorkingMesh::AddShader(const Shader &shader) {
    // The first match wins and keeps its own values, so a nearly equal shader takes on the stored
    // one's numbers. The returned position is what a triangle's shader field holds.
    for (int32_t i = 0; i < mShaders.mSize; ++i)
        if (mShaders.mpStorage[i].SameAs(shader))
            return i;
    mShaders.Push_Back(shader);
    return mShaders.mSize - 1;
}

// Until BuildBonePalettes runs, palette 0 is the bone list of the whole mesh, created here on
// first use. After the split it is one palette among several, and its positions no longer number
// the mesh's bones.
int32_t WorkingMesh::AddBone(const String &name) {
    if (mBonePalettes.mSize == 0)
        mBonePalettes.Push_Back();
    return mBonePalettes.mpStorage[0].AddBone(name);
}

void WorkingMesh::ClearVertexUseCounts() {
    for (int32_t i = 0; i < mVerts.mSize; ++i)
        mVerts.mpStorage[i].useCount = 0;
}

// Counts corners, not triangles: a triangle naming a vertex twice adds 2. Indices out of range are
// passed over. ConsolidateVerts uses a count of 0 to drop a vertex.
void WorkingMesh::ComputeVertexUseCounts() {
    ClearVertexUseCounts();
    for (int32_t t = 0; t < mTriangles.mSize; ++t) {
        WorkingMesh::Triangle &triangle = mTriangles.mpStorage[t];
        for (int32_t c = 0; c < 3; ++c)
            if (Corner(triangle, c) >= 0 && Corner(triangle, c) < mVerts.mSize)
                ++mVerts.mpStorage[Corner(triangle, c)].useCount;
    }
}

// Repairs the mesh in place and answers true when nothing had to change. A triangle with a bad
// corner goes entirely, while a bad bone index costs the vertex just that influence.
bool WorkingMesh::RefuseBadIndices() {
    int32_t droppedTriangles = 0;
    // Runs backwards so that a removal does not shift triangles still to be checked.
    for (int32_t t = mTriangles.mSize - 1; t >= 0; --t) {
        WorkingMesh::Triangle &triangle = mTriangles.mpStorage[t];
        bool bad = false;
        for (int32_t c = 0; c < 3; ++c)
            bad = bad || Corner(triangle, c) < 0 || Corner(triangle, c) >= mVerts.mSize;
        if (bad) {
            mTriangles.RemoveElement(t);
            ++droppedTriangles;
        }
    }
    // Bone indices name palette 0 only while no triangle has a palette of its own.
    bool palettesBuilt = false;
    for (int32_t t = 0; t < mTriangles.mSize && !palettesBuilt; ++t)
        palettesBuilt = mTriangles.mpStorage[t].bonePalette >= 0;
    int32_t droppedBones = 0;
    if (!palettesBuilt) {
        // Without a palette the count is 0, so any index other than -1 is refused.
        const int32_t boneCount = mBonePalettes.mSize > 0 ? mBonePalettes.mpStorage[0].mBones.mSize : 0;
        for (int32_t i = 0; i < mVerts.mSize; ++i) {
            Vertex &vertex = mVerts.mpStorage[i];
            int32_t *bones[3] = {&vertex.bone1, &vertex.bone2, &vertex.bone3};
            float *weights[3] = {&vertex.weight1, &vertex.weight2, &vertex.weight3};
            // -1 is the valid mark for no bone and passes. A refused bone's weight becomes 0 while
            // the vertex's other weights stay as they are.
            for (int32_t b = 0; b < 3; ++b)
                if (*bones[b] < -1 || *bones[b] >= boneCount) {
                    *bones[b] = -1;
                    *weights[b] = 0.0f;
                    ++droppedBones;
                }
        }
    }
    // The console is looked up only when there is something to report, and the repairs stand even
    // if none is found.
    if (ConsoleBase *console = droppedTriangles || droppedBones ? ConsoleFor("Render") : nullptr) {
        if (droppedTriangles)
            *console << "WorkingMesh: " << droppedTriangles << " triangle(s) of \"" << mName
                     << "\" name vertices the mesh lacks; they are dropped.\n";
        if (droppedBones)
            *console << "WorkingMesh: " << droppedBones << " bone index(es) of \"" << mName
                     << "\" name bones the mesh lacks; they become no bone.\n";
    }
    return droppedTriangles == 0 && droppedBones == 0;
}

// ---------------------------------------------------------------------------------------------
// Bone palettes

void WorkingMesh::BuildBonePalettes(int32_t maxBones) {
    // Assigns triangles greedily to palettes of at most maxBones names and renumbers the bones to
    // match. Expects bone indices that still refer to palette 0. The check has to come before the
    // palettes are emptied, since it measures bone indices against palette 0.
    RefuseBadIndices();
    // The names are copied out because the old palettes are emptied next, while the vertices still
    // hold positions in this list.
    DCArray<String> names;
    if (mBonePalettes.mSize > 0)
        names = mBonePalettes.mpStorage[0].mBones;
    for (int32_t p = 0; p < mBonePalettes.mSize; ++p)
        EmptyMeshArray(mBonePalettes.mpStorage[p].mBones);
    EmptyMeshArray(mBonePalettes);
    for (int32_t t = 0; t < mTriangles.mSize; ++t)
        mTriangles.mpStorage[t].bonePalette = -1;
    ComputeVertexUseCounts();

    // A null result stands for no bone: such a slot asks for no room in a palette and is not
    // renumbered later.
    auto nameOf = [&names](int32_t bone) -> const String * {
        return bone >= 0 && bone < names.mSize ? &names.mpStorage[bone] : nullptr;
    };
    // Going shader by shader lets the triangles of one shader fill palettes together. A triangle
    // whose shader is not in mShaders is never visited, so it keeps palette -1 and its old
    // vertices.
    for (int32_t s = 0; s < mShaders.mSize; ++s) {
        for (int32_t t = 0; t < mTriangles.mSize; ++t) {
            if (mTriangles.mpStorage[t].shader != s)
                continue;
            // Three corners with three bones each give at most nine names; the set folds the
            // repeats.
            Set<String> needed;
            for (int32_t c = 0; c < 3; ++c) {
                const Vertex &vertex = mVerts.mpStorage[Corner(mTriangles.mpStorage[t], c)];
                for (int32_t bone : {vertex.bone1, vertex.bone2, vertex.bone3})
                    if (const String *name = nameOf(bone))
                        needed.insert(*name);
            }
            const int32_t count = static_cast<int32_t>(needed.size());
            int32_t chosen = -1;
            int32_t best = -1;
            int32_t bestShared = -1;
            for (int32_t p = 0; p < mBonePalettes.mSize; ++p) {
                const BonePalette &palette = mBonePalettes.mpStorage[p];
                const int32_t shared = palette.CountSharedBones(needed);
                // A palette that already has all the names costs nothing, so the first such one
                // ends the search. A triangle without bones has a count of 0 and takes palette 0
                // if there is one.
                if (shared == count) {
                    chosen = p;
                    break;
                }
                // Shared names are already inside and take no new room. With maxBones 20, a
                // palette of 18 and a triangle needing 4 names of which 1 is shared, 18 + 4 - 1 =
                // 21 does not fit.
                if (palette.mBones.mSize + count - shared > maxBones)
                    continue;
                // Prefers the palette with the most shared names, then the fuller one, which
                // leaves emptier palettes free for triangles with little in common. On a full tie
                // the earlier palette stays.
                if (best < 0 || shared > bestShared ||
                    (shared == bestShared && palette.mBones.mSize > mBonePalettes.mpStorage[best].mBones.mSize)) {
                    best = p;
                    bestShared = shared;
                }
            }
            if (chosen < 0)
                chosen = best;
            if (chosen < 0) {
                // The new palette is not measured against maxBones, so a triangle needing more
                // names than that still gets one. With maxBones at 9 or more this cannot happen.
                mBonePalettes.Push_Back();
                chosen = mBonePalettes.mSize - 1;
            }
            mTriangles.mpStorage[t].bonePalette = chosen;
            // Each corner gets a vertex of its own, because triangles in different palettes may
            // share the old one and need different bone numbers in it.
            for (int32_t c = 0; c < 3; ++c) {
                // The copy is made before the append, which may move the array.
                Vertex copy(mVerts.mpStorage[Corner(mTriangles.mpStorage[t], c)]);
                // Replaces the mesh-wide bone number by the position in the chosen palette: bone
                // 17 becomes 2 if its name is third there. AddBone appends the names the palette
                // lacked.
                for (int32_t *bone : {&copy.bone1, &copy.bone2, &copy.bone3})
                    if (const String *name = nameOf(*bone))
                        *bone = mBonePalettes.mpStorage[chosen].AddBone(*name);
                mVerts.Push_Back(copy);
                Corner(mTriangles.mpStorage[t], c) = mVerts.mSize - 1;
            }
        }
    }
    // Three vertices were added for every triangle handled, and the old ones are mostly
    // unreferenced now. This welds the copies and drops the leftovers. Copies from different
    // palettes may weld if their numbers agree, since the triangle's palette gives the numbers
    // their meaning.
    ConsolidateVerts();
}

// ---------------------------------------------------------------------------------------------
// Consolidation

void WorkingMesh::ConsolidateVerts() {
    // Links each vertex to an earlier equal one, redirects the corners, then rebuilds mVerts from
    // the vertices still in use. Bad triangles must go first, as the corners are used below as
    // unchecked positions.
    RefuseBadIndices();
    ProgressDialog dialog("Consolidating verts...");
    dialog.Create();
    // Taken after the check, which may have removed triangles.
    const int32_t count = mVerts.mSize;
    const int32_t triangles = mTriangles.mSize;

    // Sorts vertices by x + y + z so that just nearby ones are compared. Positions within 0.0001
    // differ in their sum by less than 0.0002, well under the bucket width of 0.0013, so a match
    // lies in the same or the next bucket: sums 0.00129 and 0.00131 fall into buckets 0 and 1.
    Map<float, DCArray<int32_t>> buckets;
    for (int32_t i = 0; i < count; ++i) {
        dialog.SetProgress(static_cast<float>(i) / static_cast<float>(count));
        Vertex &vertex = mVerts.mpStorage[i];
        const float sum = vertex.pos.y + vertex.pos.x + vertex.pos.z;
        const float key = std::floor(sum / 0.0013f);
        buckets[key].Push_Back(i);
        vertex.useCount = 0;
        // -1 marks a vertex without a link; the walks below fill in just the vertices that still
        // have it.
        vertex.mergeIndex = -1;
        vertex.twinIndex = -1;
    }
    DCArray<float> keys;
    // The walk relies on these keys ascending, so that the entry after a bucket is the next higher
    // one in use.
    for (const auto &bucket : buckets)
        keys.Push_Back(bucket.first);

    // One walk over the buckets for each of the two relations.
    auto walk = [&](int32_t Vertex::*link, bool (*match)(const Vertex &, const Vertex &)) {
        std::vector<int32_t> candidates;
        for (int32_t k = 0; k < keys.mSize; ++k) {
            dialog.SetProgress(static_cast<float>(k) / static_cast<float>(keys.mSize));
            const DCArray<int32_t> &own = buckets[keys.mpStorage[k]];
            // The own bucket comes first, so position a means the same vertex in both lists and
            // the search can start at a + 1. The next bucket may lie further off than one step;
            // the match test then rejects its vertices.
            candidates.assign(own.mpStorage, own.mpStorage + own.mSize);
            if (k + 1 < keys.mSize) {
                const DCArray<int32_t> &next = buckets[keys.mpStorage[k + 1]];
                candidates.insert(candidates.end(), next.mpStorage, next.mpStorage + next.mSize);
            }
            for (int32_t a = 0; a < own.mSize; ++a) {
                Vertex &first = mVerts.mpStorage[own.mpStorage[a]];
                // A linked vertex never becomes a target, and a target is never linked afterwards,
                // because searches only look forwards. Links are therefore one step deep and need
                // no chain following.
                if (first.*link != -1)
                    continue;
                for (size_t b = static_cast<size_t>(a) + 1; b < candidates.size(); ++b) {
                    Vertex &second = mVerts.mpStorage[candidates[b]];
                    if (second.*link == -1 && match(first, second))
                        second.*link = own.mpStorage[a];
                }
            }
        }
    };
    // Both walks finish before anything is moved, so their links hold positions in the old vertex
    // order.
    walk(&Vertex::mergeIndex, &Weldable);
    walk(&Vertex::twinIndex, &Twins);

    // One replacement per corner is enough, since a merge target has no merge link of its own.
    for (int32_t t = 0; t < triangles; ++t) {
        dialog.SetProgress(static_cast<float>(t) / static_cast<float>(triangles));
        WorkingMesh::Triangle &triangle = mTriangles.mpStorage[t];
        for (int32_t c = 0; c < 3; ++c)
            if (mVerts.mpStorage[Corner(triangle, c)].mergeIndex != -1)
                Corner(triangle, c) = mVerts.mpStorage[Corner(triangle, c)].mergeIndex;
    }
    // Counted again after the redirection: vertices merged away now have 0, as do those no
    // triangle ever named.
    ComputeVertexUseCounts();

    DCArray<Vertex> old;
    old.Resize(count - old.mCapacity);
    for (int32_t i = 0; i < count; ++i)
        old.Push_Back(std::move(mVerts.mpStorage[i]));
    EmptyMeshArray(mVerts);
    // Maps old positions to new ones, with -1 for dropped vertices. Use counts 2, 0, 1 give 0, -1,
    // 1.
    std::vector<int32_t> renumbered(static_cast<size_t>(count), -1);
    for (int32_t i = 0; i < count; ++i) {
        dialog.SetProgress(static_cast<float>(i) / static_cast<float>(count));
        if (old.mpStorage[i].useCount > 0) {
            // The new position is the size before the append. Survivors keep their relative order.
            renumbered[static_cast<size_t>(i)] = mVerts.mSize;
            mVerts.Push_Back(old.mpStorage[i]);
        }
    }
    for (int32_t t = 0; t < triangles; ++t) {
        dialog.SetProgress(static_cast<float>(t) / static_cast<float>(triangles));
        WorkingMesh::Triangle &triangle = mTriangles.mpStorage[t];
        // Never yields -1: a vertex named by a corner has a count above 0 and was kept.
        for (int32_t c = 0; c < 3; ++c)
            Corner(triangle, c) = renumbered[static_cast<size_t>(Corner(triangle, c))];
    }
    for (int32_t i = 0; i < mVerts.mSize; ++i) {
        dialog.SetProgress(static_cast<float>(i) / static_cast<float>(mVerts.mSize));
        Vertex &vertex = mVerts.mpStorage[i];
        // Twin links still hold old positions and are translated last. If the target was dropped,
        // the link becomes -1, the same as no twin.
        if (vertex.twinIndex >= 0)
            vertex.twinIndex = renumbered[static_cast<size_t>(vertex.twinIndex)];
    }
}

// ---------------------------------------------------------------------------------------------
// Reflection

MetaClassDescription *WorkingMesh::InternalGetMetaClassDescription() {
    using W = WorkingMesh;
    // The storages are static so that they live on after the callback returns. Each entry ties a
    // name to a member's offset, so a renamed or retyped member needs its line here changed too.
    return MetaHelpers::Register<W>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<d_bool> deformable;
        static MetaHelpers::MemberStorage<DCArray<BonePalette>> palettes;
        static MetaHelpers::MemberStorage<DCArray<Shader>> shaders;
        static MetaHelpers::MemberStorage<DCArray<Vertex>> verts;
        static MetaHelpers::MemberStorage<DCArray<Triangle>> triangles;
        static MetaHelpers::MemberStorage<DCArray<Mesh>> meshes;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<W>(&W::mName));
        MetaHelpers::AddMember(description, deformable, "mbDeformable", MetaHelpers::MemberOffset<W>(&W::mbDeformable));
        MetaHelpers::AddMember(description, palettes, "mBonePalettes", MetaHelpers::MemberOffset<W>(&W::mBonePalettes));
        MetaHelpers::AddMember(description, shaders, "mShaders", MetaHelpers::MemberOffset<W>(&W::mShaders));
        MetaHelpers::AddMember(description, verts, "mVerts", MetaHelpers::MemberOffset<W>(&W::mVerts));
        MetaHelpers::AddMember(description, triangles, "mTriangles", MetaHelpers::MemberOffset<W>(&W::mTriangles));
        MetaHelpers::AddMember(description, meshes, "mMeshes", MetaHelpers::MemberOffset<W>(&W::mMeshes));
    });
}

// The order of mBones matters as much as its content, because vertices refer to bones by position
// in it.
MetaClassDescription *WorkingMesh::BonePalette::InternalGetMetaClassDescription() {
    using P = BonePalette;
    return MetaHelpers::Register<P>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<DCArray<String>> bones;
        MetaHelpers::AddMember(description, bones, "mBones", MetaHelpers::MemberOffset<P>(&P::mBones));
    });
}

// Describes the vertex data alone. mergeIndex, twinIndex and useCount are left unregistered;
// ConsolidateVerts resets and recomputes them.
MetaClassDescription *WorkingMesh::Vertex::InternalGetMetaClassDescription() {
    using V = Vertex;
    return MetaHelpers::Register<V>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Vector3> pos, normal, tangent;
        static MetaHelpers::MemberStorage<Color> color;
        static MetaHelpers::MemberStorage<DCArray<Vector2>> uv;
        static MetaHelpers::MemberStorage<int> bone1, bone2, bone3;
        static MetaHelpers::MemberStorage<float> weight1, weight2, weight3;
        MetaHelpers::AddMember(description, pos, "pos", MetaHelpers::MemberOffset<V>(&V::pos));
        MetaHelpers::AddMember(description, normal, "normal", MetaHelpers::MemberOffset<V>(&V::normal));
        MetaHelpers::AddMember(description, color, "color", MetaHelpers::MemberOffset<V>(&V::color));
        MetaHelpers::AddMember(description, uv, "uv", MetaHelpers::MemberOffset<V>(&V::uv));
        MetaHelpers::AddMember(description, bone1, "bone1", MetaHelpers::MemberOffset<V>(&V::bone1));
        MetaHelpers::AddMember(description, bone2, "bone2", MetaHelpers::MemberOffset<V>(&V::bone2));
        MetaHelpers::AddMember(description, bone3, "bone3", MetaHelpers::MemberOffset<V>(&V::bone3));
        MetaHelpers::AddMember(description, weight1, "weight1", MetaHelpers::MemberOffset<V>(&V::weight1));
        MetaHelpers::AddMember(description, weight2, "weight2", MetaHelpers::MemberOffset<V>(&V::weight2));
        MetaHelpers::AddMember(description, weight3, "weight3", MetaHelpers::MemberOffset<V>(&V::weight3));
        MetaHelpers::AddMember(description, tangent, "tangent", MetaHelpers::MemberOffset<V>(&V::tangent));
    });
}

// The index members registered here mean something only together with the mesh's arrays, which
// WorkingMesh registers alongside the triangles.
MetaClassDescription *WorkingMesh::Triangle::InternalGetMetaClassDescription() {
    using T = Triangle;
    return MetaHelpers::Register<T>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int> shader, palette, p1, p2, p3, mesh;
        static MetaHelpers::MemberStorage<float> scale;
        MetaHelpers::AddMember(description, shader, "shader", MetaHelpers::MemberOffset<T>(&T::shader));
        MetaHelpers::AddMember(description, palette, "bonePalette", MetaHelpers::MemberOffset<T>(&T::bonePalette));
        MetaHelpers::AddMember(description, p1, "p1_index", MetaHelpers::MemberOffset<T>(&T::p1_index));
        MetaHelpers::AddMember(description, p2, "p2_index", MetaHelpers::MemberOffset<T>(&T::p2_index));
        MetaHelpers::AddMember(description, p3, "p3_index", MetaHelpers::MemberOffset<T>(&T::p3_index));
        MetaHelpers::AddMember(description, mesh, "idx_mesh", MetaHelpers::MemberOffset<T>(&T::idx_mesh));
        MetaHelpers::AddMember(description, scale, "fLightmapScale", MetaHelpers::MemberOffset<T>(&T::fLightmapScale));
    });
}

// One storage is declared per member, even among members of the same type, and the registered
// names are those of the fields rather than of the local storages.
MetaClassDescription *WorkingMesh::Shader::InternalGetMetaClassDescription() {
    using S = Shader;
    return MetaHelpers::Register<S>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name, diffuse, detail, bump, lightmap, env;
        static MetaHelpers::MemberStorage<Color> diffuseColor, specular, ambient;
        static MetaHelpers::MemberStorage<float> bumpHeight, diffuseCoef, uScale, vScale, eccentricity, reflectivity;
        static MetaHelpers::MemberStorage<int> sheet, meshIdx, alphaMode;
        static MetaHelpers::MemberStorage<d_bool> doubleSided, dontMerge, selfIlluminated;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<S>(&S::mName));
        MetaHelpers::AddMember(description, diffuseColor, "mDiffuseColor", MetaHelpers::MemberOffset<S>(&S::mDiffuseColor));
        MetaHelpers::AddMember(description, specular, "mSpecularColor", MetaHelpers::MemberOffset<S>(&S::mSpecularColor));
        MetaHelpers::AddMember(description, diffuse, "mDiffuseTexture", MetaHelpers::MemberOffset<S>(&S::mDiffuseTexture));
        MetaHelpers::AddMember(description, detail, "mDetailTexture", MetaHelpers::MemberOffset<S>(&S::mDetailTexture));
        MetaHelpers::AddMember(description, bump, "mBumpTexture", MetaHelpers::MemberOffset<S>(&S::mBumpTexture));
        MetaHelpers::AddMember(description, bumpHeight, "mBumpHeight", MetaHelpers::MemberOffset<S>(&S::mBumpHeight));
        MetaHelpers::AddMember(description, diffuseCoef, "mDiffuseCoef", MetaHelpers::MemberOffset<S>(&S::mDiffuseCoef));
        MetaHelpers::AddMember(description, uScale, "mUScale", MetaHelpers::MemberOffset<S>(&S::mUScale));
        MetaHelpers::AddMember(description, vScale, "mVScale", MetaHelpers::MemberOffset<S>(&S::mVScale));
        MetaHelpers::AddMember(description, lightmap, "mLightmapTexture",
                               MetaHelpers::MemberOffset<S>(&S::mLightmapTexture));
        MetaHelpers::AddMember(description, sheet, "mLightmapSheetIndex",
                               MetaHelpers::MemberOffset<S>(&S::mLightmapSheetIndex));
        MetaHelpers::AddMember(description, meshIdx, "mMeshIdx", MetaHelpers::MemberOffset<S>(&S::mMeshIdx));
        MetaHelpers::AddMember(description, doubleSided, "mbDoubleSided", MetaHelpers::MemberOffset<S>(&S::mbDoubleSided));
        MetaHelpers::AddMember(description, eccentricity, "mfEccentricity",
                               MetaHelpers::MemberOffset<S>(&S::mfEccentricity));
        MetaHelpers::AddMember(description, ambient, "mAmbientColor", MetaHelpers::MemberOffset<S>(&S::mAmbientColor));
        MetaHelpers::AddMember(description, dontMerge, "mbDontMergeLightmaps",
                               MetaHelpers::MemberOffset<S>(&S::mbDontMergeLightmaps));
        MetaHelpers::AddMember(description, selfIlluminated, "mbSelfIlluminated",
                               MetaHelpers::MemberOffset<S>(&S::mbSelfIlluminated));
        MetaHelpers::AddMember(description, alphaMode, "mAlphaMode", MetaHelpers::MemberOffset<S>(&S::mAlphaMode));
        MetaHelpers::AddMember(description, env, "mEnvTexture", MetaHelpers::MemberOffset<S>(&S::mEnvTexture));
        MetaHelpers::AddMember(description, reflectivity, "mfReflectivity",
                               MetaHelpers::MemberOffset<S>(&S::mfReflectivity));
    });
}

// The blur amount is the one member registered for a mesh entry.
MetaClassDescription *WorkingMesh::Mesh::InternalGetMetaClassDescription() {
    using M = Mesh;
    return MetaHelpers::Register<M>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<float> blur;
        MetaHelpers::AddMember(description, blur, "mfLightmapBlur", MetaHelpers::MemberOffset<M>(&M::mfLightmapBlur));
    });
}
