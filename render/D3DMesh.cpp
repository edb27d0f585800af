/*
 * Implements a mesh drawn as triangle sets over one shared index buffer and several parallel
 * vertex buffers, one slot for each kind of vertex data. Serializing runs the reflected members
 * first, then the buffers, then rebuilds the texture list; a mesh being read is then validated
 * and, if accepted, gets its bounding boxes from its positions. Triangle sets refer to indices and
 * vertices by number, so code that rebuilds the buffers must renumber the sets too, as the
 * regrouping step does. The mesh owns its buffers through raw pointers, and their data can be
 * reached only between a lock and its unlock. A separate alpha buffer, made on first use, holds
 * one float per vertex. The rest prepares textures for meshes being built and registers the
 * descriptions that drive the serialization.
 */
#include "render/D3DMesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "animation/Skeleton.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DIndexBuffer.h"
#include "render/D3DPixelShader.h"
#include "render/D3DShader.h"
#include "render/D3DTexture.h"
#include "render/D3DVertexBuffer.h"
#include "render/RenderDevice.h"
#include "render/WorkingMeshConversion.h"
#include "resource/CachedObjInterface.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(D3DMesh, "d3dmesh");

namespace {

// The stream travels as the operation's untyped argument; the serialize handlers below cast that
// argument straight back to MetaStream, so nothing else may be passed in its place.
template <class T> void SerializeObject(T &object, MetaStream &stream) {
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
}

// The buffer must be locked and the vertex in range, as neither is checked here. The position is
// the first 12 bytes of the vertex and the stride may be larger: with mVertSize 16, vertex 3 is
// read from byte 48.
Vector3 PositionAt(const D3DVertexBuffer &positions, int32_t vertex) {
    float xyz[3];
    std::memcpy(xyz, positions.mpLockedData + static_cast<size_t>(vertex) * static_cast<size_t>(positions.mVertSize),
                sizeof(xyz));
    return Vector3(xyz[0], xyz[1], xyz[2]);
}

// Steps by whole floats and ignores mVertSize, so it fits only a tightly packed buffer such as the
// 4-byte one CreateAlphaBuffer makes. The buffer must be locked for as long as the pointer is
// used.
float *AlphaAt(D3DVertexBuffer &alpha, int32_t vertex) {
    return reinterpret_cast<float *>(alpha.mpLockedData) + vertex;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Triangle sets

D3DMesh::TriangleSet::TriangleSet() : mLightingGroup("default") {}

// The base is copied by its own constructor; the set's members start at their defaults and are
// then filled by the assignment operator.
D3DMesh::TriangleSet::TriangleSet(const TriangleSet &other) : ShaderParams(other) { *this = other; }

// Copies member by member, so a member added to the type must be listed here as well. Otherwise
// both assigned and copy-constructed sets would miss it.
D3DMesh::TriangleSet &D3DMesh::TriangleSet::operator=(const TriangleSet &other) {
    if (this == &other)
        return *this;
    mVertexShaderName = other.mVertexShaderName;
    mPixelShaderName = other.mPixelShaderName;
    mpVertexShader = other.mpVertexShader;
    mBonePaletteIndex = other.mBonePaletteIndex;
    mGeometryFormat = other.mGeometryFormat;
    mMinVertIndex = other.mMinVertIndex;
    mMaxVertIndex = other.mMaxVertIndex;
    mStartIndex = other.mStartIndex;
    mNumPrimitives = other.mNumPrimitives;
    mLightingGroup = other.mLightingGroup;
    mBoundingBox = other.mBoundingBox;
    mhDiffuseMap = other.mhDiffuseMap;
    mhDetailMap = other.mhDetailMap;
    mhLightMap = other.mhLightMap;
    mhBumpMap = other.mhBumpMap;
    mpPixelShader = other.mpPixelShader;
    mbHasPixelShader_RemoveMe = other.mbHasPixelShader_RemoveMe;
    mTriStrips = other.mTriStrips;
    mNumTotalIndices = other.mNumTotalIndices;
    mbDoubleSided = other.mbDoubleSided;
    mfBumpHeight = other.mfBumpHeight;
    mhEnvMap = other.mhEnvMap;
    mfEccentricity = other.mfEccentricity;
    mSpecularColor = other.mSpecularColor;
    mAmbientColor = other.mAmbientColor;
    mbSelfIlluminated = other.mbSelfIlluminated;
    mAlphaMode = other.mAlphaMode;
    mfReflectivity = other.mfReflectivity;
    mTextureIndex = other.mTextureIndex;
    return *this;
}

D3DMesh::TriangleSet::~TriangleSet() = default;

// The name is kept even when no shader is found, in which case the pointer becomes null, dropping
// a shader set earlier, and the result is false.
bool D3DMesh::TriangleSet::SetVertexShader(const String &name) {
    mVertexShaderName = name;
    mpVertexShader = D3DShader::FindShader(name);
    return mpVertexShader.get() != nullptr;
}

bool D3DMesh::TriangleSet::SetPixelShader(const String &name) {
    mPixelShaderName = name;
    mpPixelShader = D3DPixelShader::FindShader(name);
    return mpPixelShader.get() != nullptr;
}

void D3DMesh::TriangleSet::DrawPrimitives() const {
    // Both ends of the range are included: vertices 10 to 13 make 4.
    const int32_t vertices = mMaxVertIndex - mMinVertIndex + 1;
    if (mNumPrimitives > 0)
        RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLELIST, mMinVertIndex, vertices, mStartIndex, mNumPrimitives);
    // The strip array holds boundaries, not lengths: each entry is where a strip starts and the
    // next one is where it ends, so n entries describe n - 1 strips. A strip of m indices has m -
    // 2 triangles: boundaries 30 and 36 give 6 indices and 4 triangles. The boundaries are
    // positions in the whole index buffer, not relative to mStartIndex.
    for (int32_t k = 0; k + 1 < mTriStrips.mSize; ++k)
        RenderDevice::DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, mMinVertIndex, vertices, mTriStrips.mpStorage[k],
                                           mTriStrips.mpStorage[k + 1] - mTriStrips.mpStorage[k] - 2);
}

// These three hand out the device's shared matrices, not copies kept by the set, so a write
// through the pointer changes the matrix for other sets too.
D3DXMATRIX *D3DMesh::TriangleSet::GetProjectionMatrix() const { return &RenderDevice::mProjection; }
D3DXMATRIX *D3DMesh::TriangleSet::GetViewMatrix() const { return &RenderDevice::mView; }
D3DXMATRIX *D3DMesh::TriangleSet::GetWorldMatrix() const { return &RenderDevice::mWorld; }

Vector3 D3DMesh::TriangleSet::GetCenter() const {
    return Vector3((mBoundingBox.mMin.x + mBoundingBox.mMax.x) / 2.0f, (mBoundingBox.mMin.y + mBoundingBox.mMax.y) / 2.0f,
                   (mBoundingBox.mMin.z + mBoundingBox.mMax.z) / 2.0f);
}

// After the reflected members come one or two further strings in the stream: the vertex shader's
// name and, if the set's flag says so, the pixel shader's. The generic pass has to run first,
// because that flag is itself a reflected member and must be loaded before it is tested.
void D3DMesh::TriangleSet::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                                   const MetaMemberDescription *pMember, void *pArgs) {
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    TriangleSet &set = *static_cast<TriangleSet *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    const bool writing = stream.mMode == MetaStream::eMode_Write;
    String vertexShader;
    // What is written is the name of the shader actually found; with none, the string stays empty
    // but is still written, so that the layout does not change.
    if (writing && set.mpVertexShader)
        vertexShader = set.mpVertexShader->mName;
    stream.serialize_String(vertexShader);
    // Stands in when the stream carries no pixel shader name, or when there is no pixel shader to
    // name on writing.
    String pixelShader("Simple");
    if (set.mbHasPixelShader_RemoveMe) {
        if (writing && set.mpPixelShader)
            pixelShader = set.mpPixelShader->mName;
        stream.serialize_String(pixelShader);
    }
    if (stream.HasFailed())
        return;
    // The reflected names win; the trailing strings only fill in names that are still empty.
    if (set.mVertexShaderName.empty())
        set.mVertexShaderName = vertexShader;
    if (set.mPixelShaderName.empty())
        set.mPixelShaderName = pixelShader;
    // The pointers are looked up again from the final names, on writing as well as reading. The
    // results are not checked, so an unknown shader leaves a null pointer and does not fail the
    // stream.
    set.SetVertexShader(set.mVertexShaderName);
    set.SetPixelShader(set.mPixelShaderName);
}

// ---------------------------------------------------------------------------------------------
// The mesh

D3DMesh::D3DMesh() = default;

D3DMesh::~D3DMesh() {
    delete mpIndexBuffer;
    for (D3DVertexBuffer *&buffer : mpVertexBuffers) {
        delete buffer;
        buffer = nullptr;
    }
    delete mpAlphaBuffer;
}

// Takes ownership of the buffer and frees the one held before. Passing the buffer already held is
// harmless because of the comparison, and null simply drops it.
void D3DMesh::SetIndexBuffer(D3DIndexBuffer *buffer) {
    if (buffer != mpIndexBuffer)
        delete mpIndexBuffer;
    mpIndexBuffer = buffer;
}

// Takes ownership as SetIndexBuffer does, except that a slot out of range is ignored and the
// buffer then stays with the caller.
void D3DMesh::SetVertexBuffer(int32_t slot, D3DVertexBuffer *buffer) {
    if (slot < 0 || slot >= kNumVertexBuffers)
        return;
    if (buffer != mpVertexBuffers[slot])
        delete mpVertexBuffers[slot];
    mpVertexBuffers[slot] = buffer;
}

// The position stream sets the vertex count of the whole mesh; without one the count is 0, which
// the alpha and bounding box code treats as nothing to do.
int32_t D3DMesh::GetVertCount() const {
    return mpVertexBuffers[eSlot_Position] ? mpVertexBuffers[eSlot_Position]->mNumVerts : 0;
}

// Looks at the diffuse, light and bump maps only, not the detail or environment maps, and skips a
// map whose handle yields no object. A texture shared by several sets is named once.
Set<String> D3DMesh::GetTextureNames() const {
    Set<String> names;
    for (int32_t i = 0; i < mTriangleSets.mSize; ++i) {
        const TriangleSet &set = mTriangleSets.mpStorage[i];
        for (const Handle<D3DTexture> *map : {&set.mhDiffuseMap, &set.mhLightMap, &set.mhBumpMap})
            if (map->GetObject())
                names.insert(map->GetObjectName());
    }
    return names;
}

// Turns the palettes' bone names into positions in this skeleton, so it has to be run again for a
// different skeleton. Without a skeleton object, entries are set to -1 and no stale numbers
// remain.
void D3DMesh::ResolveBonePalettes(Handle<Skeleton> &skeleton) {
    const Skeleton *bones = skeleton.GetObject();
    for (int32_t p = 0; p < mBonePalettes.mSize; ++p) {
        DCArray<PaletteEntry> &palette = mBonePalettes.mpStorage[p];
        for (int32_t e = 0; e < palette.mSize; ++e)
            palette.mpStorage[e].mSkeletonIndex = bones ? bones->FindEntry(palette.mpStorage[e].mBoneName) : -1;
    }
}

void D3DMesh::SetVertexShader(const String &name) {
    for (int32_t i = 0; i < mTriangleSets.mSize; ++i)
        mTriangleSets.mpStorage[i].SetVertexShader(name);
}

void D3DMesh::ConvertFromWorkingMesh(WorkingMesh &mesh, bool, float, float) {
    WorkingMeshConversion::Convert(*this, mesh);
}

// Collects the distinct diffuse map names, replaces the list with them, then points each set at
// its name's place. Three sets with maps a, b, a give a list of two names, with the first and
// third set sharing an index. The indices refer to this list alone, so it must be rebuilt after a
// set's diffuse map changes.
void D3DMesh::BuildTextureList() {
    Set<String> names;
    for (int32_t i = 0; i < mTriangleSets.mSize; ++i)
        names.insert(mTriangleSets.mpStorage[i].mhDiffuseMap.GetObjectName());
    while (mTextureList.mSize > 0)
        mTextureList.RemoveElement(mTextureList.mSize - 1);
    for (const String &name : names)
        mTextureList.Push_Back(name);
    for (int32_t i = 0; i < mTriangleSets.mSize; ++i) {
        TriangleSet &set = mTriangleSets.mpStorage[i];
        set.mTextureIndex = -1;
        const String &name = set.mhDiffuseMap.GetObjectName();
        // The search ends as soon as the index stops being negative, which is why it is reset to
        // -1 just before.
        for (int32_t t = 0; t < mTextureList.mSize && set.mTextureIndex < 0; ++t)
            if (mTextureList.mpStorage[t] == name)
                set.mTextureIndex = t;
    }
}

// Gives each set a block of vertices of its own, so a vertex used by two sets is stored twice. A
// first pass collects what the sets use, a second fills new buffers and renumbers the sets. With
// sets using vertices 0, 1, 2 and 1, 2, 3, six vertices are written and the second set's become 3,
// 4, 5. The mesh is left as it was if the indices cannot be locked or the result would be too
// large.
void D3DMesh::GroupVerticesByTriangleSet() {
    const int32_t oldCount = GetVertCount();
    if (!mpIndexBuffer || !mpIndexBuffer->Lock(true))
        return;
    const int32_t total = mpIndexBuffer->mNumIndicies;
    // Each set's distinct vertices, ascending, and its indices as they stand.
    std::vector<std::vector<int32_t>> used(static_cast<size_t>(mTriangleSets.mSize));
    std::vector<std::vector<int32_t>> runs(static_cast<size_t>(mTriangleSets.mSize));
    int32_t written = 0;
    for (int32_t s = 0; s < mTriangleSets.mSize; ++s) {
        const TriangleSet &set = mTriangleSets.mpStorage[s];
        std::vector<int32_t> &run = runs[static_cast<size_t>(s)];
        // Runs over mNumTotalIndices rather than three per primitive, so that indices used by
        // strips are taken along with the triangle list. The other conditions keep the walk inside
        // the index buffer.
        for (int32_t i = set.mStartIndex; i >= 0 && i < set.mStartIndex + set.mNumTotalIndices && i < total; ++i) {
            const int32_t index = mpIndexBuffer->GetIndex(i);
            if (index >= 0 && index < oldCount)
                run.push_back(index);
        }
        std::vector<int32_t> &distinct = used[static_cast<size_t>(s)];
        distinct = run;
        // Sorting comes first because unique only drops neighbouring duplicates: 7, 5, 7, 6
        // becomes 5, 6, 7. The order also makes the first and last entries the lowest and highest
        // vertex, which the second pass relies on.
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        written += static_cast<int32_t>(distinct.size());
    }
    mpIndexBuffer->Unlock();
    // Exactly 0x10000 vertices still fit, being numbered 0 to 0xFFFF. The check comes before the
    // first change to the mesh, so giving up here loses nothing.
    if (written > 0x10000) {
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "GroupVerticesByTriangleSet: \"" << mName << "\" needs " << written
                     << " vertices, more than 16-bit indices reach.\n";
        return;
    }

    auto *indices = new D3DIndexBuffer;
    indices->Create(total, 101);
    D3DVertexBuffer *fresh[kNumVertexBuffers] = {};
    for (int32_t slot = 0; slot < kNumVertexBuffers; ++slot) {
        D3DVertexBuffer *old = mpVertexBuffers[slot];
        if (!old)
            continue;
        fresh[slot] = new D3DVertexBuffer;
        // Room is made for the larger of the two counts, and mNumVerts is cut to the number filled
        // once the copying is done: with 100 old vertices and 130 written, the buffer is created
        // for 200 and ends with a count of 130.
        fresh[slot]->Create(std::max(written, 2 * oldCount), old->mVertSize, old->mType);
        fresh[slot]->mbStoreCompressed = old->mbStoreCompressed;
        // Old and new buffers stay locked together through the copying below, the old for reading
        // and the new for writing.
        old->Lock(true);
        fresh[slot]->Lock(false);
    }
    indices->Lock(false);
    int32_t next = 0, position = 0;
    for (int32_t s = 0; s < mTriangleSets.mSize; ++s) {
        TriangleSet &set = mTriangleSets.mpStorage[s];
        const std::vector<int32_t> &distinct = used[static_cast<size_t>(s)];
        // Starts afresh for each set, since the same old vertex gets a different new number in
        // each set that uses it.
        std::map<int32_t, int32_t> renumber;
        for (int32_t vertex : distinct) {
            renumber[vertex] = next;
            for (int32_t slot = 0; slot < kNumVertexBuffers; ++slot) {
                D3DVertexBuffer *old = mpVertexBuffers[slot];
                // A stream that did not lock or lacks this vertex supplies nothing, but the number
                // advances all the same, keeping the slots parallel.
                if (fresh[slot] && old->mpLockedData && vertex < old->mNumVerts)
                    fresh[slot]->SetVertex(next, old->mpLockedData + static_cast<size_t>(vertex) * static_cast<size_t>(old->mVertSize));
            }
            ++next;
        }
        // Must be worked out before mStartIndex is overwritten. Strip boundaries are positions in
        // the whole buffer, so they move by the same distance as the set: from 300 to 120 is a
        // shift of -180.
        const int32_t shift = position - set.mStartIndex;
        set.mStartIndex = position;
        for (int32_t index : runs[static_cast<size_t>(s)])
            indices->SetIndex(position++, renumber[index]);
        for (int32_t k = 0; k < set.mTriStrips.mSize; ++k)
            set.mTriStrips.mpStorage[k] += shift;
        // New numbers were handed out in ascending order of the old ones, so the first and last
        // distinct vertices bound the set's new range. A set that uses no vertices has neither and
        // keeps its old range.
        if (!distinct.empty()) {
            set.mMinVertIndex = renumber[distinct.front()];
            set.mMaxVertIndex = renumber[distinct.back()];
        }
    }
    indices->Unlock();
    for (int32_t slot = 0; slot < kNumVertexBuffers; ++slot) {
        if (!fresh[slot])
            continue;
        // The old buffer is unlocked first because SetVertexBuffer deletes it a few lines on.
        mpVertexBuffers[slot]->Unlock();
        fresh[slot]->Unlock();
        fresh[slot]->mNumVerts = next;
        SetVertexBuffer(slot, fresh[slot]);
    }
    SetIndexBuffer(indices);
    // The alpha values belong to the old vertex numbers and count. Dropping them makes the next
    // alpha call start a new buffer at 1.0, so earlier fades are lost.
    delete mpAlphaBuffer;
    mpAlphaBuffer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Textures of meshes being built

Handle<D3DTexture> D3DMesh::ImportTexture(Set<String> &imported, const String &source, bool mipMapped, bool compress,
                                          bool bumpMap) {
    // Work goes by the texture's final name, not its source path. A name already in the imported
    // set is returned at once; a new one is given a cache record if it has no object yet, and only
    // then are its pixels read in.
    Handle<D3DTexture> handle;
    if (source.empty())
        return handle;
    String name = String::GetFileName(source);
    // The name comes from mesh data and names a file written in the textures folder: a '/' that
    // follows the last backslash (as in a\../../b.tga) must not lead out of it.
    const size_t slash = name.rfind('/');
    if (slash != String::npos)
        name = String(name.substr(slash + 1));
    String::SetExtension(name, "d3dtx");
    // The prefix keeps the two uses of one image apart: a source serving as both colour and bump
    // map becomes two textures.
    if (bumpMap)
        name = String("bmap_") + name;
    // Folders are no longer part of the name, so a\wall.tga and b\wall.tga count as the same
    // texture and the first one imported is used for both.
    if (imported.count(name)) {
        handle = name;
        return handle;
    }
    handle = name;
    if (!handle.GetObject()) {
        auto *texture = new D3DTexture;
        texture->mName = name;
        if (gpFileSys)
            gpFileSys->ChangeDirectory(".\\Textures\\");
        // The texture's file is made where its cache record will save it.
        MetaStream stream;
        const bool opened = gpFileSys && stream.Open(gpFileSys->GetHomeDirectory() + "Textures\\" + name,
                                                     MetaStream::eMode_Write);
        stream.Close();
        ObjCacheMgr *caches = ObjCacheMgr::Instance();
        Ptr<CachedObjInterface> record;
        if (opened && caches)
            record = caches->AddCachedObject(name, texture,
                                             MetaClassDescription_Typed<D3DTexture>::GetMetaClassDescription());
        // Without a record nothing else refers to the new texture, so it is deleted here.
        if (record)
            handle.SetObject(record);
        else
            delete texture;
    }
    // A handle with no object still goes back carrying its name. That name is not added to the
    // imported set, so a later call tries again.
    D3DTexture *texture = handle.GetObject();
    if (!texture)
        return handle;
    // This also runs for a texture that already existed, whose pixels are then read afresh from
    // the source. A bump map is converted once its pixels are in, and then saved through its
    // record.
    if (texture->Import(source.c_str(), mipMapped, compress) && bumpMap) {
        texture->ConvertFormat(D3DFMT_A8L8);
        if (CachedObjInterface *record = handle.GetHandleObjectInfo())
            record->QuickSave();
    }
    // Reached even if the import failed, so the same source is not tried again with this set.
    imported.insert(name);
    return handle;
}

// Returns a new texture that the caller must delete; it is not null even when the import fails.
// Imported or filled in, the texture then goes through the same conversion and alpha adjustment.
D3DTexture *D3DMesh::LoadTextureOrWhite(const String &name) {
    auto *texture = new D3DTexture;
    if (!texture->Import(name.c_str(), false, false) && texture->Create(512, 512, false, false)) {
        int32_t pitch = 0;
        if (uint8_t *texels = texture->Lock(pitch)) {
            // Filled row by row because the pitch, the distance between rows in bytes, may be more
            // than four times the width.
            for (uint32_t row = 0; row < texture->mHeight; ++row)
                std::memset(texels + static_cast<size_t>(row) * static_cast<size_t>(pitch), 0xFF,
                            static_cast<size_t>(texture->mWidth) * 4);
            texture->Unlock();
        }
    }
    if (texture->ConvertFormat(D3DFMT_A8R8G8B8)) {
        int32_t pitch = 0;
        if (uint8_t *texels = texture->Lock(pitch)) {
            for (uint32_t row = 0; row < texture->mHeight; ++row) {
                uint8_t *line = texels + static_cast<size_t>(row) * static_cast<size_t>(pitch);
                for (uint32_t column = 0; column < texture->mWidth; ++column) {
                    uint32_t texel;
                    std::memcpy(&texel, line + 4 * column, 4);
                    // The top byte is alpha. Values above 7 become 0x7F with the colour kept, and
                    // lower ones stay: 0xFF102030 turns into 0x7F102030, while 0x05102030 is
                    // unchanged. The white fallback therefore ends as 0x7FFFFFFF.
                    if ((texel >> 24) > 7)
                        texel = (texel & 0x00FFFFFFu) | 0x7F000000u;
                    std::memcpy(line + 4 * column, &texel, 4);
                }
            }
            texture->Unlock();
        }
    }
    return texture;
}

// Copies the overlay's texels over the texture's wherever the overlay's alpha is above 7. That is
// the threshold LoadTextureOrWhite uses, so texels it set to 0x7F count as opaque. Texels are
// replaced whole, alpha included, and not blended.
void D3DMesh::OverlayOpaqueTexels(D3DTexture &texture, D3DTexture &overlay) {
    if (texture.mD3DFormat != D3DFMT_A8R8G8B8) {
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "OverlayOpaqueTexels: \"" << texture.mName << "\" is not a 32-bit colour texture.\n";
        return;
    }
    // This converts the caller's overlay itself, which stays in the new format afterwards. Both
    // textures need four bytes per texel for the copying below.
    if (!overlay.ConvertFormat(D3DFMT_A8R8G8B8))
        return;
    int32_t pitch = 0, overlayPitch = 0;
    uint8_t *texels = texture.Lock(pitch);
    // The overlay is locked only if the texture was, and each is unlocked only if its own lock
    // gave a pointer.
    uint8_t *overlayTexels = texels ? overlay.Lock(overlayPitch) : nullptr;
    if (overlayTexels) {
        // Only where both have texels: a smaller overlay covers what it reaches.
        const uint32_t width = std::min(texture.mWidth, overlay.mWidth);
        const uint32_t height = std::min(texture.mHeight, overlay.mHeight);
        for (uint32_t row = 0; row < height; ++row) {
            uint8_t *line = texels + static_cast<size_t>(row) * static_cast<size_t>(pitch);
            const uint8_t *over = overlayTexels + static_cast<size_t>(row) * static_cast<size_t>(overlayPitch);
            for (uint32_t column = 0; column < width; ++column) {
                uint32_t texel;
                std::memcpy(&texel, over + 4 * column, 4);
                if ((texel >> 24) > 7)
                    std::memcpy(line + 4 * column, &texel, 4);
            }
        }
        overlay.Unlock();
    }
    if (texels)
        texture.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Alpha

void D3DMesh::CreateAlphaBuffer() {
    // Discards earlier alpha values and starts again at 1.0 for each vertex. The buffer is sized
    // for the vertex count of this moment and must be remade when that count changes.
    delete mpAlphaBuffer;
    mpAlphaBuffer = new D3DVertexBuffer;
    const int32_t count = GetVertCount();
    mpAlphaBuffer->Create(count, 4, D3DVertexBuffer::eType_Alpha);
    if (count > 0 && mpAlphaBuffer->Lock(false)) {
        for (int32_t i = 0; i < count; ++i)
            *AlphaAt(*mpAlphaBuffer, i) = 1.0f;
        mpAlphaBuffer->Unlock();
    }
}

// A mesh with no vertices, or whose alpha cannot be locked, reports 1.0, the value a new buffer
// starts with. The early return also keeps the division away from a zero count.
float D3DMesh::GetAverageAlphaBuffer() {
    if (!mpAlphaBuffer)
        CreateAlphaBuffer();
    const int32_t count = GetVertCount();
    if (count <= 0 || !mpAlphaBuffer->Lock(true))
        return 1.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
        sum += *AlphaAt(*mpAlphaBuffer, i);
    mpAlphaBuffer->Unlock();
    return sum / static_cast<float>(count);
}

// Loops over the position stream's count, not the alpha buffer's own, so it relies on the buffer
// having been made for the present vertices.
void D3DMesh::SetAlphaBuffer(float value) {
    if (!mpAlphaBuffer)
        CreateAlphaBuffer();
    const int32_t count = GetVertCount();
    if (count <= 0 || !mpAlphaBuffer->Lock(false))
        return;
    for (int32_t i = 0; i < count; ++i)
        *AlphaAt(*mpAlphaBuffer, i) = value;
    mpAlphaBuffer->Unlock();
}

// Adds to the alpha of vertices near the point, most at the point itself and fading to nothing at
// the radius. A negative amount lowers alpha instead. Results are held between 0 and 1.
void D3DMesh::AdjustAlphaBuffer(const Vector3 &point, float radius, float amount) {
    if (!mpAlphaBuffer)
        CreateAlphaBuffer();
    D3DVertexBuffer *positions = mpVertexBuffers[eSlot_Position];
    const int32_t count = GetVertCount();
    // A count above 0 means that the position buffer exists, so the count has to be tested before
    // the pointer is used.
    if (count <= 0 || !positions->Lock(true))
        return;
    if (mpAlphaBuffer->Lock(false)) {
        for (int32_t i = 0; i < count; ++i) {
            const Vector3 p = PositionAt(*positions, i);
            const float dx = point.x - p.x, dy = point.y - p.y, dz = point.z - p.z;
            const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Written as a negation so that a not-a-number distance is skipped too. A radius of
            // zero or less lets no vertex through, so the division below never has a zero divisor.
            if (!(distance < radius))
                continue;
            // The weight falls with the square of the nearness: at distance 5 of radius 10 the
            // falloff is 0.5 and its square 0.25, so an amount of 0.5 raises alpha by 0.125.
            const float falloff = 1.0f - distance / radius;
            float &alpha = *AlphaAt(*mpAlphaBuffer, i);
            float value = falloff * falloff * amount + alpha;
            if (!(value > 0.0f)) // not-a-number counts as none
                value = 0.0f;
            else if (value > 1.0f)
                value = 1.0f;
            alpha = value;
        }
        mpAlphaBuffer->Unlock();
    }
    // Stands outside the inner block because the positions are locked even when the alpha buffer
    // could not be.
    positions->Unlock();
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

void D3DMesh::ReverseBoneWords() {
    // Reverses the first four bytes of each vertex, 01 02 03 04 becoming 04 03 02 01. Doing it
    // twice restores the data, so one method serves both reading and writing. The size test is
    // needed here because a read calls this before Validate has seen the buffer.
    D3DVertexBuffer *bones = mpVertexBuffers[eSlot_BoneIndex];
    if (!bones || bones->mNumVerts <= 0 || bones->mVertSize < 4 || !bones->Lock(false))
        return;
    for (int32_t i = 0; i < bones->mNumVerts; ++i) {
        uint8_t *word = bones->mpLockedData + static_cast<size_t>(i) * static_cast<size_t>(bones->mVertSize);
        std::swap(word[0], word[3]);
        std::swap(word[1], word[2]);
    }
    bones->Unlock();
}

// One routine serves both directions: a presence flag, then the buffer if there is one, first for
// the indices and then for the slots in order. That order is the stream's layout, so renumbering
// or adding slots changes the format.
void D3DMesh::SerializeBuffers(MetaStream &stream) {
    const bool reading = stream.mMode == MetaStream::eMode_Read;
    d_bool present(mpIndexBuffer != nullptr);
    stream.serialize_bool(present);
    if (present) {
        // On reading, the flag now holds the stream's answer, and a new buffer is needed to read
        // into; the setter frees the one held before.
        if (reading)
            SetIndexBuffer(new D3DIndexBuffer);
        SerializeObject(*mpIndexBuffer, stream);
    }
    for (int32_t slot = 0; slot < kNumVertexBuffers && !stream.HasFailed(); ++slot) {
        present = d_bool(mpVertexBuffers[slot] != nullptr);
        stream.serialize_bool(present);
        // Having blend weights marks the mesh deformable whatever the reflected flag said; their
        // absence does not clear it.
        if (slot == eSlot_BlendWeight && present)
            mbDeformable = d_bool(true);
        if (!present)
            continue;
        if (reading)
            SetVertexBuffer(slot, new D3DVertexBuffer);
        // The bone words are stored byte-reversed: turned round for the write and back after it,
        // so that what was read writes out as it came in.
        if (slot == eSlot_BoneIndex && !reading)
            ReverseBoneWords();
        SerializeObject(*mpVertexBuffers[slot], stream);
        if (slot == eSlot_BoneIndex)
            ReverseBoneWords();
    }
}

// Checks a mesh just read against its own buffers, since drawing and the bounding box code use
// these numbers without range checks. The first broken rule is logged, fails the stream and gives
// false.
bool D3DMesh::Validate(MetaStream &stream) {
    auto refuse = [&](const String &why) {
        if (ConsoleBase *console = ConsoleFor("Render"))
            *console << "D3DMesh: \"" << mName << "\" " << why << ".\n";
        stream.Fail("damaged mesh");
        return false;
    };
    const D3DVertexBuffer *positions = mpVertexBuffers[eSlot_Position];
    const int32_t vertices = GetVertCount();
    const int32_t indices = mpIndexBuffer ? mpIndexBuffer->mNumIndicies : 0;
    // PositionAt copies three floats, 12 bytes, from each vertex; a shorter stride would carry the
    // last read past the end of the data.
    if (positions && vertices > 0 && positions->mVertSize < 12)
        return refuse("has positions of fewer than 12 bytes");
    if (mpVertexBuffers[eSlot_BoneIndex] && mpVertexBuffers[eSlot_BoneIndex]->mNumVerts > 0 &&
        mpVertexBuffers[eSlot_BoneIndex]->mVertSize < 4)
        return refuse("has bone indices of fewer than 4 bytes");
    // One vertex number addresses the streams in parallel, so a stream may be longer than the
    // positions but not shorter.
    for (int32_t slot = 1; slot < kNumVertexBuffers; ++slot)
        if (mpVertexBuffers[slot] && mpVertexBuffers[slot]->mNumVerts < vertices)
            return refuse("has a vertex stream shorter than its positions");
    for (int32_t p = 0; p < mBonePalettes.mSize; ++p)
        if (mBonePalettes.mpStorage[p].mSize > kMaxPaletteEntries)
            return refuse("has a bone palette of more than 18 bones");

    // Without a device (headless) no buffer took the indices and they were passed over: nothing can
    // draw them, so only the ranges that do not read them are checked.
    const bool unread = mpIndexBuffer && indices > 0 && !mpIndexBuffer->mpD3DIndexBuffer;
    const bool locked = !unread && mpIndexBuffer && indices > 0 && mpIndexBuffer->Lock(true);
    if (mpIndexBuffer && indices > 0 && !unread && !locked)
        return refuse("has an index buffer that cannot be read");
    // From here the index buffer may be locked, so faults are noted in this string and refused
    // only after the unlock.
    String fault;
    for (int32_t s = 0; s < mTriangleSets.mSize && fault.empty(); ++s) {
        const TriangleSet &set = mTriangleSets.mpStorage[s];
        const String which = String("'s triangle set ") + String(std::to_string(s).c_str());
        // -1 stands for no palette: with two palettes, -1, 0 and 1 pass.
        if (set.mBonePaletteIndex < -1 || set.mBonePaletteIndex >= mBonePalettes.mSize) {
            fault = which + " names a bone palette the mesh lacks";
            break;
        }
        // Computed in 64 bits because a large count read from the stream would overflow 32:
        // 800,000,000 primitives need 2,400,000,000 indices. Once this holds, the 32-bit sums
        // further down cannot overflow.
        if (set.mStartIndex < 0 || set.mNumPrimitives < 0 ||
            int64_t(set.mStartIndex) + 3 * int64_t(set.mNumPrimitives) > indices) {
            fault = which + " has a triangle list outside the index buffer";
            break;
        }
        const int32_t strips = set.mTriStrips.mSize;
        for (int32_t k = 0; k < strips && fault.empty(); ++k) {
            const int32_t at = set.mTriStrips.mpStorage[k];
            // Boundaries must rise by at least 3, the fewest indices that make a triangle. One may
            // equal the index count, because the last is an end and not a start: 30, 36, 39 pass
            // in a buffer of 39 indices.
            if (at < 0 || at > indices || (k > 0 && at - set.mTriStrips.mpStorage[k - 1] < 3))
                fault = which + " has a strip outside the index buffer";
        }
        if (strips == 1)
            fault = which + " has a strip without an end";
        if (!fault.empty())
            break;
        // A set that draws nothing may carry whatever vertex range it likes, as no index is looked
        // up through it.
        bool used = set.mNumPrimitives > 0 || strips > 1;
        if (used && (set.mMinVertIndex < 0 || set.mMaxVertIndex < set.mMinVertIndex || set.mMaxVertIndex >= vertices)) {
            fault = which + " has a vertex range outside the vertices";
            break;
        }
        // The end is not included. The draw call tells Direct3D that its indices stay within the
        // set's minimum and maximum, and the maximum was just checked against the vertex count, so
        // an index that passes also names an existing vertex.
        auto check = [&](int32_t from, int32_t to) {
            for (int32_t i = from; i < to; ++i) {
                const int32_t index = mpIndexBuffer->GetIndex(i);
                if (index < set.mMinVertIndex || index > set.mMaxVertIndex)
                    return false;
            }
            return true;
        };
        // Strips follow one another without gaps, so a single run from the first boundary to the
        // last covers them.
        if (!unread && (!check(set.mStartIndex, set.mStartIndex + 3 * set.mNumPrimitives) ||
                        (strips > 1 && !check(set.mTriStrips.mpStorage[0], set.mTriStrips.mpStorage[strips - 1]))))
            fault = which + " names a vertex outside its range";
    }
    if (locked)
        mpIndexBuffer->Unlock();
    if (!fault.empty())
        return refuse(fault);
    return true;
}

// Boxes are built from triangle lists alone; a set without list triangles, or a mesh whose buffers
// cannot be locked, is left with default boxes. Vertex numbers are used unchecked, so this must
// follow a successful Validate.
void D3DMesh::ComputeBoundingBoxes() {
    D3DVertexBuffer *positions = mpVertexBuffers[eSlot_Position];
    const bool haveData = positions && mpIndexBuffer && GetVertCount() > 0 && mpIndexBuffer->mNumIndicies > 0 &&
                          positions->Lock(true);
    // The indices are locked only once the positions are, so having indices implies having both,
    // and each lock is released by its own flag.
    const bool haveIndices = haveData && mpIndexBuffer->Lock(true);
    for (int32_t s = 0; s < mTriangleSets.mSize; ++s) {
        TriangleSet &set = mTriangleSets.mpStorage[s];
        set.mBoundingBox = BoundingBox();
        if (!haveIndices || set.mNumPrimitives <= 0)
            continue;
        // Starts from the set's first vertex, so that the result does not depend on what a default
        // box contains.
        set.mBoundingBox.SetToPoint(PositionAt(*positions, mpIndexBuffer->GetIndex(set.mStartIndex)));
        for (int32_t i = 0; i < 3 * set.mNumPrimitives; ++i)
            set.mBoundingBox.Extend(PositionAt(*positions, mpIndexBuffer->GetIndex(set.mStartIndex + i)));
    }
    if (haveIndices)
        mpIndexBuffer->Unlock();
    if (haveData)
        positions->Unlock();
}

void D3DMesh::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                      const MetaMemberDescription *pMember, void *pArgs) {
    D3DMesh &mesh = *static_cast<D3DMesh *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    // The triangle sets and palettes must be loaded before the buffers can be checked against
    // them. A failure at either stage ends the work, leaving the derived data untouched.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    if (stream.HasFailed())
        return;
    mesh.SerializeBuffers(stream);
    if (stream.HasFailed())
        return;
    // The list is derived from the sets and is rebuilt after writing as well as reading.
    // Validation and boxes follow only on a read, where the computed boxes replace those that came
    // in with the sets.
    mesh.BuildTextureList();
    if (stream.mMode == MetaStream::eMode_Read && mesh.Validate(stream))
        mesh.ComputeBoundingBoxes();
}

// Only marks the buffers in the vertex slots; the index and alpha buffers are left alone and no
// data is changed here. The mark is not taken off again, and GroupVerticesByTriangleSet carries it
// over to its new buffers.
void D3DMesh::MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                             void *) {
    for (D3DVertexBuffer *buffer : static_cast<D3DMesh *>(pObj)->mpVertexBuffers)
        if (buffer)
            buffer->mbStoreCompressed = d_bool(true);
}

void D3DMesh::MetaOperation_OpenEditor(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

// ---------------------------------------------------------------------------------------------
// Reflection

MetaClassDescription *D3DMesh::InternalGetMetaClassDescription() {
    // The buffers are not among the members registered here, which is why the serialize operation
    // handles them separately. Adding or removing a member changes what the generic pass reads and
    // writes, and with it the file's contents.
    return MetaHelpers::Register<D3DMesh>([](MetaClassDescription &description) {
        description.mpExt = "d3dmesh";
        description.mpDescription = "D3D Mesh File";
        // These records, like the member storage below, are static so that they outlive the
        // registration call.
        static MetaOperationDescription openEditor, prepare, serialize;
        MetaHelpers::InstallOperation(description, openEditor, MetaOp_OpenEditorID, &D3DMesh::MetaOperation_OpenEditor);
        MetaHelpers::InstallOperation(description, prepare, MetaOp_PrepareToArchive,
                                      &D3DMesh::MetaOperation_PrepareToArchive);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &D3DMesh::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<d_bool> deformable, lightmaps;
        static MetaHelpers::MemberStorage<DCArray<TriangleSet>> sets;
        static MetaHelpers::MemberStorage<DCArray<DCArray<PaletteEntry>>> palettes;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<D3DMesh>(&D3DMesh::mName));
        MetaHelpers::AddMember(description, deformable, "mbDeformable",
                               MetaHelpers::MemberOffset<D3DMesh>(&D3DMesh::mbDeformable));
        MetaHelpers::AddMember(description, sets, "mTriangleSets",
                               MetaHelpers::MemberOffset<D3DMesh>(&D3DMesh::mTriangleSets));
        MetaHelpers::AddMember(description, palettes, "mBonePalettes",
                               MetaHelpers::MemberOffset<D3DMesh>(&D3DMesh::mBonePalettes));
        MetaHelpers::AddMember(description, lightmaps, "mbLightmaps",
                               MetaHelpers::MemberOffset<D3DMesh>(&D3DMesh::mbLightmaps));
    });
}

MetaClassDescription *D3DMesh::PaletteEntry::InternalGetMetaClassDescription() {
    using E = PaletteEntry;
    // Both fields are registered, but the name is the lasting one: ResolveBonePalettes overwrites
    // the index from it for the skeleton in use.
    return MetaHelpers::Register<E>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> bone;
        static MetaHelpers::MemberStorage<int> index;
        MetaHelpers::AddMember(description, bone, "mBoneName", MetaHelpers::MemberOffset<E>(&E::mBoneName));
        MetaHelpers::AddMember(description, index, "mSkeletonIndex", MetaHelpers::MemberOffset<E>(&E::mSkeletonIndex));
    });
}

MetaClassDescription *D3DMesh::TriangleSet::InternalGetMetaClassDescription() {
    using T = TriangleSet;
    // mTextureIndex is not registered, since BuildTextureList works it out again after each
    // successful pass. The bounding box is registered, yet recomputed on reading.
    return MetaHelpers::Register<T>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &T::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<String> vertexName, pixelName, group;
        static MetaHelpers::MemberStorage<Ptr<D3DShader>> vertexShader;
        static MetaHelpers::MemberStorage<Ptr<D3DPixelShader>> pixelShader;
        static MetaHelpers::MemberStorage<int> palette, format, minVert, maxVert, start, primitives, total, alphaMode;
        static MetaHelpers::MemberStorage<BoundingBox> box;
        static MetaHelpers::MemberStorage<Handle<D3DTexture>> diffuse, detail, light, bump, env;
        static MetaHelpers::MemberStorage<d_bool> hasPixelShader, doubleSided, selfIlluminated;
        static MetaHelpers::MemberStorage<DCArray<int>> strips;
        static MetaHelpers::MemberStorage<float> bumpHeight, eccentricity, reflectivity;
        static MetaHelpers::MemberStorage<Color> specular, ambient;
        MetaHelpers::AddMember(description, vertexName, "mVertexShaderName",
                               MetaHelpers::MemberOffset<T>(&T::mVertexShaderName));
        MetaHelpers::AddMember(description, pixelName, "mPixelShaderName",
                               MetaHelpers::MemberOffset<T>(&T::mPixelShaderName));
        MetaHelpers::AddMember(description, vertexShader, "mpVertexShader", MetaHelpers::MemberOffset<T>(&T::mpVertexShader));
        MetaHelpers::AddMember(description, palette, "mBonePaletteIndex", MetaHelpers::MemberOffset<T>(&T::mBonePaletteIndex));
        MetaHelpers::AddMember(description, format, "mGeometryFormat", MetaHelpers::MemberOffset<T>(&T::mGeometryFormat));
        MetaHelpers::AddMember(description, minVert, "mMinVertIndex", MetaHelpers::MemberOffset<T>(&T::mMinVertIndex));
        MetaHelpers::AddMember(description, maxVert, "mMaxVertIndex", MetaHelpers::MemberOffset<T>(&T::mMaxVertIndex));
        MetaHelpers::AddMember(description, start, "mStartIndex", MetaHelpers::MemberOffset<T>(&T::mStartIndex));
        MetaHelpers::AddMember(description, primitives, "mNumPrimitives", MetaHelpers::MemberOffset<T>(&T::mNumPrimitives));
        MetaHelpers::AddMember(description, group, "mLightingGroup", MetaHelpers::MemberOffset<T>(&T::mLightingGroup));
        MetaHelpers::AddMember(description, box, "mBoundingBox", MetaHelpers::MemberOffset<T>(&T::mBoundingBox));
        MetaHelpers::AddMember(description, diffuse, "mhDiffuseMap", MetaHelpers::MemberOffset<T>(&T::mhDiffuseMap));
        MetaHelpers::AddMember(description, detail, "mhDetailMap", MetaHelpers::MemberOffset<T>(&T::mhDetailMap));
        MetaHelpers::AddMember(description, light, "mhLightMap", MetaHelpers::MemberOffset<T>(&T::mhLightMap));
        MetaHelpers::AddMember(description, bump, "mhBumpMap", MetaHelpers::MemberOffset<T>(&T::mhBumpMap));
        MetaHelpers::AddMember(description, pixelShader, "mpPixelShader", MetaHelpers::MemberOffset<T>(&T::mpPixelShader));
        // The set's own serialize operation tests this flag to decide whether a pixel shader name
        // follows, so it must remain a reflected member.
        MetaHelpers::AddMember(description, hasPixelShader, "mbHasPixelShader_RemoveMe",
                               MetaHelpers::MemberOffset<T>(&T::mbHasPixelShader_RemoveMe));
        MetaHelpers::AddMember(description, strips, "mTriStrips", MetaHelpers::MemberOffset<T>(&T::mTriStrips));
        MetaHelpers::AddMember(description, total, "mNumTotalIndices", MetaHelpers::MemberOffset<T>(&T::mNumTotalIndices));
        MetaHelpers::AddMember(description, doubleSided, "mbDoubleSided", MetaHelpers::MemberOffset<T>(&T::mbDoubleSided));
        MetaHelpers::AddMember(description, bumpHeight, "mfBumpHeight", MetaHelpers::MemberOffset<T>(&T::mfBumpHeight));
        MetaHelpers::AddMember(description, env, "mhEnvMap", MetaHelpers::MemberOffset<T>(&T::mhEnvMap));
        MetaHelpers::AddMember(description, eccentricity, "mfEccentricity",
                               MetaHelpers::MemberOffset<T>(&T::mfEccentricity));
        MetaHelpers::AddMember(description, specular, "mSpecularColor", MetaHelpers::MemberOffset<T>(&T::mSpecularColor));
        MetaHelpers::AddMember(description, ambient, "mAmbientColor", MetaHelpers::MemberOffset<T>(&T::mAmbientColor));
        MetaHelpers::AddMember(description, selfIlluminated, "mbSelfIlluminated",
                               MetaHelpers::MemberOffset<T>(&T::mbSelfIlluminated));
        MetaHelpers::AddMember(description, alphaMode, "mAlphaMode", MetaHelpers::MemberOffset<T>(&T::mAlphaMode));
        MetaHelpers::AddMember(description, reflectivity, "mfReflectivity",
                               MetaHelpers::MemberOffset<T>(&T::mfReflectivity));
    });
}
