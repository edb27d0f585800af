// Static meshes, their loading group and named mesh groups.
#include "logo/Rendering/NamedMeshesGroup.h"
#include "logo/Rendering/StaticMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Builds a mesh on the heap, which the caller owns, in the order loading needs: the vertex count
// and positions first, then a group opened by BeginGroup, filled through static calls and attached
// to the mesh by EndGroup. The open group is static state, not part of a mesh, so the calls
// between the two act on whichever group was opened last. Positions are x, y, z triples: 15 floats
// make 5 vertices.
StaticMesh *Triangles(const std::vector<float> &positions, const std::vector<uint16_t> &indexes) {
    StaticMesh *mesh = new StaticMesh;
    mesh->SetVertexCount(static_cast<int32_t>(positions.size() / 3));
    std::copy(positions.begin(), positions.end(), mesh->GetPositions(true));
    StaticMesh::BeginGroup();
    StaticMesh::SetPrimitiveType(1);
    // The index array can only be asked for while a group is open; outside one GetIndexes16
    // returns null and the copy would write through it.
    std::copy(indexes.begin(), indexes.end(), StaticMesh::GetIndexes16(static_cast<uint32_t>(indexes.size())));
    StaticMesh::EndGroup(mesh);
    return mesh;
}

} // namespace

TEST(LogoStaticMesh, BoundsCentreAndNormals) {
    StaticMesh empty;
    EXPECT_EQ(empty.GetBoundsCentre().x, 0.0f) << "no vertices: the origin";
    empty.ComputeNormals();
    EXPECT_EQ(empty.GetNormals(), nullptr);

    // Vertex 2 is shared; the later triangle (first vertex 3) gives it its normal. The first
    // triangle starts on the centre: the zero vector.
    std::unique_ptr<StaticMesh> mesh(
        Triangles({1, 1, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 2, 2, 0}, {0, 1, 2, 3, 2, 4}));
    // Both x and y run from 0 to 2, so the centre is (1, 1, 0), exactly where vertex 0 lies.
    const Vec3 centre = mesh->GetBoundsCentre();
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 1.0f);
    mesh->ComputeNormals();
    const float *normals = mesh->GetNormals();
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals[0], 0.0f);
    EXPECT_EQ(normals[3], 0.0f);
    // The second triangle starts at vertex 3, the origin. Origin minus centre is (-1, -1, 0), of
    // length sqrt(2), and vertices 2 and 4 both take that direction, although vertex 4 lies on the
    // other side of the centre.
    const float expected = -1.0f / std::sqrt(2.0f);
    EXPECT_FLOAT_EQ(normals[3 * 2], expected);
    EXPECT_FLOAT_EQ(normals[3 * 2 + 1], expected);
    EXPECT_FLOAT_EQ(normals[3 * 4 + 1], expected);
}

TEST(LogoStaticMesh, ArraysFollowTheVertexCount) {
    StaticMesh mesh;
    EXPECT_EQ(mesh.GetPositions(true), nullptr) << "no vertices yet";
    ASSERT_TRUE(mesh.SetVertexCount(3));
    float *positions = mesh.GetPositions(true);
    ASSERT_NE(positions, nullptr);
    // Float 8 is the z of vertex 2, the last one three vertices have; it must survive the growth
    // to five.
    positions[8] = 7;
    ASSERT_TRUE(mesh.SetVertexCount(5));
    EXPECT_EQ(mesh.GetPositions()[8], 7.0f);
    EXPECT_EQ(mesh.GetNormals(), nullptr) << "absent arrays stay absent";
    EXPECT_EQ(mesh.GetTexCoords(4, true), nullptr);
    EXPECT_NE(mesh.GetTexCoords(3, true), nullptr);
    // A negative count is refused, but it also empties the mesh: the five vertices and their
    // positions are gone.
    EXPECT_FALSE(mesh.SetVertexCount(-1));
    EXPECT_EQ(mesh.GetVertexCount(), 0);
    EXPECT_EQ(mesh.GetPositions(), nullptr);
}

TEST(LogoStaticMesh, GroupsRangesAndEditing) {
    StaticMesh mesh;
    StaticMesh::BeginGroup();
    StaticMesh::SetRange(2, 5);
    StaticMesh::EndGroup(&mesh);
    ASSERT_EQ(mesh.GetGroupCount(), 1u);
    const uint32_t *range = mesh.GetGroup(0)->GetIndexes32();
    EXPECT_EQ(std::vector<uint32_t>(range, range + 3), (std::vector<uint32_t>{2, 3, 4}));

    // Reopens group 0 in place, so the EndGroup below changes that group and the count stays 1.
    StaticMesh::BeginEditGroup(&mesh, 0);
    StaticMesh::SetPrimitiveType(4);
    StaticMesh::EndGroup(&mesh);
    EXPECT_EQ(mesh.GetGroupCount(), 1u) << "an edited group is not appended";
    EXPECT_EQ(mesh.GetGroup(0)->mPrimitiveType, 4u);

    StaticMesh::BeginGroup();
    StaticMesh::BeginGroup(); // reported; the first group is discarded
    StaticMesh::EndGroup(&mesh);
    EXPECT_EQ(mesh.GetGroupCount(), 2u);
    EXPECT_EQ(StaticMesh::GetIndexes16(4), nullptr) << "no group is loading";
    EXPECT_EQ(StaticMesh::GetIndexCount(), 0u);
}

TEST(LogoNamedMeshesGroup, MeshesKeepTheirOrderUnderOneName) {
    NamedMeshesGroup group;
    StaticMesh *first = new StaticMesh;
    StaticMesh *second = new StaticMesh;
    group.AddObject(first, Tovik::String_("letter1"));
    group.AddObject(second, Tovik::String_("letter1"));
    // The second argument counts meshes within the name, in the order they were added; an index
    // past the last gives null, as an unknown name does.
    EXPECT_EQ(group.GetMesh("letter1", 0), first);
    EXPECT_EQ(group.GetMesh("letter1", 1), second);
    EXPECT_EQ(group.GetMesh("letter1", 2), nullptr);
    EXPECT_EQ(group.GetMesh("letter2", 0), nullptr);
    group.Draw("letter2"); // no list: nothing happens (and no GL call is made)
    group.BeginFrame();
}
