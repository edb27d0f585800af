#pragma once
// The editable form of a mesh: flat arrays of bone palettes, materials, vertices, triangles and
// per-mesh records, plain reflected data read from and written to working-mesh files. It is the
// input of the conversion into a D3DMesh; no object cache holds working meshes.
#include <cstdint>

#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"

class WorkingMesh {
public:
    class BonePalette {
    public:
        // The first entry of exactly that name; -1 when none.
        int32_t FindBone(const String &name) const;
        // The first entry of that name, appended when absent.
        int32_t AddBone(const String &name);
        // How many of the names occur in the palette.
        int32_t CountSharedBones(const Set<String> &names) const;

        static MetaClassDescription *InternalGetMetaClassDescription();

        DCArray<String> mBones;
    };

    class Vertex {
    public:
        Vertex() = default;
        Vertex(const Vertex &other);
        Vertex &operator=(const Vertex &other);

        static MetaClassDescription *InternalGetMetaClassDescription();

        Vector3 pos;
        Vector3 normal;
        Vector3 tangent;
        Color color;
        DCArray<Vector2> uv;
        int32_t bone1 = -1;
        int32_t bone2 = -1;
        int32_t bone3 = -1;
        float weight1 = 0.0f;
        float weight2 = 0.0f;
        float weight3 = 0.0f;
        // Run-time only, never stored: the vertex this one is welded into during consolidation,
        // an earlier equal vertex apart from tangent, colour and further coordinates, and the
        // number of triangle corners naming it.
        int32_t mergeIndex = -1;
        int32_t twinIndex = -1;
        int32_t useCount = 0;
    };

    class Triangle {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        int32_t shader = -1;
        int32_t bonePalette = -1;
        int32_t p1_index = -1;
        int32_t p2_index = -1;
        int32_t p3_index = -1;
        int32_t idx_mesh = -1;
        float fLightmapScale = 1.0f;
    };

    class Shader {
    public:
        // The identity test of AddShader.
        bool SameAs(const Shader &other) const;

        static MetaClassDescription *InternalGetMetaClassDescription();

        String mName;
        Color mDiffuseColor;
        Color mSpecularColor;
        Color mAmbientColor;
        String mDiffuseTexture;
        String mDetailTexture;
        String mBumpTexture;
        String mLightmapTexture;
        d_bool mbDontMergeLightmaps;
        int32_t mLightmapSheetIndex = -1;
        float mBumpHeight = 0.0f;
        float mDiffuseCoef = 1.0f;
        float mUScale = 1.0f;
        float mVScale = 1.0f;
        int32_t mMeshIdx = -1;
        d_bool mbDoubleSided;
        float mfEccentricity = 2.0f;
        d_bool mbSelfIlluminated;
        int32_t mAlphaMode = 0;
        String mEnvTexture;
        float mfReflectivity = 0.0f;
    };

    class Mesh {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        float mfLightmapBlur = 0.0f;
    };

    WorkingMesh() = default;

    // The index of the first stored shader the same as this one; a copy is appended when none is.
    int32_t AddShader(const Shader &shader);
    // The bone's index in palette 0 (made when there is no palette), appended when absent.
    int32_t AddBone(const String &name);
    void ClearVertexUseCounts();
    void ComputeVertexUseCounts();
    // Splits the bones into palettes of at most maxBones, gives each triangle one and its own
    // vertex copies, then consolidates.
    void BuildBonePalettes(int32_t maxBones);
    // Welds equal vertices, drops unused ones and records each vertex's twin.
    void ConsolidateVerts();
    // What a damaged file may hold: triangles with a corner outside the vertices are dropped, and
    // vertex bone indices outside palette 0's names become -1 with weight 0; the console says how
    // many of each. Answers whether everything was in range.
    bool RefuseBadIndices();

    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    d_bool mbDeformable;
    DCArray<BonePalette> mBonePalettes;
    DCArray<Shader> mShaders;
    DCArray<Vertex> mVerts;
    DCArray<Triangle> mTriangles;
    DCArray<Mesh> mMeshes;
};
