/*
 * Builds small meshes by hand and checks what WorkingMesh makes of them, then checks the
 * percentages ProgressDialog reports. At, AddTriangle and Pair supply vertices and triangles; a
 * test then runs a step such as ConsolidateVerts or BuildBonePalettes and reads the result
 * straight from the mesh's arrays. Where one mesh serves a whole run of calls, as with shaders and
 * palettes, the expected indices depend on the order of those calls. The file and log helpers used
 * by the last two mesh tests come with StreamFixture.
 */
#include <gtest/gtest.h>

#include "render/ProgressDialog.h"
#include "render/WorkingMesh.h"
#include "tests/meta/StreamFixture.h"

namespace {

using Vertex = WorkingMesh::Vertex;

// Normal and texture coordinate are the same for every vertex made here, so two calls with one
// position give vertices that weld, and a test can change a single field to see whether that alone
// keeps them apart.
Vertex At(float x, float y, float z) {
    Vertex vertex;
    vertex.pos = Vector3(x, y, z);
    vertex.normal = Vector3(0.0f, 1.0f, 0.0f);
    vertex.uv.Push_Back(Vector2(0.25f, 0.5f));
    return vertex;
}

// Fills the new element in place through the reference Push_Back returns. The indices are not
// checked, which lets a test store ones that lie outside the mesh.
void AddTriangle(WorkingMesh &mesh, int32_t a, int32_t b, int32_t c, int32_t shader = 0) {
    WorkingMesh::Triangle &triangle = mesh.mTriangles.Push_Back();
    triangle.shader = shader;
    triangle.p1_index = a;
    triangle.p2_index = b;
    triangle.p3_index = c;
}

// Two triangles over four vertices, the second triangle's first corner on vertex 3.
WorkingMesh Pair(const Vertex &three) {
    WorkingMesh mesh;
    // AddTriangle uses shader 0 unless told otherwise, so one entry must exist for the triangles
    // to name.
    mesh.mShaders.Push_Back();
    mesh.mVerts.Push_Back(At(0.0f, 0.0f, 0.0f));
    mesh.mVerts.Push_Back(At(1.0f, 0.0f, 0.0f));
    mesh.mVerts.Push_Back(At(0.0f, 1.0f, 0.0f));
    mesh.mVerts.Push_Back(three);
    AddTriangle(mesh, 0, 1, 2);
    // Shares corners 2 and 1 with the first triangle, so only vertex 3 is used by this triangle
    // alone.
    AddTriangle(mesh, 3, 2, 1);
    return mesh;
}

class WorkingMeshTest : public StreamFixture {};

TEST_F(WorkingMeshTest, NewMeshAndFilling) {
    WorkingMesh mesh;
    EXPECT_TRUE(mesh.mName.empty());
    EXPECT_FALSE(mesh.mbDeformable);
    EXPECT_EQ(mesh.mShaders.mCapacity, 10);
    EXPECT_EQ(mesh.mMeshes.mCapacity, 10);

    // A mesh without palettes gets its first one from AddBone. Adding a name again returns the
    // index it already has instead of a second entry.
    EXPECT_EQ(mesh.AddBone("a"), 0);
    EXPECT_EQ(mesh.AddBone("a"), 0);
    EXPECT_EQ(mesh.AddBone("b"), 1);
    EXPECT_EQ(mesh.mBonePalettes.mSize, 1);
    EXPECT_EQ(mesh.mBonePalettes.mpStorage[0].FindBone("c"), -1);
    EXPECT_EQ(mesh.mBonePalettes.mpStorage[0].CountSharedBones(Set<String>()), 0);
}

TEST_F(WorkingMeshTest, ShaderIdentity) {
    WorkingMesh mesh;
    WorkingMesh::Shader base;
    base.mDiffuseTexture = "wall.tga";
    // Three shaders that differ only in alpha mode take indices 0 to 2, so a shader that matches
    // none of them will be number 3.
    for (int32_t i = 0; i < 3; ++i) {
        WorkingMesh::Shader shader = base;
        shader.mAlphaMode = i;
        EXPECT_EQ(mesh.AddShader(shader), i);
    }
    // The rows run in order on one mesh, and each shader that matches nothing is appended. The
    // last three rows therefore expect 3, 4 and 5; moving or adding a row shifts the numbers after
    // it.
    struct Case {
        const char *what;
        void (*change)(WorkingMesh::Shader &);
        int32_t expected;
    } cases[] = {
        {"same as shader 2", [](WorkingMesh::Shader &s) { s.mAlphaMode = 2; }, 2},
        {"double-sided only", [](WorkingMesh::Shader &s) { s.mbDoubleSided = d_bool(true); }, 0},
        {"eccentricity 0.005 off", [](WorkingMesh::Shader &s) { s.mfEccentricity += 0.005f; }, 0},
        {"eccentricity 0.02 off", [](WorkingMesh::Shader &s) { s.mfEccentricity += 0.02f; }, 3},
        {"u scale 2e-6 off", [](WorkingMesh::Shader &s) { s.mUScale += 2e-6f; }, 4},
        {"texture case", [](WorkingMesh::Shader &s) { s.mDiffuseTexture = "Wall.tga"; }, 5},
    };
    for (const Case &c : cases) {
        WorkingMesh::Shader shader = base;
        c.change(shader);
        EXPECT_EQ(mesh.AddShader(shader), c.expected) << c.what;
    }
    // Three shaders from the loop and three from the rows that found no match.
    EXPECT_EQ(mesh.mShaders.mSize, 6);
    // The double-sided row was answered with shader 0, and that shader keeps its own flag: a match
    // does not copy the newcomer's setting.
    EXPECT_FALSE(mesh.mShaders.mpStorage[0].mbDoubleSided);
}

TEST_F(WorkingMeshTest, WeldTwinsAndCompaction) {
    // Vertex 3 starts as a copy of vertex 0 and each row changes one thing. Of the five vertices
    // the unused one goes in every row, so 3 are left when vertex 3 welds and 4 when it stays.
    struct Case {
        const char *what;
        void (*change)(Vertex &);
        int32_t vertices;
        int32_t twin; // of the last vertex
    } cases[] = {
        {"equal", [](Vertex &) {}, 3, -1},
        {"5e-5 apart", [](Vertex &v) { v.pos.x += 5e-5f; }, 3, -1},
        {"2e-4 apart", [](Vertex &v) { v.pos.x += 2e-4f; }, 4, -1},
        {"colour differs", [](Vertex &v) { v.color.r = 1.0f; }, 4, 0},
        {"tangent differs", [](Vertex &v) { v.tangent = Vector3(1.0f, 0.0f, 0.0f); }, 4, 0},
        {"second coordinates", [](Vertex &v) { v.uv.Push_Back(Vector2(1.0f, 1.0f)); }, 4, 0},
    };
    for (const Case &c : cases) {
        Vertex three = At(0.0f, 0.0f, 0.0f);
        c.change(three);
        WorkingMesh mesh = Pair(three);
        mesh.mVerts.Push_Back(At(5.0f, 5.0f, 5.0f)); // named by no triangle
        mesh.ConsolidateVerts();
        EXPECT_EQ(mesh.mVerts.mSize, c.vertices) << c.what;
        const WorkingMesh::Triangle &second = mesh.mTriangles.mpStorage[1];
        // The second triangle began on vertex 3. After a weld it must name vertex 0; otherwise its
        // index still holds, as only the vertex behind it was dropped.
        EXPECT_EQ(second.p1_index, c.vertices == 3 ? 0 : 3) << c.what;
        EXPECT_EQ(second.p2_index, 2) << c.what;
        // With 3 left this looks at vertex 2, which shares its place with no other. With 4 left it
        // is the changed vertex, whose twin is 0 if only its other attributes differ and -1 if it
        // has moved by 2e-4.
        EXPECT_EQ(mesh.mVerts.mpStorage[mesh.mVerts.mSize - 1].twinIndex, c.twin) << c.what;
        // Counts triangle corners: vertex 0 has one from the first triangle and gains the second
        // triangle's first corner when vertex 3 welds into it.
        EXPECT_EQ(mesh.mVerts.mpStorage[0].useCount, c.vertices == 3 ? 2 : 1) << c.what;
    }
}

TEST_F(WorkingMeshTest, BonePalettesTakeTheClosestPaletteWithRoom) {
    WorkingMesh mesh;
    mesh.mShaders.Push_Back();
    // Gives a to e the indices 0 to 4 in a single palette, which is what the bone numbers passed
    // to add refer to.
    for (const char *bone : {"a", "b", "c", "d", "e"})
        mesh.AddBone(bone);
    // Each triangle's bones, one vertex per bone (the third corner repeats the last).
    auto add = [&mesh](std::initializer_list<int32_t> bones) {
        const int32_t first = mesh.mVerts.mSize;
        for (int32_t bone : bones) {
            Vertex vertex = At(static_cast<float>(mesh.mVerts.mSize), 0.0f, 0.0f);
            vertex.bone1 = bone;
            vertex.weight1 = 1.0f;
            mesh.mVerts.Push_Back(vertex);
        }
        // An empty list adds nothing above, so one vertex without a bone goes in for the next loop
        // to repeat.
        if (mesh.mVerts.mSize == first)
            mesh.mVerts.Push_Back(At(static_cast<float>(first), 1.0f, 0.0f));
        // The source is an element of the array being grown, so a separate copy is made first and
        // Push_Back is not handed a reference into its own storage.
        while (mesh.mVerts.mSize - first < 3)
            mesh.mVerts.Push_Back(Vertex(mesh.mVerts.mpStorage[mesh.mVerts.mSize - 1]));
        AddTriangle(mesh, first, first + 1, first + 2);
    };
    add({0, 1});    // a b: opens palette 0
    add({0, 1, 2}); // a b c: palette 0 has room
    add({3, 4});    // d e: 3 + 2 > 4, opens palette 1
    add({});        // no bones: every palette holds them, the first wins
    add({4});       // e: only palette 1 holds it already
    // The limit of 4 is what splits the bones: a b c and d e make five together, so they cannot
    // share one palette.
    mesh.BuildBonePalettes(4);

    // Stops the test here if the count is wrong, since the next lines index both palettes.
    ASSERT_EQ(mesh.mBonePalettes.mSize, 2);
    const DCArray<String> &zero = mesh.mBonePalettes.mpStorage[0].mBones;
    const DCArray<String> &one = mesh.mBonePalettes.mpStorage[1].mBones;
    ASSERT_EQ(zero.mSize, 3);
    EXPECT_EQ(zero.mpStorage[2], "c");
    ASSERT_EQ(one.mSize, 2);
    EXPECT_EQ(one.mpStorage[0], "d");
    EXPECT_EQ(one.mpStorage[1], "e");
    const int32_t expected[] = {0, 0, 1, 0, 1};
    for (int32_t t = 0; t < 5; ++t)
        EXPECT_EQ(mesh.mTriangles.mpStorage[t].bonePalette, expected[t]) << t;
    // Bone indices now name the triangle's palette: "e" is 1 in palette 1.
    EXPECT_EQ(mesh.mVerts.mpStorage[mesh.mTriangles.mpStorage[4].p1_index].bone1, 1);
}

TEST_F(WorkingMeshTest, FullMatchFirstThenMostSharedThenFullestThenEarliest) {
    WorkingMesh mesh;
    mesh.mShaders.Push_Back();
    for (const char *bone : {"a", "b", "c", "d", "e", "f", "g", "h"})
        mesh.AddBone(bone);
    // All three corners get their own bone, so passing one number three times makes a triangle
    // that needs just that bone.
    auto add = [&mesh](int32_t b1, int32_t b2, int32_t b3) {
        const int32_t first = mesh.mVerts.mSize;
        for (int32_t bone : {b1, b2, b3}) {
            Vertex vertex = At(static_cast<float>(first), static_cast<float>(bone), 0.0f);
            vertex.bone1 = bone;
            mesh.mVerts.Push_Back(vertex);
        }
        AddTriangle(mesh, first, first + 1, first + 2);
    };
    add(0, 1, 2); // a b c: palette 0
    add(3, 4, 6); // d e g: no room in palette 0 (3 + 3 > 5), palette 1
    add(4, 4, 4); // e: palette 1 holds it, though palette 0 has room
    add(5, 5, 5); // f: both have room and share nothing, equally full: the earlier
    add(7, 7, 7); // h: both have room and share nothing: the fuller (palette 0, a b c f)
    mesh.BuildBonePalettes(5);
    const int32_t expected[] = {0, 1, 1, 0, 0};
    for (int32_t t = 0; t < 5; ++t)
        EXPECT_EQ(mesh.mTriangles.mpStorage[t].bonePalette, expected[t]) << t;
    // Palette 0 took f and then h on top of a b c and is now at the limit of 5, while palette 1
    // still holds d e g.
    EXPECT_EQ(mesh.mBonePalettes.mpStorage[0].mBones.mSize, 5);
    EXPECT_EQ(mesh.mBonePalettes.mpStorage[1].mBones.mSize, 3);
}

TEST_F(WorkingMeshTest, BadIndicesFromAFileAreRefused) {
    WorkingMesh mesh = Pair(At(3.0f, 3.0f, 3.0f));
    mesh.AddBone("a");
    // The mesh has one bone, index 0, so 7 names nothing.
    mesh.mVerts.mpStorage[0].bone1 = 7;
    mesh.mVerts.mpStorage[0].weight1 = 1.0f;
    // With four vertices, 99 lies past the end and the -5 of the next triangle lies before the
    // start.
    AddTriangle(mesh, 0, 1, 99);
    AddTriangle(mesh, -5, 1, 2);
    // False means that something had to be refused. Bad triangles are removed, whereas a vertex
    // with a bad bone stays and only loses its bone and weight.
    EXPECT_FALSE(mesh.RefuseBadIndices());
    EXPECT_EQ(mesh.mTriangles.mSize, 2);
    EXPECT_EQ(mesh.mVerts.mpStorage[0].bone1, -1);
    EXPECT_EQ(mesh.mVerts.mpStorage[0].weight1, 0.0f);
    EXPECT_TRUE(HasLineStartingWith("WorkingMesh: 2 triangle(s)"));
    mesh.BuildBonePalettes(4); // runs on what is left
    // The first pass left nothing to refuse, so the same check now passes.
    EXPECT_TRUE(mesh.RefuseBadIndices());
}

TEST_F(WorkingMeshTest, FileLayoutAndDefaultsOfMissingMembers) {
    WorkingMesh mesh = Pair(At(3.0f, 3.0f, 3.0f));
    mesh.mName = "m";
    // Set away from its default so that the -1 expected after reading shows that the value did not
    // travel through the file.
    mesh.mVerts.mpStorage[0].twinIndex = 4;
    ASSERT_TRUE(Write("one.wmesh", mesh));
    const Bytes body = Body("one.wmesh");
    // Name block, the flag, then the palettes' block holding a count of 0.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 9), BytesOf(9, 1, "m"));
    // The flag is stored as the character '0', not as a zero byte. It follows the 9 bytes of the
    // name block: 4 for the size, 4 for the length and 1 for the letter.
    EXPECT_EQ(body[9], '0');
    // A block's size includes its own 4 bytes, so an empty list has size 8: the size and the
    // count.
    EXPECT_EQ(Bytes(body.begin() + 10, body.begin() + 18), BytesOf(8, 0));

    WorkingMesh read;
    ASSERT_TRUE(Read("one.wmesh", read));
    ASSERT_EQ(read.mVerts.mSize, 4);
    EXPECT_EQ(read.mVerts.mpStorage[0].twinIndex, -1);
    EXPECT_EQ(read.mVerts.mpStorage[0].mergeIndex, -1);
    EXPECT_EQ(read.mVerts.mpStorage[1].pos.x, 1.0f);
    ASSERT_EQ(read.mVerts.mpStorage[1].uv.mSize, 1);
    EXPECT_EQ(read.mVerts.mpStorage[1].uv.mpStorage[0].y, 0.5f);
    ASSERT_EQ(read.mTriangles.mSize, 2);
    EXPECT_EQ(read.mTriangles.mpStorage[1].p1_index, 3);
    // Pair leaves its shader untouched, so 2.0 is the value a new shader starts with.
    EXPECT_EQ(read.mShaders.mpStorage[0].mfEccentricity, 2.0f);
}

TEST(ProgressDialog, PositionsAreClampedPercentages) {
    ProgressDialog dialog("Consolidating verts...");
    dialog.Create();
    // Create makes no window here, yet SetProgress still works out its percentage.
    EXPECT_EQ(dialog.mhWnd, nullptr);
    // Zero is raised to 1, the lowest position reported.
    EXPECT_EQ(dialog.SetProgress(0.0f), 1);
    // The fraction is cut off rather than rounded: 99.9 becomes 99, so 100 is kept for a finished
    // job.
    EXPECT_EQ(dialog.SetProgress(0.999f), 99);
    EXPECT_EQ(dialog.SetProgress(1.0f), 100);
}

} // namespace
