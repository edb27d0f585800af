/*
 * Holds a mesh as parallel vertex arrays in client memory plus a list of index groups, and draws
 * it from there. Groups are built through state shared by all meshes: BeginGroup or BeginEditGroup
 * sets gLoadingGroup, the primitive type, index and range calls act on it, and EndGroup closes it.
 * Only one group can be open at a time, so each must be ended before the next is begun. Vertex
 * arrays come into being on first request, sized by the current vertex count, and SetVertexCount
 * keeps the existing ones at one common length.
 */
#include "logo/Rendering/StaticMesh.h"

#include "logo/Core/Assertion.h"
#include "logo/Rendering/GL.h"

#include <cstdlib>

namespace {

// The group now open, and who has to free it: the flag is true for a new group that no mesh holds
// yet, false for one that already sits in a mesh and is only being edited.
IndexGroup *gLoadingGroup = nullptr;
bool gLoadingGroupOwned = false;

// Indexed by mPrimitiveType, so the order fixes what each type number means: 1 draws separate
// triangles, 3 a strip. Draw skips numbers above 5.
const GLenum kModes[] = {GL_LINE_LOOP, GL_TRIANGLES, GL_QUADS, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_POLYGON};

// Reallocates an array to n elements of the size; false when that fails.
template <class T> bool Resize(T *&array, int32_t n, uint32_t components) {
    // An array nobody asked for stays absent, and that counts as success.
    if (!array)
        return true;
    const uint64_t bytes = static_cast<uint64_t>(n) * components * sizeof(T);
    if (bytes == 0 || bytes > SIZE_MAX) {
        std::free(array);
        array = nullptr;
        return bytes == 0;
    }
    T *grown = static_cast<T *>(std::realloc(array, static_cast<size_t>(bytes)));
    // A failed realloc leaves the old block allocated and array still pointing to it, so
    // SetVertexCount can free it.
    if (!grown)
        return false;
    array = grown;
    return true;
}

void DropLoadingGroup() {
    if (gLoadingGroupOwned)
        delete gLoadingGroup;
    gLoadingGroup = nullptr;
    gLoadingGroupOwned = false;
}

} // namespace

StaticMesh::~StaticMesh() {
    for (auto &entry : mGroups) {
        // The open group may be one of this mesh's own, taken by BeginEditGroup. Clearing the
        // pointer keeps later calls from reaching freed memory.
        if (entry.second == gLoadingGroup)
            gLoadingGroup = nullptr;
        delete entry.second;
    }
    std::free(mPositions);
    std::free(mNormals);
    std::free(mColours);
    for (float *set : mTexCoords)
        std::free(set);
    std::free(mAttribute6);
    std::free(mAttribute7);
}

template <class T> T *StaticMesh::Array(T *&array, uint32_t components, bool create) {
    // The new array is not initialised; the caller fills it. Ten vertices of three float
    // components take 10 * 3 * 4 = 120 bytes. Without vertices the result stays null even when
    // create is set.
    if (!array && create && mVertexCount > 0) {
        const uint64_t bytes = static_cast<uint64_t>(mVertexCount) * components * sizeof(T);
        if (bytes <= SIZE_MAX)
            array = static_cast<T *>(std::malloc(static_cast<size_t>(bytes)));
    }
    return array;
}

float *StaticMesh::GetPositions(bool create) {
    return Array(mPositions, 3, create);
}

float *StaticMesh::GetNormals(bool create) {
    return Array(mNormals, 3, create);
}

uint8_t *StaticMesh::GetColours(bool create) {
    return Array(mColours, 4, create);
}

float *StaticMesh::GetTexCoords(int32_t set, bool create) {
    if (set < 0 || set > 3)
        return nullptr;
    return Array(mTexCoords[set], 2, create);
}

float *StaticMesh::GetAttribute6(bool create) {
    return Array(mAttribute6, 4, create);
}

uint8_t *StaticMesh::GetAttribute7(bool create) {
    return Array(mAttribute7, 4, create);
}

bool StaticMesh::SetVertexCount(int32_t n) {
    bool ok = n >= 0;
    if (ok) {
        // Set before the arrays are resized; existing vertices keep their values, and vertices
        // added by a larger count start out unset.
        mVertexCount = n;
        ok = Resize(mPositions, n, 3) && Resize(mNormals, n, 3) && Resize(mColours, n, 4) &&
             Resize(mTexCoords[0], n, 2) && Resize(mTexCoords[1], n, 2) && Resize(mTexCoords[2], n, 2) &&
             Resize(mTexCoords[3], n, 2) && Resize(mAttribute6, n, 4) && Resize(mAttribute7, n, 4);
    }
    if (!ok) {
        // Arrays of different lengths would be read past their ends: keep none.
        mVertexCount = 0;
        for (void *array : {static_cast<void *>(mPositions), static_cast<void *>(mNormals), static_cast<void *>(mColours),
                            static_cast<void *>(mTexCoords[0]), static_cast<void *>(mTexCoords[1]),
                            static_cast<void *>(mTexCoords[2]), static_cast<void *>(mTexCoords[3]),
                            static_cast<void *>(mAttribute6), static_cast<void *>(mAttribute7)})
            std::free(array);
        // The loop freed copies of the pointers, so the members still hold the old addresses.
        // Without these resets the destructor would free them again.
        mPositions = mNormals = mAttribute6 = nullptr;
        mColours = mAttribute7 = nullptr;
        for (float *&set : mTexCoords)
            set = nullptr;
    }
    return ok;
}

IndexGroup *StaticMesh::GetGroup(uint32_t index) {
    IndexGroup **group = mGroups.Find(Tovik::Int_(static_cast<int32_t>(index)));
    return group ? *group : nullptr;
}

void StaticMesh::BeginGroup() {
    // A group left open is reported and then let go: deleted when it is owned, kept by its mesh
    // when it was being edited.
    if (gLoadingGroup != nullptr) {
        ReportAssertion("gLoadingGroup == NULL", "StaticMesh", 150);
        DropLoadingGroup();
    }
    gLoadingGroup = new IndexGroup;
    gLoadingGroupOwned = true;
}

void StaticMesh::BeginEditGroup(StaticMesh *mesh, int32_t n) {
    if (gLoadingGroup != nullptr) {
        ReportAssertion("gLoadingGroup == NULL", "StaticMesh", 171);
        DropLoadingGroup();
    }
    if (!mesh)
        return;
    // The lookup adds an entry when the mesh has no group n, so a new group belongs to the mesh
    // from the start and EndGroup must not append it again.
    IndexGroup *&group = mesh->mGroups[n];
    if (!group)
        group = new IndexGroup;
    gLoadingGroup = group;
    gLoadingGroupOwned = false;
}

void StaticMesh::SetPrimitiveType(uint32_t type) {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 183);
        return;
    }
    gLoadingGroup->mPrimitiveType = type;
}

uint32_t StaticMesh::GetPrimitiveType() {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 190);
        return 0;
    }
    return gLoadingGroup->mPrimitiveType;
}

uint16_t *StaticMesh::GetIndexes16(uint32_t n) {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 201);
        return nullptr;
    }
    // Passing 0 returns the present buffer without resizing it. The result is null for a range or
    // after a failed resize, and GetLoadingBytesPerIndex tells whether 16-bit access fits the
    // buffer.
    if (n != 0)
        gLoadingGroup->Resize(n, 2);
    return static_cast<uint16_t *>(gLoadingGroup->mIndexes);
}

uint32_t *StaticMesh::GetIndexes32(uint32_t n) {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 216);
        return nullptr;
    }
    if (n != 0)
        gLoadingGroup->Resize(n, 4);
    return static_cast<uint32_t *>(gLoadingGroup->mIndexes);
}

const uint32_t *StaticMesh::GetLoadingIndexes32() {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 228);
        return nullptr;
    }
    return gLoadingGroup->GetIndexes32();
}

uint32_t StaticMesh::GetIndexCount() {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 236);
        return 0;
    }
    // In a range mCount is the first vertex, not a count, so a range reports 0 here. For [4, 10)
    // IndexGroup::GetCount would give 6.
    return gLoadingGroup->mIndexes ? gLoadingGroup->mCount : 0;
}

uint32_t StaticMesh::GetLoadingBytesPerIndex() {
    return gLoadingGroup && gLoadingGroup->mIndexes ? gLoadingGroup->mBPI : 0;
}

void StaticMesh::SetRange(uint32_t first, uint32_t end) {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 247);
        return;
    }
    gLoadingGroup->SetRange(first, end);
}

void StaticMesh::EndGroup(StaticMesh *mesh) {
    if (!gLoadingGroup) {
        ReportAssertion("gLoadingGroup", "StaticMesh", 255);
        gLoadingGroupOwned = false;
        return;
    }
    // A new group passes to the mesh, or is deleted when there is none. For an edited group the
    // mesh argument plays no part, since it is already filed.
    if (gLoadingGroupOwned) {
        if (mesh)
            mesh->mGroups.Append(gLoadingGroup);
        else
            delete gLoadingGroup;
    }
    gLoadingGroup = nullptr;
    gLoadingGroupOwned = false;
}

void StaticMesh::Draw() {
    if (mPositions) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 12, mPositions);
    }
    if (mNormals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 12, mNormals);
    }
    if (mColours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 4, mColours);
    }
    if (mAttribute6) {
        glEnableVertexAttribArray(6);
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, 16, mAttribute6);
    }
    if (mAttribute7) {
        glEnableVertexAttribArray(7);
        // GL_FALSE leaves the bytes unscaled: 255 reaches the shader as 255.0, not 1.0.
        glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4, mAttribute7);
    }
    for (int32_t set = 0; set < 4; ++set) {
        if (!mTexCoords[set])
            continue;
        glClientActiveTexture(GL_TEXTURE0 + set);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 8, mTexCoords[set]);
    }
    // Texture coordinate calls act on the client unit selected last. LogoRenderDevice::DrawArrays
    // sets its coordinates without selecting one, so unit 0 is put back here and again after
    // drawing.
    glClientActiveTexture(GL_TEXTURE0);

    for (auto &entry : mGroups) {
        const IndexGroup *group = entry.second;
        if (!group || group->mPrimitiveType > 5)
            continue;
        const GLenum mode = kModes[group->mPrimitiveType];
        if (!group->mIndexes) {
            // First vertex 4 and end 10 draw six vertices from 4 on. The test also keeps the
            // unsigned subtraction from wrapping on a reversed range.
            if (group->mBPI > group->mCount)
                glDrawArrays(mode, static_cast<GLint>(group->mCount), static_cast<GLsizei>(group->mBPI - group->mCount));
        } else {
            glDrawRangeElements(mode, 0, static_cast<GLuint>(mVertexCount), static_cast<GLsizei>(group->mCount),
                                group->mBPI == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, group->mIndexes);
        }
    }

    // Each array enabled above is disabled again; otherwise the next mesh lacking that array would
    // still be drawn with this one's pointer.
    if (mPositions)
        glDisableClientState(GL_VERTEX_ARRAY);
    if (mNormals)
        glDisableClientState(GL_NORMAL_ARRAY);
    if (mColours)
        glDisableClientState(GL_COLOR_ARRAY);
    if (mAttribute6)
        glDisableVertexAttribArray(6);
    if (mAttribute7)
        glDisableVertexAttribArray(7);
    for (int32_t set = 0; set < 4; ++set) {
        if (!mTexCoords[set])
            continue;
        glClientActiveTexture(GL_TEXTURE0 + set);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
}

Vec3 StaticMesh::GetBoundsCentre() {
    if (mVertexCount < 1 || !mPositions)
        return Vec3();
    // Both corners start at vertex 0 rather than at the origin, which would stretch the box of a
    // mesh lying wholly to one side of it.
    Vec3 low(mPositions[0], mPositions[1], mPositions[2]);
    Vec3 high = low;
    for (int32_t i = 1; i < mVertexCount; ++i) {
        const float *p = mPositions + 3 * i;
        low = Vec3(p[0] < low.x ? p[0] : low.x, p[1] < low.y ? p[1] : low.y, p[2] < low.z ? p[2] : low.z);
        high = Vec3(p[0] > high.x ? p[0] : high.x, p[1] > high.y ? p[1] : high.y, p[2] > high.z ? p[2] : high.z);
    }
    // The middle of the box, not the mean of the vertices: x from 2 to 6 gives 4 however the
    // vertices cluster.
    return low + (high - low) * (1.0f / 2.0f);
}

void StaticMesh::ComputeNormals() {
    float *normals = GetNormals(true);
    // Positions are not created here, because a fresh array would hold no usable coordinates.
    const float *positions = GetPositions(false);
    if (!normals || !positions)
        return;
    const Vec3 centre = GetBoundsCentre();
    const uint32_t vertices = static_cast<uint32_t>(mVertexCount);
    for (auto &entry : mGroups) {
        IndexGroup *group = entry.second;
        if (!group)
            continue;
        const uint32_t count = group->GetCount();
        const uint32_t *indexes = group->GetIndexes32();
        if (!indexes)
            continue;
        // Indexes are taken in threes whatever the group's primitive type, and an incomplete last
        // triple is left out: 7 indexes give triangles at k = 0 and k = 3.
        for (uint32_t k = 0; k + 2 < count; k += 3) {
            const uint32_t a = indexes[k], b = indexes[k + 1], c = indexes[k + 2];
            // An index at or beyond the vertex count would read and write past the arrays, so its
            // whole triangle is passed over.
            if (a >= vertices || b >= vertices || c >= vertices)
                continue;
            // The normal points from the centre of the bounds through the triangle's first corner
            // and is given to all three corners, so winding has no effect. A vertex shared by
            // several triangles keeps the value written last.
            const Vec3 n = Vec3::Normalize(Vec3(positions[3 * a], positions[3 * a + 1], positions[3 * a + 2]) - centre);
            for (uint32_t v : {a, b, c}) {
                normals[3 * v] = n.x;
                normals[3 * v + 1] = n.y;
                normals[3 * v + 2] = n.z;
            }
        }
    }
}
