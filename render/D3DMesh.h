#pragma once
// The mesh resource ("d3dmesh"): vertex streams and one index buffer, cut into triangle sets that
// each carry their shaders, textures, material values and index range, plus the bone palettes of
// skinned meshes and a per-vertex alpha stream made at run time. Agents name a mesh in their
// "D3D Mesh" key; every agent drawing it shares it.
//
// The nine vertex-stream slots, in file order: 0 positions, 1 normals, 2 blend weights, 3 bone
// indices (one colour word per vertex), 4 texture coordinates, 5 second texture coordinates,
// 6 and 7 carried but never drawn, 8 tangents. Slot 0 gives the vertex count.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "render/ShaderParams.h"
#include "resource/Handle.h"

class D3DIndexBuffer;
class D3DPixelShader;
class D3DShader;
class D3DTexture;
class D3DVertexBuffer;
class MetaStream;
class Skeleton;
class WorkingMesh;

class D3DMesh {
public:
    enum : int32_t {
        kNumVertexBuffers = 9,
        eSlot_Position = 0,
        eSlot_Normal = 1,
        eSlot_BlendWeight = 2,
        eSlot_BoneIndex = 3,
        eSlot_TexCoord = 4,
        eSlot_TexCoord2 = 5,
        eSlot_Tangent = 8,
        // The bone matrices one palette may fill: vertex-shader registers c24 to c95.
        kMaxPaletteEntries = 18,
    };

    class PaletteEntry {
    public:
        static MetaClassDescription *InternalGetMetaClassDescription();

        String mBoneName;
        // The bone's index in the skeleton the mesh is drawn with; -1 when it has none.
        int32_t mSkeletonIndex = -1;
    };

    class TriangleSet : public ShaderParams {
    public:
        TriangleSet();
        TriangleSet(const TriangleSet &other);
        TriangleSet &operator=(const TriangleSet &other);
        ~TriangleSet();

        // The name, and the shader of that name; true when one was found.
        bool SetVertexShader(const String &name);
        bool SetPixelShader(const String &name);
        // Draws the set's indexed triangles: its list, then each strip, with whatever is bound.
        void DrawPrimitives() const;

        float GetBumpHeight() const override { return mfBumpHeight; }
        D3DTexture *GetBumpMap() const override { return mhBumpMap.GetObject(); }
        D3DTexture *GetLightMap() const override { return mhLightMap.GetObject(); }
        float GetEccentricity() const override { return mfEccentricity; }
        Color GetSpecularColor() const override { return mSpecularColor; }
        Color GetAmbientColor() const override { return mAmbientColor; }
        bool IsSelfIlluminated() const override { return mbSelfIlluminated.mValue != 0; }
        int GetAlphaMode() const override { return mAlphaMode; }
        D3DTexture *GetEnvMap() const override { return mhEnvMap.GetObject(); }
        float GetReflectivity() const override { return mfReflectivity; }
        D3DXMATRIX *GetProjectionMatrix() const override;
        D3DXMATRIX *GetViewMatrix() const override;
        D3DXMATRIX *GetWorldMatrix() const override;
        Vector3 GetCenter() const override;
        const String &GetLightingGroup() const override { return mLightingGroup; }

        // The members, then the vertex shader's name and, with mbHasPixelShader_RemoveMe, the
        // pixel shader's; both shaders are bound by name, reading or writing.
        static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs);
        static MetaClassDescription *InternalGetMetaClassDescription();

        String mVertexShaderName;
        String mPixelShaderName;
        Ptr<D3DShader> mpVertexShader;
        int32_t mBonePaletteIndex = -1;
        int32_t mGeometryFormat = 0;
        int32_t mMinVertIndex = 0;
        int32_t mMaxVertIndex = 0;
        int32_t mStartIndex = 0;
        int32_t mNumPrimitives = 0;
        String mLightingGroup;
        BoundingBox mBoundingBox;
        Handle<D3DTexture> mhDiffuseMap;
        Handle<D3DTexture> mhDetailMap;
        Handle<D3DTexture> mhLightMap;
        Handle<D3DTexture> mhBumpMap;
        Ptr<D3DPixelShader> mpPixelShader;
        d_bool mbHasPixelShader_RemoveMe;
        // Strip k runs from entry k to entry k + 1; empty without strips.
        DCArray<int> mTriStrips;
        int32_t mNumTotalIndices = 0;
        d_bool mbDoubleSided;
        float mfBumpHeight = 1.0f;
        Handle<D3DTexture> mhEnvMap;
        float mfEccentricity = 0.0f;
        Color mSpecularColor;
        Color mAmbientColor;
        d_bool mbSelfIlluminated;
        int32_t mAlphaMode = 3;
        float mfReflectivity = 0.0f;
        // The position of the diffuse map's name in the mesh's texture list.
        int32_t mTextureIndex = -1;
    };

    D3DMesh();
    virtual ~D3DMesh();
    D3DMesh(const D3DMesh &) = delete;
    D3DMesh &operator=(const D3DMesh &) = delete;

    int32_t GetVertCount() const;
    // The diffuse, light and bump maps that load, by name.
    Set<String> GetTextureNames() const;
    // Each palette entry's skeleton index, by bone name; -1 for every entry without a skeleton.
    void ResolveBonePalettes(Handle<Skeleton> &skeleton);
    void SetVertexShader(const String &name);

    // The per-vertex alpha stream; each operation but the first makes it (all 1.0) when missing.
    void CreateAlphaBuffer();
    float GetAverageAlphaBuffer();
    void SetAlphaBuffer(float value);
    // Vertices nearer than radius to the point get (1 - d / radius)^2 x amount added, clamped to
    // [0, 1].
    void AdjustAlphaBuffer(const Vector3 &point, float radius, float amount);

    // Builds the mesh from a working mesh (WorkingMeshConversion). The flag and the two numbers a
    // script call passes along are read by nothing.
    void ConvertFromWorkingMesh(WorkingMesh &mesh, bool flag, float first, float second);

    // Gives every triangle set its own run of vertices and of 16-bit indices, in set order; strip
    // offsets move with their set.
    void GroupVerticesByTriangleSet();

    // Textures of meshes being built from source images; nothing in the running game calls these.
    // The texture resource of a source image ("dir/wall.tga" gives "wall.d3dtx", "bmap_wall.d3dtx"
    // as a bump map), made and imported the first time its name is met; names already imported
    // only give their handle. An empty source gives an empty handle.
    static Handle<D3DTexture> ImportTexture(Set<String> &imported, const String &source, bool mipMapped,
                                            bool compress, bool bumpMap);
    // A new A8R8G8B8 texture of the image (a 512 x 512 opaque white one when it cannot be read)
    // whose texels of alpha above 7 get alpha 127. The caller owns it.
    static D3DTexture *LoadTextureOrWhite(const String &name);
    // Copies the overlay's texels of alpha above 7 over the texture's, where both have texels;
    // the texture must be A8R8G8B8, the overlay is converted to it.
    static void OverlayOpaqueTexels(D3DTexture &texture, D3DTexture &overlay);

    D3DIndexBuffer *GetIndexBuffer() const { return mpIndexBuffer; }
    D3DVertexBuffer *GetVertexBuffer(int32_t slot) const {
        return slot >= 0 && slot < kNumVertexBuffers ? mpVertexBuffers[slot] : nullptr;
    }
    D3DVertexBuffer *GetAlphaBuffer() const { return mpAlphaBuffer; }
    // Takes ownership; the previous buffer is deleted.
    void SetIndexBuffer(D3DIndexBuffer *buffer);
    void SetVertexBuffer(int32_t slot, D3DVertexBuffer *buffer);

    // Fills mTextureList and each set's mTextureIndex from the sets' diffuse-map names.
    void BuildTextureList();
    // Each set's box from the positions its list part names; zero without list triangles.
    void ComputeBoundingBoxes();

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *pClass,
                                               const MetaMemberDescription *pMember, void *pArgs);
    static void MetaOperation_OpenEditor(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName;
    d_bool mbDeformable;
    DCArray<TriangleSet> mTriangleSets;
    DCArray<DCArray<PaletteEntry>> mBonePalettes;
    d_bool mbLightmaps;
    DCArray<String> mTextureList;

private:
    // What a read brought is consistent and in range; the first fault fails the stream with a
    // console line.
    bool Validate(MetaStream &stream);
    void SerializeBuffers(MetaStream &stream);
    // Reverses the byte order of each of slot 3's words.
    void ReverseBoneWords();

    D3DIndexBuffer *mpIndexBuffer = nullptr;
    D3DVertexBuffer *mpVertexBuffers[kNumVertexBuffers] = {};
    D3DVertexBuffer *mpAlphaBuffer = nullptr;
};
