#pragma once
// Where agents may stand and walk in a scene: a triangle mesh in world space ("wbox" files), with
// the data derived from it (unit vectors, neighbour links, corner offsets for shrinking by an
// agent radius) and the point, ray and path queries built on that data.
#include <cstdint>

#include "core/DCArray.h"
#include "core/Flags.h"
#include "core/SArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"

class MetaClassDescription;
class MetaMemberDescription;
class WalkPath;

class WalkBoxes {
public:
    enum : int32_t {
        eVert_Selected = 0x1,
        eVert_SplitCopy = 0x4,
        eTri_Selected = 0x1,
        eTri_Visited = 0x10,
        eTri_NoPick = 0x20,
        eEdge_HasNeighbour = 0x2,
    };

    struct Vert {
        Flags mFlags;
        Vector3 mPos;
        static MetaClassDescription *InternalGetMetaClassDescription();
    };
    struct Quad {
        SArray<int, 4> mVerts{};
        static MetaClassDescription *InternalGetMetaClassDescription();
    };
    struct Edge {
        int32_t mEdgeFlags = 0; // not stored
        int32_t mV1 = 0;
        int32_t mV2 = 0;
        int32_t mEdgeDest = -1;
        int32_t mEdgeDestEdge = 0;
        int32_t mEdgeDir = 0;
        float mMaxRadius = 0.0f;
        static MetaClassDescription *InternalGetMetaClassDescription();
    };
    struct Tri {
        Flags mFlags;
        int32_t mNormal = -1;
        int32_t mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int, 3> mVerts{};
        SArray<Edge, 3> mEdgeInfo{};
        SArray<int, 3> mVertOffsets{};
        SArray<float, 3> mVertScales{};
        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    WalkBoxes() = default;

    static MetaClassDescription *InternalGetMetaClassDescription();
    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);

    void UpdateDerivedData();
    int AddNormal(const Vector3 &v);
    int AddVert(const Vector3 &pos, bool forceNew);
    int AddTri(Vector3 p0, Vector3 p1, Vector3 p2, bool forceNew);

    bool ClosestPointInTri(int tri, const Vector3 &point, float radius, Vector3 *out) const;
    bool IsPointInTri(int tri, const Vector3 &point) const;
    int FindTriContaining(const Vector3 &point) const;
    int PickTri(const Vector3 &origin, const Vector3 &dir) const;
    bool GetPosOnWalkBoxes(const Vector3 &point, float radius, Vector3 *out) const;
    bool IntersectRay(const Vector3 &origin, const Vector3 &dir, float radius, Vector3 *out) const;

    Vector3 EdgeCrossingPoint(int tri, int edge, float radius, const Vector3 &from, const Vector3 &to) const;
    // The search elements a path search may make for each triangle before it gives up.
    static constexpr int32_t kMaxSearchElementsPerTri = 64;
    void FindPath(const Vector3 &start, const Vector3 &goal, float radius, WalkPath *path, bool allowPartial);

    // Editing.
    void SelectVert(int vert, bool clearOthers);
    void SelectTri(int tri, bool clearOthers);
    void SelectTrisOfSelectedVerts();
    Set<int> GetSelectedVerts() const;
    Set<int> GetSelectedTris() const;
    Set<int> GetVertsOfSelectedTris() const;
    Set<int> GetTrisUsingVert(int vert) const;
    int PickVert(const Vector3 &origin, const Vector3 &dir) const;
    Set<int> GetEdgeVertsNearRay(const Vector3 &origin, const Vector3 &dir) const;
    // Adjusts a drag of the selected vertices: snapping onto vertices and edges, and no flipped triangle.
    void ConstrainVertMove(Vector3 &offset, bool snap) const;
    void MoveSelectedVerts(const Vector3 &offset);
    void SplitSelectedVerts();
    void RemoveTri(int tri);
    void RemoveOrphanVerts();
    void MergeDuplicateVerts();

    // A triangle whose corners do not span an area holds no point.
    bool IsDegenerate(int tri) const;
    const Vector3 &Corner(const Tri &tri, int k) const { return mVerts.mpStorage[tri.mVerts[k % 3]].mPos; }

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3> mNormals;
    DCArray<Quad> mQuads;

private:
    // Finds the point of a growing array that a scan in index order would find near a position.
    class PointLookup;

    // AddTri without the derivation, for adding many triangles and deriving once after them; with a
    // lookup of every vertex, vertices are found through it (and the ones added go into it).
    int AppendTri(const Vector3 &p0, const Vector3 &p1, const Vector3 &p2, bool forceNew,
                  PointLookup *verts = nullptr);
    // AddNormal through the lookup that holds every entry of mNormals.
    int AddNormal(const Vector3 &v, PointLookup &normals);
    void DeriveNeighbours();
    void DeriveBorderCorners(PointLookup &normals);
    // Removes the triangle and renumbers the buddy and neighbour indices that named later ones.
    void EraseTri(int tri);
    // Drops triangles and quads naming vertices that do not exist; answers how many went.
    int32_t DropBadVertexRefs();
};
