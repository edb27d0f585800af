#pragma once
// The logo library's drawable geometry: per-vertex arrays in client memory and index groups, each
// drawn with one GL call. Groups are built through the library-wide loading group.
#include "logo/Core/TypedMap.h"
#include "logo/Core/Vec3.h"
#include "logo/Rendering/IndexGroup.h"

#include <cstdint>

class StaticMesh {
public:
    StaticMesh() = default;
    ~StaticMesh();
    StaticMesh(const StaticMesh &) = delete;
    StaticMesh &operator=(const StaticMesh &) = delete;

    // Each getter returns its array or null; with create set it first allocates an absent array
    // for the vertex count (null when that fails or there are no vertices).
    float *GetPositions(bool create = false);
    float *GetNormals(bool create = false);
    uint8_t *GetColours(bool create = false);
    float *GetTexCoords(int32_t set, bool create = false);
    float *GetAttribute6(bool create = false);
    uint8_t *GetAttribute7(bool create = false);

    int32_t GetVertexCount() const { return mVertexCount; }
    // Stores n and resizes every existing array to it; false (and no vertices, no arrays) when an
    // array cannot be allocated or n is negative.
    bool SetVertexCount(int32_t n);
    uint32_t GetGroupCount() const { return mGroups.Count(); }
    IndexGroup *GetGroup(uint32_t index);

    // The loading group, one for the whole library.
    static void BeginGroup();
    static void BeginEditGroup(StaticMesh *mesh, int32_t n);
    static void SetPrimitiveType(uint32_t type);
    static uint32_t GetPrimitiveType();
    static uint16_t *GetIndexes16(uint32_t n);
    static uint32_t *GetIndexes32(uint32_t n);
    static const uint32_t *GetLoadingIndexes32();
    static uint32_t GetIndexCount();
    static uint32_t GetLoadingBytesPerIndex();
    static void SetRange(uint32_t first, uint32_t end);
    static void EndGroup(StaticMesh *mesh);

    void Draw();
    // The centre of the box around the positions; the origin for a mesh without vertices.
    Vec3 GetBoundsCentre();
    // A normal for every vertex a triangle uses: the direction from the centre to the triangle's
    // first vertex.
    void ComputeNormals();

private:
    template <class T> T *Array(T *&array, uint32_t components, bool create);

    Tovik::TypedArray<IndexGroup *> mGroups;
    int32_t mVertexCount = 0;
    float *mPositions = nullptr;
    float *mNormals = nullptr;
    uint8_t *mColours = nullptr;
    float *mTexCoords[4] = {nullptr, nullptr, nullptr, nullptr};
    float *mAttribute6 = nullptr;
    uint8_t *mAttribute7 = nullptr;
};
