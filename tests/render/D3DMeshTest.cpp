/*
 * Puts meshes through their whole life: built by hand or converted from working data, written to a
 * file, read back and compared, either field by field or byte by byte. Most tests start from a
 * small mesh with known indices, change one thing and look at what the write or the load makes of
 * it. Others work in memory on vertex grouping, alpha values and strip building, or load the
 * sample game's files whole, cut short or as the wrong class. Failed loads are judged by the
 * result and by the line left on the console, so both belong to the behaviour kept here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "render/StripifyTriangleSet.h"
#include "render/WorkingMesh.h"
#include "resource/MissingResourceReport.h"
#include "tests/render/MeshTestSupport.h"
#include "tests/support/LogCapture.h"

namespace {

// Adds two helpers to the shared mesh fixture: one builds a valid mesh for tests to alter or
// damage, the other searches written bytes.
class D3DMeshTest : public MeshFixture {
protected:
    // A mesh of two triangles over four corners of a unit square, one set.
    static void Square(D3DMesh &mesh) {
        // The fourth corner is raised to z 2, so the bounding box has a depth to check. The set's
        // numbers must agree with the buffers: two triangles use six indices, and the highest
        // vertex used is 3. Loading refuses a set that breaks this.
        Positions(mesh, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 2)});
        mesh.SetIndexBuffer(Indices({0, 1, 2, 2, 1, 3}));
        D3DMesh::TriangleSet &set = mesh.mTriangleSets.Push_Back();
        set.mNumPrimitives = 2;
        set.mMaxVertIndex = 3;
        set.mNumTotalIndices = 6;
    }
    // The offset of the first occurrence of the bytes in the body.
    static size_t Find(const Bytes &body, const Bytes &bytes) {
        // When the bytes are absent the result is the body's size. A result below the size
        // therefore means found, and one equal to it means not found.
        return static_cast<size_t>(std::search(body.begin(), body.end(), bytes.begin(), bytes.end()) - body.begin());
    }
};

// Pins the exact layout of the smallest file, so an accidental format change shows up here first.
TEST_F(D3DMeshTest, EmptyMeshBody) {
    D3DMesh mesh;
    mesh.mName = "abc";
    ASSERT_TRUE(Write("abc.d3dmesh", mesh));
    // Sizes count themselves: 11 is 4 for the size, 4 for the name's length and 3 for "abc", and
    // an empty block is 8. Flags are the characters '0' and '1', not binary values. Six integers,
    // three letters and two flags make 29 bytes, and the ten flags added next bring it to 39.
    Bytes expected = BytesOf(11, 3, "abc", "0", 8, 0, 8, 0, "0");
    expected.insert(expected.end(), 10, '0');
    const Bytes body = Body("abc.d3dmesh");
    EXPECT_EQ(body.size(), 39u);
    EXPECT_EQ(body, expected);

    D3DMesh read;
    ASSERT_TRUE(Read("abc.d3dmesh", read));
    EXPECT_EQ(read.mName, "abc");
    EXPECT_EQ(read.GetVertCount(), 0);
}

// Follows a skinned mesh through write, read and write again. Deformability is settled on load
// from the blend weights, whatever flag was stored, and the bone words must be turned exactly once
// in each direction.
TEST_F(D3DMeshTest, BlendWeightsMakeDeformableAndBoneWordsTravelReversed) {
    D3DMesh mesh;
    Square(mesh);
    mesh.SetVertexBuffer(D3DMesh::eSlot_BlendWeight,
                         Buffer(12, D3DVertexBuffer::eType_BlendWeight, std::vector<float>(12, 0.25f)));
    // The bone indices are colour words in host order, 0x01020304 for the first vertex; the file holds
    // each word's bytes reversed from little-endian order, on every host.
    auto *bones = new D3DVertexBuffer;
    bones->Create(4, 4, 0);
    ASSERT_TRUE(bones->Lock(false));
    // Four different bytes show any change of order: 0x01020304 is stored little-endian as 4, 3,
    // 2, 1 and must appear in the file as 1, 2, 3, 4.
    const uint32_t words[4] = {0x01020304u, 0, 0, 0};
    for (int32_t i = 0; i < 4; ++i)
        bones->SetVertex(i, &words[i]);
    ASSERT_TRUE(bones->Unlock());
    mesh.SetVertexBuffer(D3DMesh::eSlot_BoneIndex, bones);
    ASSERT_TRUE(Write("skin.d3dmesh", mesh));
    const Bytes body = Body("skin.d3dmesh");
    // The mesh has no name, so the flag follows straight after 4 bytes of size and 4 of length, at
    // offset 8.
    EXPECT_EQ(body[8], '0') << "the stored flag says not deformable";
    EXPECT_LT(Find(body, {1, 2, 3, 4}), body.size()) << "the file holds the word reversed";

    D3DMesh read;
    ASSERT_TRUE(Read("skin.d3dmesh", read));
    EXPECT_TRUE(read.mbDeformable);
    D3DVertexBuffer *readBones = read.GetVertexBuffer(D3DMesh::eSlot_BoneIndex);
    ASSERT_TRUE(readBones && readBones->Lock(true));
    uint32_t firstWord = 0;
    std::memcpy(&firstWord, readBones->mpLockedData, sizeof(firstWord));
    EXPECT_EQ(firstWord, 0x01020304u);
    readBones->Unlock();

    // Written again, the words go out as they came in: nothing turns round twice.
    ASSERT_TRUE(Write("again.d3dmesh", read));
    const Bytes again = Body("again.d3dmesh");
    // The load set the flag on the mesh, so this second file stores '1' where the first had '0'.
    EXPECT_EQ(again[8], '1');
    EXPECT_LT(Find(again, {1, 2, 3, 4}), again.size());
    // The bytes in host order must be absent; finding them would mean the words had been turned on
    // only one of the two trips.
    EXPECT_EQ(Find(again, {4, 3, 2, 1}), again.size());
}

// Writing builds the list from the sets and stores each set's place in it. The names are given out
// of order, so sorting sends the first set, "b.d3dtx", to index 2, and the empty name takes an
// entry of its own at index 0.
TEST_F(D3DMeshTest, TextureListIsSortedAndIndexed) {
    D3DMesh mesh;
    for (const char *name : {"b.d3dtx", "a.d3dtx", ""}) {
        D3DMesh::TriangleSet &set = mesh.mTriangleSets.Push_Back();
        set.mhDiffuseMap = String(name);
    }
    ASSERT_TRUE(Write("list.d3dmesh", mesh));
    ASSERT_EQ(mesh.mTextureList.mSize, 3);
    EXPECT_EQ(mesh.mTextureList.mpStorage[0], "");
    EXPECT_EQ(mesh.mTextureList.mpStorage[1], "a.d3dtx");
    EXPECT_EQ(mesh.mTextureList.mpStorage[2], "b.d3dtx");
    EXPECT_EQ(mesh.mTriangleSets.mpStorage[0].mTextureIndex, 2);
    EXPECT_EQ(mesh.mTriangleSets.mpStorage[1].mTextureIndex, 1);
    EXPECT_EQ(mesh.mTriangleSets.mpStorage[2].mTextureIndex, 0);
}

// A texture the mesh's data name that is nowhere: one warning naming it and the mesh, however
// often the mesh's sets use it; a texture that is there gives none.
TEST_F(D3DMeshTest, AMissingTextureIsNamedOnceWithTheMeshThatNamesIt) {
    // The report remembers what it has already named, across tests too. It is cleared here so that
    // the warning can appear, and again at the end so that later tests are not silenced.
    MissingResourceReport::ForgetForTests();
    {
        // The block ends the built objects' lives before the load, so the handle has to fetch the
        // mesh from the written files.
        D3DTexture wall;
        ASSERT_TRUE(Write("wall.d3dtx", wall));
        D3DMesh mesh;
        Square(mesh);
        mesh.mTriangleSets.mpStorage[0].mhDiffuseMap = String("brick.d3dtx");
        mesh.mTriangleSets.mpStorage[0].mhLightMap = String("wall.d3dtx");
        ASSERT_TRUE(Write("room.d3dmesh", mesh));
    }
    LogCapture log;
    Handle<D3DMesh> room;
    room = String("room.d3dmesh");
    const D3DMesh *mesh = room.GetObject();
    ASSERT_NE(mesh, nullptr);
    // Asking twice shows that a repeated lookup gives no second warning. The missing texture is
    // also left out of the names returned.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(mesh->GetTextureNames(), Set<String>{"wall.d3dtx"});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "WARNING [Resource] \"brick.d3dtx\" was not found (asked for by \"room.d3dmesh\")"});
    MissingResourceReport::ForgetForTests();
}

// The second set has only a strip and no list triangles, so its box stays at zero although its
// strip uses the same vertices. The first set's centre in z is halfway between 0 and 2.
TEST_F(D3DMeshTest, BoundingBoxesComeFromTheListPart) {
    D3DMesh mesh;
    Square(mesh);
    D3DMesh::TriangleSet &strips = mesh.mTriangleSets.Push_Back();
    strips.mMaxVertIndex = 3;
    // Strip entries are positions in the index buffer, the last one being the end: 0 and 4
    // describe a single strip over indices 0 to 3.
    strips.mTriStrips.Push_Back(0);
    strips.mTriStrips.Push_Back(4);
    strips.mNumTotalIndices = 4;
    ASSERT_TRUE(Write("box.d3dmesh", mesh));
    D3DMesh read;
    ASSERT_TRUE(Read("box.d3dmesh", read));
    const BoundingBox &box = read.mTriangleSets.mpStorage[0].mBoundingBox;
    EXPECT_EQ(box.mMax.x, 1.0f);
    EXPECT_EQ(box.mMax.z, 2.0f);
    EXPECT_EQ(read.mTriangleSets.mpStorage[0].GetCenter().z, 1.0f);
    const BoundingBox &zero = read.mTriangleSets.mpStorage[1].mBoundingBox;
    EXPECT_EQ(zero.mMax.x, 0.0f);
    EXPECT_EQ(zero.mMin.y, 0.0f);
}

// Each case breaks one rule of an otherwise valid mesh. Writing does not check these rules, so the
// damaged file can be made with the normal writer, and it is the load that must refuse it.
TEST_F(D3DMeshTest, DamagedRangesAreRefusedOnLoad) {
    struct Case {
        // The square has 6 indices and 4 vertices. Starting at 4 its two triangles would end at
        // 10, three triangles would need 9 indices, and a highest vertex of 4 is one past the
        // last. A highest vertex of 2 is in range but contradicts index 3 in the buffer.
        const char *what;
        void (*damage)(D3DMesh &);
    } cases[] = {
        {"start index", [](D3DMesh &m) { m.mTriangleSets.mpStorage[0].mStartIndex = 4; }},
        {"primitive count", [](D3DMesh &m) { m.mTriangleSets.mpStorage[0].mNumPrimitives = 3; }},
        {"negative count", [](D3DMesh &m) { m.mTriangleSets.mpStorage[0].mNumPrimitives = -1; }},
        {"vertex range", [](D3DMesh &m) { m.mTriangleSets.mpStorage[0].mMaxVertIndex = 4; }},
        {"index outside the range", [](D3DMesh &m) { m.mTriangleSets.mpStorage[0].mMaxVertIndex = 2; }},
        {"palette index", [](D3DMesh &m) { m.mTriangleSets.mpStorage[0].mBonePaletteIndex = 0; }},
        {"strip past the end", [](D3DMesh &m) {
             // A strip from 3 to 9 starts inside the buffer but ends beyond its 6 indices.
             m.mTriangleSets.mpStorage[0].mTriStrips.Push_Back(3);
             m.mTriangleSets.mpStorage[0].mTriStrips.Push_Back(9);
         }},
        {"palette of 19", [](D3DMesh &m) {
             DCArray<D3DMesh::PaletteEntry> &palette = m.mBonePalettes.Push_Back();
             for (int32_t i = 0; i < 19; ++i)
                 palette.Push_Back().mBoneName = "bone";
         }},
    };
    for (const Case &c : cases) {
        D3DMesh mesh;
        Square(mesh);
        c.damage(mesh);
        ASSERT_TRUE(Write("bad.d3dmesh", mesh)) << c.what;
        D3DMesh read;
        EXPECT_FALSE(Read("bad.d3dmesh", read)) << c.what;
        // The quotes are empty because the damaged mesh was never given a name.
        EXPECT_TRUE(HasLineStartingWith("D3DMesh: \"\"")) << c.what;
    }
    // The control: the same square undamaged must load, so the refusals above come from the damage
    // and not from the helper.
    D3DMesh good;
    Square(good);
    ASSERT_TRUE(Write("good.d3dmesh", good));
    D3DMesh read;
    EXPECT_TRUE(Read("good.d3dmesh", read));
}

// Two sets share vertices 2 and 3. Grouping copies the shared ones, so each set ends with an
// unbroken vertex range of its own: 3 for the first and 4 for the second, 7 in all.
TEST_F(D3DMeshTest, GroupingGivesEachSetItsOwnVerticesAndMovesItsStrips) {
    D3DMesh mesh;
    Positions(mesh, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(4, 0, 0)});
    // The two leading 9s belong to no set and name no existing vertex. Grouping has to drop them,
    // which moves the first set from 2 to 0 and the second from 5 to 3.
    mesh.SetIndexBuffer(Indices({9, 9, 4, 2, 3, 3, 2, 0, 1}));
    D3DMesh::TriangleSet &first = mesh.mTriangleSets.Push_Back();
    first.mStartIndex = 2;
    first.mNumPrimitives = 1;
    first.mNumTotalIndices = 3;
    D3DMesh::TriangleSet &second = mesh.mTriangleSets.Push_Back();
    second.mStartIndex = 5;
    second.mTriStrips.Push_Back(5);
    second.mTriStrips.Push_Back(9);
    second.mNumTotalIndices = 4;
    // Made only to be lost: its values match the old vertex order, so grouping discards the
    // buffer.
    mesh.CreateAlphaBuffer();
    mesh.GroupVerticesByTriangleSet();

    EXPECT_EQ(mesh.GetVertCount(), 7) << "vertices 2 and 3 are in both sets";
    EXPECT_EQ(mesh.GetAlphaBuffer(), nullptr);
    EXPECT_EQ(first.mStartIndex, 0);
    EXPECT_EQ(first.mMinVertIndex, 0);
    EXPECT_EQ(first.mMaxVertIndex, 2);
    EXPECT_EQ(second.mStartIndex, 3);
    EXPECT_EQ(second.mTriStrips.mpStorage[0], 3);
    // The end moves with the start: the strip covered 5 to 9 and now covers 3 to 7, still four
    // indices.
    EXPECT_EQ(second.mTriStrips.mpStorage[1], 7);
    EXPECT_EQ(second.mMinVertIndex, 3);
    EXPECT_EQ(second.mMaxVertIndex, 6);
    D3DIndexBuffer *indices = mesh.GetIndexBuffer();
    ASSERT_TRUE(indices->Lock(true));
    // New vertices follow the old order within each set. The first set's 4, 2, 3 become 2, 0, 1;
    // the second uses old 0 to 3 as new 3 to 6, so its 3, 2, 0, 1 become 6, 5, 3, 4.
    const int32_t expected[] = {2, 0, 1, 6, 5, 3, 4};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(indices->GetIndex(i), expected[i]) << i;
    indices->Unlock();
    D3DVertexBuffer *positions = mesh.GetVertexBuffer(D3DMesh::eSlot_Position);
    ASSERT_TRUE(positions->Lock(true));
    // Three floats to a position, so element 18 is the x of vertex 6.
    EXPECT_EQ(reinterpret_cast<const float *>(positions->mpLockedData)[3 * 6], 3.0f) << "new vertex 6 is old 3";
    positions->Unlock();
}

TEST_F(D3DMeshTest, AlphaBuffer) {
    D3DMesh mesh;
    const Vector3 p(1.0f, 2.0f, 3.0f);
    // The vertices lie 1, 2 and 0 away from p, which puts them halfway to, at and in the centre of
    // the radius 2 used below.
    Positions(mesh, {p + Vector3(1.0f, 0.0f, 0.0f), p + Vector3(0.0f, 2.0f, 0.0f), p});
    // With no alpha buffer yet the mesh counts as fully opaque.
    EXPECT_EQ(mesh.GetAverageAlphaBuffer(), 1.0f);
    mesh.AdjustAlphaBuffer(p, 2.0f, -0.5f);
    D3DVertexBuffer *alpha = mesh.GetAlphaBuffer();
    ASSERT_TRUE(alpha && alpha->Lock(true));
    const float *values = reinterpret_cast<const float *>(alpha->mpLockedData);
    // The change fades with distance: all of -0.5 at the centre, a quarter of it at half the
    // radius (1 - 0.125 = 0.875) and none at the edge.
    EXPECT_EQ(values[0], 0.875f);
    EXPECT_EQ(values[1], 1.0f);
    EXPECT_EQ(values[2], 0.5f);
    alpha->Unlock();
    mesh.SetAlphaBuffer(0.25f);
    EXPECT_EQ(mesh.GetAverageAlphaBuffer(), 0.25f);
    mesh.AdjustAlphaBuffer(p, 2.0f, -1.0f);
    ASSERT_TRUE(alpha->Lock(true));
    EXPECT_EQ(reinterpret_cast<const float *>(alpha->mpLockedData)[2], 0.0f) << "clamped at 0";
    alpha->Unlock();
    mesh.SetAlphaBuffer(0.5f);
    // A plain minimum and maximum may let a NaN through, depending on the order of the comparison,
    // so the stored result is pinned to 0.
    mesh.AdjustAlphaBuffer(p, 2.0f, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(alpha->Lock(true));
    EXPECT_EQ(reinterpret_cast<const float *>(alpha->mpLockedData)[2], 0.0f) << "no number stores none";
    alpha->Unlock();
}

// New indices are appended to the shared list and the set records where they begin. Fewer than
// three indices make no triangle, so the first call must leave both the set and the list
// untouched.
TEST_F(D3DMeshTest, StripifyFillsTheSetOrLeavesItAlone) {
    D3DMesh::TriangleSet set;
    set.mStartIndex = 7;
    std::vector<uint16_t> indices = {9, 9};
    StripifyTriangleSet({0, 1}, set, indices);
    EXPECT_EQ(set.mStartIndex, 7);
    EXPECT_EQ(indices.size(), 2u);

    StripifyTriangleSet({0, 1, 2}, set, indices);
    // The list already held two entries, so the lone triangle starts at 2 and stays a plain list
    // without strips.
    EXPECT_EQ(set.mStartIndex, 2);
    EXPECT_EQ(set.mNumPrimitives, 1);
    EXPECT_EQ(set.mTriStrips.mSize, 0);
    EXPECT_EQ(set.mNumTotalIndices, 3);

    // A strip of a 4 x 4 grid: lists first, then strips, the last entry the end.
    std::vector<uint16_t> grid;
    for (uint16_t y = 0; y < 4; ++y)
        for (uint16_t x = 0; x < 4; ++x) {
            // The 4 x 4 cells stand on 5 x 5 points, hence the row step of 5. Cell 0 gives
            // triangles 0, 5, 1 and 1, 5, 6, which share the edge from 1 to 5.
            const uint16_t a = static_cast<uint16_t>(y * 5 + x);
            grid.insert(grid.end(), {a, static_cast<uint16_t>(a + 5), static_cast<uint16_t>(a + 1),
                                     static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 5),
                                     static_cast<uint16_t>(a + 6)});
        }
    // Emptied so that this set's indices are the whole list, which lets the totals below be
    // compared with its size.
    indices.clear();
    StripifyTriangleSet(grid, set, indices);
    ASSERT_GE(set.mTriStrips.mSize, 2);
    EXPECT_EQ(set.mTriStrips.mpStorage[0], set.mStartIndex + 3 * set.mNumPrimitives);
    EXPECT_EQ(set.mTriStrips.mpStorage[set.mTriStrips.mSize - 1], static_cast<int>(indices.size()));
    EXPECT_EQ(set.mNumTotalIndices, static_cast<int32_t>(indices.size()));
}

// Comparing a second write with the first catches a field that the load drops or changes, even one
// that no test names.
TEST_F(D3DMeshTest, ConvertedMeshWritesReadsAndWritesTheSameBytes) {
    WorkingMesh working;
    const int32_t shader = working.AddShader(WorkingMesh::Shader());
    working.AddBone("hips");
    working.AddBone("head");
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            WorkingMesh::Vertex &vertex = working.mVerts.Push_Back();
            vertex.pos = Vector3(static_cast<float>(x), static_cast<float>(y), 0.0f);
            vertex.normal = Vector3(0.0f, 0.0f, 1.0f);
            vertex.uv.Push_Back(Vector2(0.1f * static_cast<float>(x), 0.1f * static_cast<float>(y)));
            // Rows 0 to 2 follow the first bone and rows 3 and 4 the second, so the cells between
            // rows 2 and 3 use both. One palette has to hold the two bones.
            vertex.bone1 = y < 3 ? 0 : 1;
            vertex.weight1 = 1.0f;
        }
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const int32_t a = y * 5 + x;
            WorkingMesh::Triangle &one = working.mTriangles.Push_Back();
            one.shader = shader;
            one.p1_index = a;
            one.p2_index = a + 5;
            one.p3_index = a + 1;
            WorkingMesh::Triangle &two = working.mTriangles.Push_Back();
            two.shader = shader;
            two.p1_index = a + 1;
            two.p2_index = a + 5;
            two.p3_index = a + 6;
        }
    D3DMesh mesh;
    mesh.mName = "grid";
    mesh.ConvertFromWorkingMesh(working, false, 0.01f, 0.0f);
    EXPECT_TRUE(mesh.mbDeformable);
    ASSERT_EQ(mesh.mBonePalettes.mSize, 1);
    EXPECT_EQ(mesh.mBonePalettes.mpStorage[0].mSize, 2);
    // Neighbouring triangles share their corners, and the 5 x 5 grid must come through without a
    // vertex being copied.
    EXPECT_EQ(mesh.GetVertCount(), 25);
    ASSERT_TRUE(Write("grid.d3dmesh", mesh));
    D3DMesh read;
    ASSERT_TRUE(Read("grid.d3dmesh", read));
    ASSERT_TRUE(Write("grid2.d3dmesh", read));
    EXPECT_EQ(Body("grid2.d3dmesh"), Body("grid.d3dmesh"));
    EXPECT_EQ(read.mTriangleSets.mpStorage[0].mBoundingBox.mMax.y, 4.0f);
}


// The sample game's meshes as the tools committed them: both read whole, with their sets, vertices
// and palettes.
TEST_F(D3DMeshTest, SampleMeshesLoadWithTheirSetsAndVertices) {
    struct Case {
        const char *name;
        int32_t sets, vertices, palettes;
        bool deformable;
    } cases[] = {
        {"room.d3dmesh", 2, 156, 0, false},
        {"hero.d3dmesh", 2, 72, 1, true},
    };
    for (const Case &c : cases) {
        D3DMesh mesh;
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(SAMPLE_FOLDER "/") + c.name, MetaStream::eMode_Read)) << c.name;
        Serialize(mesh, stream);
        EXPECT_FALSE(stream.HasFailed()) << c.name;
        // A load can succeed and still stop early; nothing left over shows that the layout was
        // followed to the end of the file.
        EXPECT_EQ(stream.GetBytesLeft(), 0) << c.name;
        EXPECT_EQ(mesh.mTriangleSets.mSize, c.sets) << c.name;
        EXPECT_EQ(mesh.GetVertCount(), c.vertices) << c.name;
        EXPECT_EQ(mesh.mBonePalettes.mSize, c.palettes) << c.name;
        EXPECT_EQ(static_cast<bool>(mesh.mbDeformable), c.deformable) << c.name;
        for (int32_t s = 0; s < mesh.mTriangleSets.mSize; ++s) {
            const D3DMesh::TriangleSet &set = mesh.mTriangleSets.mpStorage[s];
            EXPECT_GT(set.mNumTotalIndices, 0) << c.name << " set " << s;
            EXPECT_FALSE(set.mVertexShaderName.empty()) << c.name << " set " << s;
        }
    }
    D3DMesh hero;
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String(SAMPLE_FOLDER "/hero.d3dmesh"), MetaStream::eMode_Read));
    Serialize(hero, stream);
    EXPECT_EQ(hero.mTriangleSets.mpStorage[0].mVertexShaderName, "SimpleDeform");
    // Entry order matters as well as the count, since vertices refer to bones by their place in
    // the palette.
    ASSERT_EQ(hero.mBonePalettes.mpStorage[0].mSize, 3);
    EXPECT_EQ(hero.mBonePalettes.mpStorage[0].mpStorage[0].mBoneName, "hips");
}

// Without a device (headless) no buffer takes the indices: the sample meshes still load whole, and no
// line calls them damaged.
TEST_F(D3DMeshTest, WithoutADeviceTheSampleMeshesLoadWithTheirIndicesPassedOver) {
    // The index data still has to be read past, or everything after it in the stream would be
    // taken from the wrong place.
    RenderDevice::mpDevice = nullptr;
    for (const char *name : {"room.d3dmesh", "hero.d3dmesh"}) {
        D3DMesh mesh;
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(SAMPLE_FOLDER "/") + name, MetaStream::eMode_Read)) << name;
        Serialize(mesh, stream);
        EXPECT_FALSE(stream.HasFailed()) << name;
        EXPECT_EQ(stream.GetBytesLeft(), 0) << name;
        EXPECT_EQ(mesh.mTriangleSets.mSize, 2) << name;
    }
    // Put back before the fixture is torn down, since the pointer is shared by every test and the
    // device belongs to the fixture.
    RenderDevice::mpDevice = mDevice;
    EXPECT_FALSE(HasLineStartingWith("D3DMesh: "));
}

// A cut copy of a sample mesh, or a file of another class read as a mesh, fails with a console
// line; neither loads as an empty mesh.
TEST_F(D3DMeshTest, DamagedOrForeignFilesFailTheirLoadWithAMessage) {
    // Whether a line starting "Read: " came since the count of lines given.
    auto reported = [&](size_t before) {
        // Only lines from the given count on are searched, so a message from an earlier load
        // cannot pass for this one. The rfind with position 0 is a test for how the line starts.
        const std::vector<std::string> lines = Console().Lines();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].rfind("Read: \"", 0) == 0)
                return true;
        return false;
    };
    const std::string hero = ScratchFolder::Read(SAMPLE_FOLDER "/hero.d3dmesh");
    // Makes sure the sample is there and long enough for half of it to hold real mesh data.
    ASSERT_GT(hero.size(), 400u);
    // One cut falls in the middle; the other lacks just the final byte, so even the smallest loss
    // must be noticed.
    for (const size_t length : {hero.size() / 2, hero.size() - 1}) {
        ScratchFolder::Write(PathOf("cut.d3dmesh").c_str(), hero.substr(0, length));
        const size_t before = Console().Lines().size();
        D3DMesh mesh;
        EXPECT_FALSE(Read("cut.d3dmesh", mesh)) << length;
        EXPECT_TRUE(reported(before)) << length;
    }
    const size_t before = Console().Lines().size();
    D3DMesh skeleton;
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String(SAMPLE_FOLDER "/hero.skl"), MetaStream::eMode_Read));
    Serialize(skeleton, stream);
    EXPECT_TRUE(stream.HasFailed());
    EXPECT_TRUE(reported(before)) << "a file without the mesh's layout names its fault";
    // The failed load must not leave sets built from another class's bytes.
    EXPECT_EQ(skeleton.mTriangleSets.mSize, 0);
}

} // namespace
