/*
 * Turns a working mesh into the triangle sets, index buffer and vertex streams of a D3DMesh.
 * Convert first cleans the source and then re-palettes or welds it; as these steps change the
 * vertices, the count is tested only afterwards, and the target is touched only once that test has
 * passed. Triangles are gathered by material and palette, and each group becomes one triangle set,
 * with the indices of all sets in one list. The streams come last, each filled through Stream by a
 * lambda that writes one vertex. Indices and streams share one vertex numbering, so the source's
 * vertices must not move after the grouping.
 */
#include "render/WorkingMeshConversion.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/ConsoleBase.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "render/D3DVertexBuffer.h"
#include "render/StripifyTriangleSet.h"
#include "render/WorkingMesh.h"

namespace {

// A texture handle's name for a source image: its file name, as a texture resource.
String TextureName(const String &source) {
    if (source.empty())
        return String();
    // The directory goes and the extension is replaced: art/wall.tga becomes wall.d3dtx.
    String name = String::GetFileName(source);
    String::SetExtension(name, "d3dtx");
    return name;
}

// Expects RefuseBadIndices to have run: a bone index outside palette 0 is -1 by then, so an index
// of 0 or more names a real bone. Bones that no vertex names do not make a mesh skinned.
bool Skinned(const WorkingMesh &mesh) {
    if (mesh.mBonePalettes.mSize == 0 || mesh.mBonePalettes.mpStorage[0].mBones.mSize == 0)
        return false;
    for (int32_t i = 0; i < mesh.mVerts.mSize; ++i) {
        const WorkingMesh::Vertex &v = mesh.mVerts.mpStorage[i];
        if (v.bone1 >= 0 || v.bone2 >= 0 || v.bone3 >= 0)
            return true;
    }
    return false;
}

void Material(D3DMesh::TriangleSet &set, const WorkingMesh::Shader &shader, bool skinned) {
    set.mhDiffuseMap = TextureName(shader.mDiffuseTexture);
    set.mhDetailMap = TextureName(shader.mDetailTexture);
    set.mhLightMap = TextureName(shader.mLightmapTexture);
    set.mhBumpMap = TextureName(shader.mBumpTexture);
    set.mhEnvMap = TextureName(shader.mEnvTexture);
    set.mbDoubleSided = shader.mbDoubleSided;
    set.mfBumpHeight = shader.mBumpHeight;
    set.mfEccentricity = shader.mfEccentricity;
    set.mSpecularColor = shader.mSpecularColor;
    set.mAmbientColor = shader.mAmbientColor;
    set.mbSelfIlluminated = shader.mbSelfIlluminated;
    set.mAlphaMode = shader.mAlphaMode;
    set.mfReflectivity = shader.mfReflectivity;
    const char *vertex = skinned ? "SimpleDeform" : "Simple";
    const char *pixel = "Simple";
    // The first match decides: bump map, then lightmap, then environment map. The lightmap branch
    // is for unskinned meshes only, so a skinned one with a lightmap and an environment map gets
    // EnvDeform, and with a lightmap alone SimpleDeform. Skinning changes the vertex shader's name
    // but not the pixel shader's.
    if (!shader.mBumpTexture.empty()) {
        vertex = skinned ? "BumpDeform" : "Bump";
        pixel = "Bump";
    } else if (!shader.mLightmapTexture.empty() && !skinned) {
        vertex = pixel = "Lightmap";
    } else if (!shader.mEnvTexture.empty()) {
        vertex = skinned ? "EnvDeform" : "Env";
        pixel = "Env";
    }
    set.mVertexShaderName = vertex;
    set.mPixelShaderName = pixel;
    set.SetVertexShader(set.mVertexShaderName);
    set.SetPixelShader(set.mPixelShaderName);
}

// Returns a new buffer, which Convert hands to SetVertexBuffer. fill(i, out) must write all size
// bytes: the one scratch vertex is reused, and a gap would keep the bytes of vertex i - 1. With a
// count of 0 the buffer is created but not locked.
template <class Fill> D3DVertexBuffer *Stream(int32_t count, int32_t size, int32_t type, Fill fill) {
    auto *buffer = new D3DVertexBuffer;
    buffer->Create(count, size, type);
    // The vertices are made in host order, as the buffer holds them, and go in one by one.
    std::vector<uint8_t> vertex(static_cast<size_t>(size));
    if (count > 0 && buffer->Lock(false)) {
        for (int32_t i = 0; i < count; ++i) {
            fill(i, vertex.data());
            buffer->SetVertex(i, vertex.data());
        }
        buffer->Unlock();
    }
    return buffer;
}

// Packs the values end to end, so their number must match the stream's vertex size: three for 12
// bytes, two for 8.
void Floats(uint8_t *out, std::initializer_list<float> values) {
    for (float value : values) {
        std::memcpy(out, &value, sizeof(value));
        out += sizeof(value);
    }
}

// A bone index as the skinning shaders read it: four times the palette entry, one byte.
uint32_t BoneByte(int32_t bone) { return bone >= 0 ? static_cast<uint32_t>(bone * 4) & 0xFF : 0; }

} // namespace

bool WorkingMeshConversion::Convert(D3DMesh &target, WorkingMesh &source) {
    // Comes before everything else because the steps below index by triangle corners and bones.
    // The answer is not needed: what was out of range is dropped or reset, and the rest is
    // converted.
    source.RefuseBadIndices();
    const bool skinned = Skinned(source);
    if (skinned)
        source.BuildBonePalettes(D3DMesh::kMaxPaletteEntries);
    else
        source.ConsolidateVerts();
    // Read only now, since palettes and welding add or remove vertices. Exactly 0x10000 vertices
    // still pass, the highest index then being 65535.
    const int32_t count = source.mVerts.mSize;
    if (count > 0x10000) {
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "ConvertFromWorkingMesh: \"" << source.mName << "\" has " << count
                     << " vertices, more than 16-bit indices reach.\n";
        return false;
    }

    // Triangles by material, then palette; triangles of no material share a default one.
    std::map<std::pair<int32_t, int32_t>, std::vector<uint16_t>> groups;
    for (int32_t t = 0; t < source.mTriangles.mSize; ++t) {
        const WorkingMesh::Triangle &triangle = source.mTriangles.mpStorage[t];
        // A material index outside mShaders becomes -1, and the map sorts by material first.
        // Skinned triangles with the pairs (1,0), (0,1), (-1,0) and (0,0) therefore give sets in
        // the order (-1,0), (0,0), (0,1), (1,0).
        const int32_t shader = triangle.shader >= 0 && triangle.shader < source.mShaders.mSize ? triangle.shader : -1;
        std::vector<uint16_t> &list = groups[{shader, skinned ? triangle.bonePalette : -1}];
        for (int32_t corner : {triangle.p1_index, triangle.p2_index, triangle.p3_index})
            list.push_back(static_cast<uint16_t>(corner));
    }

    // Nothing of the target is touched before here.
    while (target.mTriangleSets.mSize > 0)
        target.mTriangleSets.RemoveElement(target.mTriangleSets.mSize - 1);
    while (target.mBonePalettes.mSize > 0)
        target.mBonePalettes.RemoveElement(target.mBonePalettes.mSize - 1);
    target.mbDeformable = d_bool(skinned);
    if (skinned) {
        // The order is kept, since sets refer to palettes by position and vertices refer to bones
        // by position within their palette.
        for (int32_t p = 0; p < source.mBonePalettes.mSize; ++p) {
            DCArray<D3DMesh::PaletteEntry> &palette = target.mBonePalettes.Push_Back();
            const DCArray<String> &bones = source.mBonePalettes.mpStorage[p].mBones;
            for (int32_t b = 0; b < bones.mSize; ++b)
                palette.Push_Back().mBoneName = bones.mpStorage[b];
        }
    }

    const WorkingMesh::Shader fallback;
    std::vector<uint16_t> indices;
    for (const auto &[key, list] : groups) {
        D3DMesh::TriangleSet &set = target.mTriangleSets.Push_Back();
        Material(set, key.first >= 0 ? source.mShaders.mpStorage[key.first] : fallback, skinned);
        set.mBonePaletteIndex = key.second;
        StripifyTriangleSet(list, set, indices);
        // The range is taken from the triangle list: corners 4, 9 and 6 give 4 to 9. On an empty
        // list min_element would return end(), which must not be dereferenced.
        if (!list.empty()) {
            set.mMinVertIndex = *std::min_element(list.begin(), list.end());
            set.mMaxVertIndex = *std::max_element(list.begin(), list.end());
        }
    }

    auto *indexBuffer = new D3DIndexBuffer;
    indexBuffer->Create(static_cast<int32_t>(indices.size()), 101);
    if (!indices.empty() && indexBuffer->Lock(false)) {
        for (size_t i = 0; i < indices.size(); ++i)
            indexBuffer->SetIndex(static_cast<int32_t>(i), indices[i]);
        indexBuffer->Unlock();
    }
    target.SetIndexBuffer(indexBuffer);

    const WorkingMesh::Vertex *verts = source.mVerts.mpStorage;
    bool secondCoordinates = false, tangents = false;
    // A single vertex with a second coordinate or a non-zero tangent gives the whole mesh that
    // stream.
    for (int32_t i = 0; i < count; ++i) {
        secondCoordinates = secondCoordinates || verts[i].uv.mSize > 1;
        const Vector3 &t = verts[i].tangent;
        tangents = tangents || t.x != 0.0f || t.y != 0.0f || t.z != 0.0f;
    }
    // Every slot is emptied first, so a target that was filled before keeps no old stream in a
    // slot this mesh leaves out.
    for (int32_t slot = 0; slot < D3DMesh::kNumVertexBuffers; ++slot)
        target.SetVertexBuffer(slot, nullptr);
    target.SetVertexBuffer(D3DMesh::eSlot_Position, Stream(count, 12, D3DVertexBuffer::eType_Position, [&](int32_t i, uint8_t *out) {
        Floats(out, {verts[i].pos.x, verts[i].pos.y, verts[i].pos.z});
    }));
    target.SetVertexBuffer(D3DMesh::eSlot_Normal, Stream(count, 12, D3DVertexBuffer::eType_Normal, [&](int32_t i, uint8_t *out) {
        Floats(out, {verts[i].normal.x, verts[i].normal.y, verts[i].normal.z});
    }));
    if (skinned) {
        target.SetVertexBuffer(D3DMesh::eSlot_BlendWeight,
                               Stream(count, 12, D3DVertexBuffer::eType_BlendWeight, [&](int32_t i, uint8_t *out) {
                                   const WorkingMesh::Vertex &v = verts[i];
                                   // A weight without a bone counts as 0 and the others are scaled
                                   // to sum to 1: 0.5 and 0.25 with no third bone become 2/3, 1/3
                                   // and 0. A vertex with no weight at all goes wholly to its
                                   // first bone byte, which is 0 when it has no bone.
                                   const float w1 = v.bone1 >= 0 ? v.weight1 : 0.0f;
                                   const float w2 = v.bone2 >= 0 ? v.weight2 : 0.0f;
                                   const float w3 = v.bone3 >= 0 ? v.weight3 : 0.0f;
                                   const float sum = w1 + w2 + w3;
                                   if (sum > 0.0f)
                                       Floats(out, {w1 / sum, w2 / sum, w3 / sum});
                                   else
                                       Floats(out, {1.0f, 0.0f, 0.0f});
                               }));
        target.SetVertexBuffer(D3DMesh::eSlot_BoneIndex, Stream(count, 4, 0, [&](int32_t i, uint8_t *out) {
            const WorkingMesh::Vertex &v = verts[i];
            // Bones 2, 5 and -1 give 8, 20 and 0, packed as 0x1408. The 0 of an absent bone also
            // means palette entry 0, but its weight above is 0 whenever another bone carries
            // weight.
            const uint32_t word = BoneByte(v.bone1) | BoneByte(v.bone2) << 8 | BoneByte(v.bone3) << 16;
            std::memcpy(out, &word, sizeof(word));
        }));
    }
    target.SetVertexBuffer(D3DMesh::eSlot_TexCoord, Stream(count, 8, D3DVertexBuffer::eType_TexCoord, [&](int32_t i, uint8_t *out) {
        const Vector2 uv = verts[i].uv.mSize > 0 ? verts[i].uv.mpStorage[0] : Vector2();
        Floats(out, {uv.x, uv.y});
    }));
    if (secondCoordinates)
        target.SetVertexBuffer(D3DMesh::eSlot_TexCoord2, Stream(count, 8, D3DVertexBuffer::eType_TexCoord, [&](int32_t i, uint8_t *out) {
            const Vector2 uv = verts[i].uv.mSize > 1 ? verts[i].uv.mpStorage[1] : Vector2();
            Floats(out, {uv.x, uv.y});
        }));
    if (tangents)
        target.SetVertexBuffer(D3DMesh::eSlot_Tangent, Stream(count, 12, 0, [&](int32_t i, uint8_t *out) {
            Floats(out, {verts[i].tangent.x, verts[i].tangent.y, verts[i].tangent.z});
        }));
    target.BuildTextureList();
    target.ComputeBoundingBoxes();
    return true;
}
