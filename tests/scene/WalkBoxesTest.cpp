#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "core/Geometry.h"
#include "scene/SearchElement.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/ThreadCpuTimer.h"

namespace {

// A row of unit squares along +x in the plane z = 0, each split on its diagonal.
WalkBoxes Strip(int squares, float y = 0.0f) {
    WalkBoxes boxes;
    for (int i = 0; i < squares; ++i) {
        const float x = float(i);
        boxes.AddTri(Vector3(x, y, 0), Vector3(x + 1, y, 0), Vector3(x, y + 1, 0), false);
        boxes.AddTri(Vector3(x + 1, y + 1, 0), Vector3(x, y + 1, 0), Vector3(x + 1, y, 0), false);
    }
    return boxes;
}

std::vector<Vector3> Points(const WalkPath &path) {
    std::vector<Vector3> points;
    for (const PathBase *piece = path.mPath.mpHead; piece; piece = piece->mpNext) {
        if (points.empty())
            points.push_back(piece->GetStart());
        EXPECT_EQ(points.back(), piece->GetStart()); // each piece starts where the last ended
        points.push_back(piece->GetEnd());
    }
    return points;
}

TEST(WalkBoxesTest, CornerScalesOfARightIsoscelesTriangle) {
    WalkBoxes boxes;
    EXPECT_EQ(boxes.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), false), 0);
    const WalkBoxes::Tri &tri = boxes.mTris.mpStorage[0];
    EXPECT_FLOAT_EQ(tri.mVertScales[0], 1.4142135f);
    EXPECT_FLOAT_EQ(tri.mVertScales[1], 2.6131259f);
    EXPECT_FLOAT_EQ(tri.mVertScales[2], 2.6131259f);
    EXPECT_EQ(boxes.mNormals.mpStorage[tri.mNormal], Vector3(0, 0, 1));
    EXPECT_EQ(tri.mMaxRadius, 100000.0f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(tri.mEdgeInfo[k].mEdgeDest, -1);
        EXPECT_EQ(tri.mEdgeInfo[k].mV1, tri.mVerts[k]);
    }
    // Shrunk by 0.1, every corner moves 0.1 in from both of its edges.
    Vector3 out;
    ASSERT_TRUE(boxes.ClosestPointInTri(0, Vector3(-1, -1, 0), 0.1f, &out));
    ExpectNear(out, Vector3(0.1f, 0.1f, 0));
}

TEST(WalkBoxesTest, MergeTolerancesOfNormalsAndVertices) {
    WalkBoxes boxes;
    EXPECT_EQ(boxes.AddNormal(Vector3(1, 0, 0)), 0);
    EXPECT_EQ(boxes.AddNormal(Vector3(1, 0.0009f, 0)), 0);
    EXPECT_EQ(boxes.AddNormal(Vector3(1, 0.0011f, 0)), 1);
    EXPECT_EQ(boxes.AddVert(Vector3(5, 5, 5), false), 0);
    EXPECT_EQ(boxes.AddVert(Vector3(5, 5, 5.0000005f), false), 0);
    EXPECT_EQ(boxes.AddVert(Vector3(5, 5, 5.00001f), false), 1);
    EXPECT_EQ(boxes.AddVert(Vector3(5, 5, 5), true), 2);
}

TEST(WalkBoxesTest, NeighboursAndBorderCornersOfASquare) {
    WalkBoxes boxes = Strip(1);
    ASSERT_EQ(boxes.mTris.mSize, 2);
    ASSERT_EQ(boxes.mVerts.mSize, 4);
    // The diagonal is edge 1 of both triangles.
    EXPECT_EQ(boxes.mTris.mpStorage[0].mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(boxes.mTris.mpStorage[0].mEdgeInfo[1].mEdgeDestEdge, 1);
    EXPECT_EQ(boxes.mTris.mpStorage[0].mEdgeInfo[0].mEdgeDest, -1);
    EXPECT_EQ(boxes.mTris.mpStorage[1].mEdgeInfo[1].mEdgeDest, 0);
    // Both triangles shrink to one square outline.
    const struct {
        Vector3 point, expected;
    } cases[] = {
        {Vector3(-1, -1, 0), Vector3(0.1f, 0.1f, 0)},
        {Vector3(2, 2, 0), Vector3(0.9f, 0.9f, 0)},
        {Vector3(2, -1, 0), Vector3(0.9f, 0.1f, 0)},
        {Vector3(-1, 2, 0), Vector3(0.1f, 0.9f, 0)},
        {Vector3(0.5f, -3, 0), Vector3(0.5f, 0.1f, 0)},
    };
    for (const auto &c : cases) {
        Vector3 out;
        boxes.GetPosOnWalkBoxes(c.point, 0.1f, &out);
        ExpectNear(out, c.expected, 1e-4f);
    }
}

TEST(WalkBoxesTest, PointQueries) {
    WalkBoxes boxes = Strip(1);
    EXPECT_EQ(boxes.FindTriContaining(Vector3(0.5f, 0.5f, 0)), 0); // on the shared edge: the lower triangle
    EXPECT_EQ(boxes.FindTriContaining(Vector3(0.9f, 0.9f, 3)), 1); // projected along the normal
    EXPECT_EQ(boxes.FindTriContaining(Vector3(0.5f, -0.000001f, 0)), 0); // within the tolerance
    EXPECT_EQ(boxes.FindTriContaining(Vector3(0.5f, -0.01f, 0)), -1);
    EXPECT_TRUE(boxes.IsPointInTri(0, Vector3(0.2f, 0.2f, 0)));
    EXPECT_FALSE(boxes.IsPointInTri(0, Vector3(0.8f, 0.8f, 0)));
    EXPECT_EQ(boxes.PickTri(Vector3(0.8f, 0.7f, 5), Vector3(0, 0, -1)), 1);
    EXPECT_EQ(boxes.PickTri(Vector3(0.8f, 0.7f, 5), Vector3(1, 0, 0)), -1); // parallel to every plane
    boxes.mTris.mpStorage[1].mFlags.mFlags |= WalkBoxes::eTri_NoPick;
    EXPECT_EQ(boxes.PickTri(Vector3(0.8f, 0.7f, 5), Vector3(0, 0, -1)), -1);

    Vector3 out(7, 7, 7);
    EXPECT_TRUE(boxes.GetPosOnWalkBoxes(Vector3(0.3f, 0.6f, 2), 0.0f, &out));
    ExpectNear(out, Vector3(0.3f, 0.6f, 0));
    EXPECT_FALSE(boxes.GetPosOnWalkBoxes(Vector3(3, 0.5f, 0), 0.0f, &out));
    ExpectNear(out, Vector3(1, 0.5f, 0));
}

TEST(WalkBoxesTest, RayQueriesTestTriangleZeroLikeTheOthers) {
    WalkBoxes boxes = Strip(1);
    Vector3 out;
    EXPECT_TRUE(boxes.IntersectRay(Vector3(0.2f, 0.2f, 5), Vector3(0, 0, -1), 0.0f, &out));
    ExpectNear(out, Vector3(0.2f, 0.2f, 0));
    EXPECT_FALSE(boxes.IntersectRay(Vector3(3, 0.5f, 5), Vector3(0, 0, -1), 0.0f, &out));
    ExpectNear(out, Vector3(1, 0.5f, 0));
}

TEST(WalkBoxesTest, ZeroAreaTrianglesHoldNothing) {
    WalkBoxes boxes;
    boxes.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), false); // collinear
    boxes.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), false);
    EXPECT_EQ(boxes.FindTriContaining(Vector3(5, 5, 0)), -1);
    EXPECT_EQ(boxes.FindTriContaining(Vector3(0.2f, 0.2f, 0)), 1);
    Vector3 out;
    EXPECT_FALSE(boxes.GetPosOnWalkBoxes(Vector3(5, -3, 0), 0.0f, &out));
    ExpectNear(out, Vector3(1, 0, 0));
}

TEST(WalkBoxesTest, EmptyWalkBoxesAnswerNothing) {
    WalkBoxes boxes;
    Vector3 out(1, 2, 3);
    EXPECT_FALSE(boxes.GetPosOnWalkBoxes(Vector3(0, 0, 0), 0.0f, &out));
    EXPECT_FALSE(boxes.IntersectRay(Vector3(0, 0, 1), Vector3(0, 0, -1), 0.0f, &out));
    EXPECT_EQ(out, Vector3(1, 2, 3));
    EXPECT_EQ(boxes.FindTriContaining(Vector3(0, 0, 0)), -1);
    EXPECT_EQ(boxes.PickTri(Vector3(0, 0, 1), Vector3(0, 0, -1)), -1);
    WalkPath path;
    boxes.FindPath(Vector3(0, 0, 0), Vector3(1, 0, 0), 0.0f, &path, true);
    EXPECT_EQ(path.mPath.mCount, 0);
}

TEST(WalkBoxesTest, PathAlongAStripCrossesEveryEdge) {
    WalkBoxes boxes = Strip(5);
    WalkPath path;
    const Vector3 start(0.1f, 0.5f, 0), goal(4.9f, 0.5f, 0);
    boxes.FindPath(start, goal, 0.0f, &path, false);
    // Nine crossed edges, ten segments, on the straight line.
    ASSERT_EQ(path.mPath.mCount, 10);
    const std::vector<Vector3> points = Points(path);
    EXPECT_EQ(points.front(), start);
    EXPECT_EQ(points.back(), goal);
    EXPECT_NEAR(path.GetTotalLength(), 4.8f, 1e-4f);
    for (const Vector3 &point : points)
        EXPECT_NEAR(point.y, 0.5f, 1e-5f);
    for (int32_t t = 0; t < boxes.mTris.mSize - 1; ++t)
        EXPECT_TRUE(boxes.mTris.mpStorage[t].mFlags.mFlags & WalkBoxes::eTri_Visited) << t;
}

TEST(WalkBoxesTest, PathInOneTriangleOrFromOutside) {
    WalkBoxes boxes = Strip(2);
    WalkPath path;
    boxes.FindPath(Vector3(0.1f, 0.1f, 0), Vector3(0.3f, 0.2f, 0), 0.0f, &path, true);
    ASSERT_EQ(path.mPath.mCount, 1);
    EXPECT_FLOAT_EQ(path.GetTotalLength(), Length(Vector3(0.2f, 0.1f, 0)));
    boxes.FindPath(Vector3(-1, 0.5f, 0), Vector3(1.5f, 0.5f, 0), 0.0f, &path, true);
    EXPECT_EQ(path.mPath.mCount, 0);
    boxes.FindPath(Vector3(0.5f, 0.5f, 0), Vector3(9, 0.5f, 0), 0.0f, &path, true);
    EXPECT_EQ(path.mPath.mCount, 0);
}

TEST(WalkBoxesTest, RadiusKeepsCrossingsAwayFromVertices) {
    WalkBoxes boxes = Strip(2);
    WalkPath path;
    // The straight line passes 0.1 below the vertex (1, 1); every crossing keeps 0.2 from the vertices.
    boxes.FindPath(Vector3(0.05f, 0.85f, 0), Vector3(1.9f, 0.9f, 0), 0.2f, &path, false);
    ASSERT_EQ(path.mPath.mCount, 4);
    const std::vector<Vector3> points = Points(path);
    for (size_t i = 1; i + 1 < points.size(); ++i)
        for (int32_t v = 0; v < boxes.mVerts.mSize; ++v)
            EXPECT_GE(Length(points[i] - boxes.mVerts.mpStorage[v].mPos), 0.2f - 1e-5f) << i << " " << v;
    ExpectNear(points[2], Vector3(1, 0.8f, 0));
}

TEST(WalkBoxesTest, UnreachableGoalFallsBackToTheNearestReachedPoint) {
    WalkBoxes boxes = Strip(2);
    // A separate square beyond a gap.
    boxes.AddTri(Vector3(4, 0, 0), Vector3(5, 0, 0), Vector3(4, 1, 0), false);
    WalkPath path;
    boxes.FindPath(Vector3(0.1f, 0.5f, 0), Vector3(4.2f, 0.5f, 0), 0.0f, &path, false);
    EXPECT_EQ(path.mPath.mCount, 0);
    boxes.FindPath(Vector3(0.1f, 0.5f, 0), Vector3(4.2f, 0.5f, 0), 0.0f, &path, true);
    ASSERT_GT(path.mPath.mCount, 0);
    ExpectNear(path.mPath.mpTail->GetEnd(), Vector3(2, 0.5f, 0));
}

TEST(WalkBoxesTest, EqualSumsAllEnterTheOpenSetInCreationOrder) {
    SearchElement first, second, cheaper;
    first.mCost = 1.0f, first.mEstimate = 2.0f, first.mOrder = 0;
    second.mCost = 2.0f, second.mEstimate = 1.0f, second.mOrder = 1;
    cheaper.mCost = 1.0f, cheaper.mEstimate = 1.0f, cheaper.mOrder = 2;
    Set<SearchElement *, SearchElement::Compare> open;
    open.insert(&second);
    open.insert(&first);
    open.insert(&cheaper);
    ASSERT_EQ(open.size(), 3u);
    auto it = open.begin();
    EXPECT_EQ(*it++, &cheaper);
    EXPECT_EQ(*it++, &first);
    EXPECT_EQ(*it, &second);
}

TEST(WalkBoxesTest, EqualCostsAreTakenInCreationOrder) {
    // Two neighbours of the start triangle whose crossings cost the same (both at C); only the
    // second leads on to the goal.
    WalkBoxes boxes;
    const Vector3 a(-1, 0, 0), b(1, 0, 0), c(0, 1, 0), d(-1, 1, 0), e(1, 1, 0), f(0.5f, 2, 0);
    boxes.AddTri(a, b, c, false); // start
    boxes.AddTri(c, b, e, false); // a dead end beyond edge 1
    boxes.AddTri(a, c, d, false); // beyond edge 2
    boxes.AddTri(d, c, f, false); // goal
    WalkPath path;
    boxes.FindPath(Vector3(0, 0.3f, 0), Vector3(0, 1.5f, 0), 0.0f, &path, false);
    ASSERT_GT(path.mPath.mCount, 0);
    EXPECT_EQ(path.mPath.mpTail->GetEnd(), Vector3(0, 1.5f, 0));
}

TEST(WalkBoxesTest, EditingSelection) {
    WalkBoxes boxes = Strip(1);
    boxes.mTris.mpStorage[0].mQuadBuddy = 1;
    boxes.mTris.mpStorage[1].mQuadBuddy = 0;
    boxes.SelectTri(0, true);
    EXPECT_EQ(boxes.GetSelectedTris(), (Set<int>{0, 1}));
    // The buddy's corners, not the picked triangle's own corner that the buddy lacks.
    EXPECT_EQ(boxes.GetSelectedVerts(), (Set<int>{1, 2, 3}));
    EXPECT_EQ(boxes.GetVertsOfSelectedTris(), (Set<int>{0, 1, 2, 3}));
    boxes.mTris.mpStorage[0].mQuadBuddy = -1;
    boxes.SelectTri(0, true);
    EXPECT_EQ(boxes.GetSelectedTris(), (Set<int>{0}));
    boxes.SelectVert(-1, true);
    boxes.SelectVert(0, false);
    boxes.SelectVert(1, false);
    boxes.SelectVert(2, false);
    boxes.SelectTri(-1, true);
    boxes.SelectTrisOfSelectedVerts();
    EXPECT_EQ(boxes.GetSelectedTris(), (Set<int>{0}));
}

TEST(WalkBoxesTest, PickingAndDraggingVertices) {
    WalkBoxes boxes = Strip(1); // (0,0) 0, (1,0) 1, (0,1) 2, (1,1) 3
    boxes.mTris.mpStorage[0].mQuadBuddy = 1;
    boxes.mTris.mpStorage[1].mQuadBuddy = 0;
    EXPECT_EQ(boxes.PickVert(Vector3(1.03f, 0, 5), Vector3(0, 0, -1)), 1);
    EXPECT_EQ(boxes.PickVert(Vector3(1.06f, 0, 5), Vector3(0, 0, -1)), -1);
    EXPECT_EQ(boxes.PickVert(Vector3(1, 0, -5), Vector3(0, 0, -1)), -1); // behind the origin
    // Near the middle of the diagonal: nothing; near the bottom edge: its two vertices.
    EXPECT_TRUE(boxes.GetEdgeVertsNearRay(Vector3(0.5f, 0.5f, 5), Vector3(0, 0, -1)).empty());
    EXPECT_EQ(boxes.GetEdgeVertsNearRay(Vector3(0.5f, 0.02f, 5), Vector3(0, 0, -1)), (Set<int>{0, 1}));

    boxes.SelectVert(3, true);
    const struct {
        Vector3 offset;
        bool snap;
        Vector3 expected;
    } cases[] = {
        {Vector3(0.5f, 0.5f, 0), false, Vector3(0.5f, 0.5f, 0)},
        {Vector3(-1.5f, -1.5f, 0), false, Vector3(0, 0, 0)},     // would flip the upper triangle
        {Vector3(-1.5f, -1.5f, 0), true, Vector3(0, 0, 0)},      // snapping or not
        {Vector3(-0.98f, 0.03f, 0), true, Vector3(-1, 0, 0)},    // onto vertex 2
        {Vector3(-0.98f, 0.03f, 0), false, Vector3(-0.98f, 0.03f, 0)},
    };
    for (const auto &c : cases) {
        Vector3 offset = c.offset;
        boxes.ConstrainVertMove(offset, c.snap);
        ExpectNear(offset, c.expected);
    }
    boxes.mVerts.mpStorage[3].mFlags.mFlags |= WalkBoxes::eVert_SplitCopy;
    boxes.MoveSelectedVerts(Vector3(0.5f, 0.5f, 0));
    EXPECT_EQ(boxes.mVerts.mpStorage[3].mPos, Vector3(1.5f, 1.5f, 0));
    EXPECT_FALSE(boxes.mVerts.mpStorage[3].mFlags.mFlags & WalkBoxes::eVert_SplitCopy);
    EXPECT_EQ(boxes.FindTriContaining(Vector3(1.2f, 1.2f, 0)), 1);
}

TEST(WalkBoxesTest, DragSnapsOntoAnEdgeOfAnotherTriangle) {
    WalkBoxes boxes = Strip(1);
    boxes.AddTri(Vector3(3, 0, 0), Vector3(4, 0, 0), Vector3(3, 1, 0), false);
    boxes.SelectVert(3, true); // (1, 1)
    Vector3 offset(1.98f, -0.5f, 0);
    boxes.ConstrainVertMove(offset, true);
    ExpectNear(offset, Vector3(2, -0.5f, 0)); // lands on the edge x = 3
    offset = Vector3(1.98f, -0.5f, 0);
    boxes.ConstrainVertMove(offset, false);
    ExpectNear(offset, Vector3(1.98f, -0.5f, 0));
}

TEST(WalkBoxesTest, SplitSelectedVertsGivesCopiesToLaterTriangles) {
    // Three triangles around the vertex at the origin; one triangle elsewhere uses vertex 4 alone.
    WalkBoxes boxes;
    boxes.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), false);
    boxes.AddTri(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0), false);
    boxes.AddTri(Vector3(0, 0, 0), Vector3(-1, 0, 0), Vector3(0, -1, 0), false);
    boxes.AddTri(Vector3(5, 5, 0), Vector3(6, 5, 0), Vector3(5, 6, 0), false);
    ASSERT_EQ(boxes.mVerts.mSize, 8);
    boxes.SelectVert(0, true);
    boxes.SelectVert(5, false);
    boxes.SplitSelectedVerts();
    ASSERT_EQ(boxes.mVerts.mSize, 10);
    EXPECT_EQ(boxes.mTris.mpStorage[0].mVerts[0], 0);
    EXPECT_EQ(boxes.mTris.mpStorage[1].mVerts[0], 8);
    EXPECT_EQ(boxes.mTris.mpStorage[2].mVerts[0], 9);
    for (int v : {0, 8, 9})
        EXPECT_TRUE(boxes.mVerts.mpStorage[v].mFlags.mFlags & WalkBoxes::eVert_SplitCopy) << v;
    EXPECT_EQ(boxes.GetSelectedVerts(), (Set<int>{0, 5}));
    EXPECT_FALSE(boxes.mVerts.mpStorage[5].mFlags.mFlags & WalkBoxes::eVert_SplitCopy);
    EXPECT_EQ(boxes.mVerts.mpStorage[9].mPos, Vector3(0, 0, 0));
}

TEST(WalkBoxesTest, MergeDuplicateVertsKeepsTheLowestIndex) {
    WalkBoxes boxes;
    boxes.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), true);
    boxes.AddTri(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0), true);
    boxes.AddTri(Vector3(0, 0, 0), Vector3(-1, 0, 0), Vector3(0, -1, 0), true);
    ASSERT_EQ(boxes.mVerts.mSize, 9);
    boxes.MergeDuplicateVerts();
    // Origin 0, (1,0) 1, (0,1) 2, (-1,0) 3, (0,-1) 4.
    ASSERT_EQ(boxes.mVerts.mSize, 5);
    const int expected[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(boxes.mTris.mpStorage[t].mVerts[k], expected[t][k]) << t << k;
}

TEST(WalkBoxesTest, RemoveTriRenumbersBuddiesNeighboursAndVertices) {
    WalkBoxes boxes = Strip(2); // triangles 0..3, 6 vertices
    boxes.mTris.mpStorage[2].mQuadBuddy = 3;
    boxes.mTris.mpStorage[3].mQuadBuddy = 2;
    boxes.mTris.mpStorage[0].mQuadBuddy = 1;
    boxes.mTris.mpStorage[1].mQuadBuddy = 0;
    boxes.RemoveTri(0);
    ASSERT_EQ(boxes.mTris.mSize, 3);
    EXPECT_EQ(boxes.mTris.mpStorage[0].mQuadBuddy, -1); // its buddy is gone
    EXPECT_EQ(boxes.mTris.mpStorage[1].mQuadBuddy, 2);
    EXPECT_EQ(boxes.mTris.mpStorage[2].mQuadBuddy, 1);
    for (int32_t t = 0; t < boxes.mTris.mSize; ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t dest = boxes.mTris.mpStorage[t].mEdgeInfo[k].mEdgeDest;
            EXPECT_LT(dest, boxes.mTris.mSize);
            EXPECT_NE(dest, t);
        }
    EXPECT_EQ(boxes.mVerts.mSize, 5); // the origin was used by the removed triangle alone
    boxes.UpdateDerivedData();
    WalkPath path;
    boxes.FindPath(Vector3(0.9f, 0.9f, 0), Vector3(1.9f, 0.5f, 0), 0.0f, &path, false);
    EXPECT_GT(path.mPath.mCount, 1);
}

// ---- Files ----

class WalkBoxesFileTest : public SceneTest {
protected:
    static std::string Int(int32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
        return bytes;
    }
    static std::string Block(const std::string &body) { return Int(int32_t(body.size() + 4)) + body; }
    std::string FileBytes(const std::string &name) const {
        return ScratchFolder::Read((mFolder.Path() / name).string());
    }
    WalkBoxes Quad() {
        WalkBoxes boxes;
        boxes.mName = "q.wbox";
        for (const Vector3 &p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)})
            boxes.AddVert(p, true);
        boxes.mQuads.Push_Back().mVerts = SArray<int, 4>{{0, 1, 2, 3}};
        return boxes;
    }
};

TEST_F(WalkBoxesFileTest, AQuadReadsAsTwoTrianglesNamingEachOther) {
    WalkBoxes boxes = Quad();
    ASSERT_TRUE(WriteFile("q.wbox", boxes));
    // Writing converts too, after the members went out: written again, the file holds the
    // triangles, no quads, and 24-byte edges.
    EXPECT_EQ(boxes.mQuads.mSize, 0);
    ASSERT_EQ(boxes.mTris.mSize, 2);
    ASSERT_TRUE(WriteFile("again.wbox", boxes));
    // An edge goes out as six bare 4-byte values: its flags word stays behind.
    std::vector<std::string> edgeMembers;
    for (const MetaMemberDescription *member = Describe<WalkBoxes::Edge>()->mpFirstMember; member;
         member = member->mpNextMember)
        edgeMembers.emplace_back(member->mpName);
    EXPECT_EQ(edgeMembers, (std::vector<std::string>{"mV1", "mV2", "mEdgeDest", "mEdgeDestEdge", "mEdgeDir", "mMaxRadius"}));
    // The file ends with the quads: an empty array.
    const std::string bytes = FileBytes("again.wbox");
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(bytes.size() - 8), Block(Int(0)));

    Handle<WalkBoxes> read{String("q.wbox")};
    ASSERT_NE(read.GetObject(), nullptr);
    EXPECT_EQ(read->mName, "q.wbox");
    ASSERT_EQ(read->mTris.mSize, 2);
    EXPECT_EQ(read->mQuads.mSize, 0);
    const int expected[2][3] = {{0, 1, 2}, {3, 2, 1}};
    for (int t = 0; t < 2; ++t) {
        const WalkBoxes::Tri &tri = read->mTris.mpStorage[t];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tri.mVerts[k], expected[t][k]);
        EXPECT_EQ(tri.mEdgeInfo[1].mEdgeDest, 1 - t);
        EXPECT_EQ(tri.mEdgeInfo[1].mEdgeDestEdge, 1);
        EXPECT_EQ(tri.mQuadBuddy, -1);
    }
}

// Walk boxes of w × h unit quads in the plane z = 0, stored as quads.
WalkBoxes QuadGrid(const char *name, int w, int h) {
    WalkBoxes boxes;
    boxes.mName = name;
    for (int y = 0; y <= h; ++y)
        for (int x = 0; x <= w; ++x)
            boxes.AddVert(Vector3(float(x), float(y), 0.0f), true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = y * (w + 1) + x;
            boxes.mQuads.Push_Back().mVerts = SArray<int, 4>{{v, v + 1, v + w + 1, v + w + 2}};
        }
    return boxes;
}

// Floats compare by their bits: a degenerate triangle's values that are not numbers match too.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string BitsOf(const Vector3 &v) {
    return std::to_string(Bits(v.x)) + " " + std::to_string(Bits(v.y)) + " " + std::to_string(Bits(v.z));
}

void ExpectSameWalkBoxes(const WalkBoxes &a, const WalkBoxes &b) {
    EXPECT_EQ(a.mQuads.mSize, b.mQuads.mSize);
    ASSERT_EQ(a.mVerts.mSize, b.mVerts.mSize);
    for (int32_t i = 0; i < a.mVerts.mSize; ++i) {
        EXPECT_EQ(BitsOf(a.mVerts.mpStorage[i].mPos), BitsOf(b.mVerts.mpStorage[i].mPos)) << "vertex " << i;
        EXPECT_EQ(a.mVerts.mpStorage[i].mFlags.mFlags, b.mVerts.mpStorage[i].mFlags.mFlags) << "vertex " << i;
    }
    ASSERT_EQ(a.mNormals.mSize, b.mNormals.mSize);
    for (int32_t i = 0; i < a.mNormals.mSize; ++i)
        EXPECT_EQ(BitsOf(a.mNormals.mpStorage[i]), BitsOf(b.mNormals.mpStorage[i])) << "normal " << i;
    ASSERT_EQ(a.mTris.mSize, b.mTris.mSize);
    for (int32_t t = 0; t < a.mTris.mSize; ++t) {
        SCOPED_TRACE("triangle " + std::to_string(t));
        const WalkBoxes::Tri &x = a.mTris.mpStorage[t], &y = b.mTris.mpStorage[t];
        EXPECT_EQ(x.mFlags.mFlags, y.mFlags.mFlags);
        EXPECT_EQ(x.mNormal, y.mNormal);
        EXPECT_EQ(x.mQuadBuddy, y.mQuadBuddy);
        EXPECT_EQ(Bits(x.mMaxRadius), Bits(y.mMaxRadius));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(x.mVerts[k], y.mVerts[k]);
            EXPECT_EQ(x.mVertOffsets[k], y.mVertOffsets[k]);
            EXPECT_EQ(Bits(x.mVertScales[k]), Bits(y.mVertScales[k]));
            const WalkBoxes::Edge &e = x.mEdgeInfo[k], &f = y.mEdgeInfo[k];
            EXPECT_EQ(e.mEdgeFlags, f.mEdgeFlags);
            EXPECT_EQ(e.mV1, f.mV1);
            EXPECT_EQ(e.mV2, f.mV2);
            EXPECT_EQ(e.mEdgeDest, f.mEdgeDest);
            EXPECT_EQ(e.mEdgeDestEdge, f.mEdgeDestEdge);
            EXPECT_EQ(e.mEdgeDir, f.mEdgeDir);
            EXPECT_EQ(Bits(e.mMaxRadius), Bits(f.mMaxRadius));
        }
    }
}

TEST_F(WalkBoxesFileTest, QuadsLoadAsIfEachTriangleWereAddedInTurn) {
    WalkBoxes stored = QuadGrid("grid.wbox", 3, 2);
    // The slow path: the same vertices, then every triangle added on its own, each addition
    // deriving everything anew.
    WalkBoxes expected;
    for (int32_t v = 0; v < stored.mVerts.mSize; ++v)
        expected.AddVert(stored.mVerts.mpStorage[v].mPos, true);
    for (int32_t q = 0; q < stored.mQuads.mSize; ++q) {
        const auto pos = [&](int k) { return stored.mVerts.mpStorage[stored.mQuads.mpStorage[q].mVerts[k]].mPos; };
        expected.AddTri(pos(0), pos(1), pos(2), false);
        expected.AddTri(pos(3), pos(2), pos(1), false);
    }
    ASSERT_TRUE(WriteFile("grid.wbox", stored));
    Handle<WalkBoxes> read{String("grid.wbox")};
    ASSERT_NE(read.GetObject(), nullptr);
    ExpectSameWalkBoxes(*read.GetObject(), expected);
}

// The load derives the neighbours once for all 2,000 triangles: 1.4 s of processor time under the
// sanitizers. Deriving them anew after each triangle, as adding them one by one does, took minutes.
TEST_F(WalkBoxesFileTest, AThousandQuadsLoadQuickly) {
    WalkBoxes stored = QuadGrid("many.wbox", 40, 25);
    ASSERT_TRUE(WriteFile("many.wbox", stored));
    const ThreadCpuTimer timer;
    Handle<WalkBoxes> read{String("many.wbox")};
    ASSERT_NE(read.GetObject(), nullptr);
    const double seconds = timer.Seconds();
    EXPECT_EQ(read->mTris.mSize, 2000);
    EXPECT_EQ(read->mQuads.mSize, 0);
    // An inner triangle has all three neighbours.
    const WalkBoxes::Tri &inner = read->mTris.mpStorage[2 * (12 * 40 + 20)];
    for (int k = 0; k < 3; ++k)
        EXPECT_NE(inner.mEdgeInfo[k].mEdgeDest, -1);
    EXPECT_LT(seconds, 30.0);
}

// A start on a corner that is not a number makes every cost not a number: the search, ordered by
// creation alone, makes elements for every route through the grid, more than memory holds. It gives
// up with a message; a sound search over the same floor is untouched.
TEST_F(WalkBoxesFileTest, APathSearchThatWouldNotEndGivesUpWithAMessage) {
    WalkBoxes stored = QuadGrid("nan.wbox", 16, 16);
    stored.mVerts.mpStorage[0].mPos.x = std::nanf("");
    ASSERT_TRUE(WriteFile("nan.wbox", stored));
    Handle<WalkBoxes> read{String("nan.wbox")};
    ASSERT_NE(read.GetObject(), nullptr);
    WalkPath path;
    read->FindPath(Vector3(std::nanf(""), 0, 0), Vector3(16, 16, 0), 0.0f, &path, true);
    EXPECT_EQ(path.mPath.mCount, 0);
    const auto gaveUp = [this] {
        size_t count = 0;
        for (const std::string &line : Lines())
            count += line.find("Walk boxes \"nan.wbox\": the path search gave up after ") == 0 &&
                     line.find(" steps over 512 triangles; no path") != std::string::npos;
        return count;
    };
    EXPECT_EQ(gaveUp(), 1u);

    read->FindPath(Vector3(0.5f, 0.5f, 0), Vector3(15.5f, 15.5f, 0), 0.0f, &path, true);
    EXPECT_GT(path.mPath.mCount, 1);
    EXPECT_NEAR(path.GetTotalLength(), 15.0f * std::sqrt(2.0f), 1e-3f);
    EXPECT_EQ(gaveUp(), 1u);
}

TEST_F(WalkBoxesFileTest, BadVertexIndicesAreDroppedWithAMessage) {
    WalkBoxes boxes = Quad();
    boxes.mName = "bad.wbox";
    boxes.AddTri(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), false);
    boxes.AddTri(Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0), false);
    boxes.mQuads.mpStorage[0].mVerts[3] = 40;
    boxes.mQuads.Push_Back().mVerts = SArray<int, 4>{{0, 1, 2, 3}};
    // Written by hand past the converting serialize: a triangle naming vertex 9 of 4.
    boxes.mTris.mpStorage[0].mVerts[1] = 9;
    boxes.mTris.mpStorage[1].mQuadBuddy = 0;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String((mFolder.Path() / "bad.wbox").string().c_str()), MetaStream::eMode_Write));
        Meta::MetaOperation_Serialize(&boxes, Describe<WalkBoxes>(), nullptr, &stream);
        ASSERT_TRUE(stream.Close());
    }
    Handle<WalkBoxes> read{String("bad.wbox")};
    ASSERT_NE(read.GetObject(), nullptr);
    // The sound triangle and the sound quad's two remain; the buddy of the dropped one is cleared.
    ASSERT_EQ(read->mTris.mSize, 3);
    EXPECT_EQ(read->mTris.mpStorage[0].mQuadBuddy, -1);
    for (int32_t t = 0; t < read->mTris.mSize; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(read->mTris.mpStorage[t].mVerts[k], read->mVerts.mSize);
    EXPECT_EQ(CountLines("Walk boxes \"bad.wbox\": dropped 2 triangles or quads naming missing vertices"), 1u);
}

// ---- The derivation against a scan of every triangle ----

// The derivation as the plain scans do it: neighbours by comparing every triangle with every other,
// the border edges at a vertex by scanning every triangle, normals and vertices by AddNormal's and
// AddVert's scans in index order. The engine's must give the same data, field by field.
namespace walkbox_scan {

Vector3 Unit(const Vector3 &v) {
    const float length = Length(v);
    return length < 1e-20f ? v : v / length;
}

Vector3 Toward(const Vector3 &from, const Vector3 &to, float length) {
    const Vector3 d = to - from;
    return from + d * (length / Length(d));
}

void Neighbours(WalkBoxes &boxes) {
    for (int32_t i = 0; i < boxes.mTris.mSize; ++i) {
        WalkBoxes::Tri &tri = boxes.mTris.mpStorage[i];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mEdgeFlags &= ~WalkBoxes::eEdge_HasNeighbour;
            tri.mEdgeInfo[k].mEdgeDest = -1;
        }
        for (int32_t g = 0; g < boxes.mTris.mSize; ++g) {
            if (g == i)
                continue;
            const WalkBoxes::Tri &other = boxes.mTris.mpStorage[g];
            for (int k = 0; k < 3; ++k) {
                const int a = tri.mVerts[k], b = tri.mVerts[(k + 1) % 3];
                for (int m = 0; m < 3; ++m) {
                    const int c = other.mVerts[m], d = other.mVerts[(m + 1) % 3];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        WalkBoxes::Edge &edge = tri.mEdgeInfo[k];
                        edge.mEdgeFlags |= WalkBoxes::eEdge_HasNeighbour;
                        edge.mEdgeDest = g;
                        edge.mEdgeDestEdge = m;
                    }
                }
            }
        }
    }
}

void BorderCorners(WalkBoxes &boxes) {
    const int32_t count = boxes.mTris.mSize;
    std::vector<SArray<int, 3>> offsets;
    std::vector<SArray<float, 3>> scales;
    for (int32_t i = 0; i < count; ++i) {
        offsets.push_back(boxes.mTris.mpStorage[i].mVertOffsets);
        scales.push_back(boxes.mTris.mpStorage[i].mVertScales);
    }
    struct Line {
        Vector3 mNear, mFar;
    };
    constexpr float kRadius = 0.01f;
    auto offsetLine = [&](int32_t t, int e, int vertex) {
        const WalkBoxes::Tri &tri = boxes.mTris.mpStorage[t];
        const int nearCorner = tri.mVerts[e] == vertex ? e : (e + 1) % 3;
        const int farCorner = nearCorner == e ? (e + 1) % 3 : e;
        auto moved = [&](int k) {
            return boxes.Corner(tri, k) + boxes.mNormals.mpStorage[tri.mVertOffsets[k]] * (kRadius * tri.mVertScales[k]);
        };
        return Line{moved(nearCorner), moved(farCorner)};
    };
    auto applyRule = [&](int32_t h, int j, bool startRule) {
        const WalkBoxes::Tri &tri = boxes.mTris.mpStorage[h];
        if (!(tri.mEdgeInfo[j].mEdgeFlags & WalkBoxes::eEdge_HasNeighbour))
            return;
        const int corner = startRule ? j : (j + 1) % 3;
        const int vertex = tri.mVerts[corner];
        int32_t t1 = -1, t2 = -1;
        int e1 = -1, e2 = -1;
        for (int32_t t = 0; t < count; ++t) {
            bool firstInTri = true;
            for (int e = 0; e < 3; ++e) {
                const WalkBoxes::Edge &edge = boxes.mTris.mpStorage[t].mEdgeInfo[e];
                if ((edge.mEdgeFlags & WalkBoxes::eEdge_HasNeighbour) || (edge.mV1 != vertex && edge.mV2 != vertex))
                    continue;
                if (t1 < 0) {
                    t1 = t;
                    e1 = e;
                } else if (t == t1 || firstInTri) {
                    t2 = t;
                    e2 = e;
                }
                firstInTri = false;
            }
        }
        if (t1 < 0 || t2 < 0)
            return;
        const Line l1 = offsetLine(t1, e1, vertex);
        const Line l2 = offsetLine(t2, e2, vertex);
        const Vector3 &v = boxes.mVerts.mpStorage[vertex].mPos;
        bool e1First;
        if (h == t1 && h != t2) {
            e1First = true;
        } else if (h == t2) {
            e1First = false;
        } else {
            const Vector3 lineEnd = Toward(l1.mFar, l1.mNear, 10000.0f);
            const int other = startRule ? (j + 1) % 3 : j;
            const Vector3 g1 = Toward(v, boxes.Corner(tri, other), 10000.0f);
            const Vector3 g2 = Toward(v, boxes.Corner(tri, j + 2), 10000.0f);
            Vector3 x1, x2;
            ClosestPointsBetweenSegments(v, g1, l1.mFar, lineEnd, x1);
            ClosestPointsBetweenSegments(v, g2, l1.mFar, lineEnd, x2);
            const float near1 = LengthSquared(x1 - v);
            const float near2 = LengthSquared(x2 - v);
            if (near1 < 0.001f) {
                e1First = startRule;
            } else if (!(near2 > 0.001f)) {
                e1First = false;
            } else {
                const Vector3 &from = startRule ? l1.mFar : l1.mNear;
                e1First = Length(from - x1) > Length(from - x2);
            }
        }
        const Line &first = e1First ? l1 : l2;
        const Line &second = e1First ? l2 : l1;
        Vector3 x;
        ClosestPointsBetweenSegments(first.mFar, first.mFar + (first.mNear - first.mFar) * 1000.0f, second.mFar,
                                     second.mFar + (second.mNear - second.mFar) * 1000.0f, x);
        Vector3 d = x - v;
        float w = Length(d);
        if (w < 1e-20f)
            w = 0.0f;
        else
            d /= w;
        offsets[static_cast<size_t>(h)][corner] = boxes.AddNormal(d);
        scales[static_cast<size_t>(h)][corner] = w / kRadius;
    };
    for (int32_t h = 0; h < count; ++h)
        for (int j = 0; j < 3; ++j) {
            applyRule(h, j, true);
            applyRule(h, j, false);
        }
    for (int32_t i = 0; i < count; ++i) {
        boxes.mTris.mpStorage[i].mVertOffsets = offsets[static_cast<size_t>(i)];
        boxes.mTris.mpStorage[i].mVertScales = scales[static_cast<size_t>(i)];
    }
}

void Derive(WalkBoxes &boxes) {
    boxes.mNormals.mSize = 0;
    for (int32_t i = 0; i < boxes.mTris.mSize; ++i) {
        WalkBoxes::Tri &tri = boxes.mTris.mpStorage[i];
        const Vector3 e1 = Unit(boxes.Corner(tri, 1) - boxes.Corner(tri, 0));
        const Vector3 e2 = Unit(boxes.Corner(tri, 2) - boxes.Corner(tri, 0));
        tri.mNormal = boxes.AddNormal(Unit(Cross(e1, e2)));
        for (int k = 0; k < 3; ++k)
            tri.mEdgeInfo[k].mEdgeDir = boxes.AddNormal(Unit(boxes.Corner(tri, k + 1) - boxes.Corner(tri, k)));
    }
    Neighbours(boxes);
    for (int32_t i = 0; i < boxes.mTris.mSize; ++i) {
        WalkBoxes::Tri &tri = boxes.mTris.mpStorage[i];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 &c = boxes.Corner(tri, k);
            const Vector3 u1 = Unit(boxes.Corner(tri, k + 1) - c);
            const Vector3 u2 = Unit(boxes.Corner(tri, k + 2) - c);
            const float theta = std::acos(Dot(u1, u2));
            tri.mVertOffsets[k] = boxes.AddNormal(Unit(u1 + u2));
            tri.mVertScales[k] = static_cast<float>(1.0 / std::sin(static_cast<double>(theta) / 2.0));
        }
    }
    BorderCorners(boxes);
    for (int32_t i = 0; i < boxes.mTris.mSize; ++i)
        boxes.mTris.mpStorage[i].mMaxRadius = 100000.0f;
}

// What a load does after reading the members: each quad becomes two triangles whose corners are
// found by AddVert's scan, then the derivation.
void ConvertQuadsAndDerive(WalkBoxes &boxes) {
    for (int32_t q = 0; q < boxes.mQuads.mSize; ++q) {
        const WalkBoxes::Quad quad = boxes.mQuads.mpStorage[q];
        const auto pos = [&](int k) { return boxes.mVerts.mpStorage[quad.mVerts[k]].mPos; };
        for (const SArray<int, 3> corners : {SArray<int, 3>{{0, 1, 2}}, SArray<int, 3>{{3, 2, 1}}}) {
            boxes.mTris.Push_Back(WalkBoxes::Tri());
            const int32_t t = boxes.mTris.mSize - 1;
            for (int k = 0; k < 3; ++k) {
                const int v = boxes.AddVert(pos(corners[k]), false);
                boxes.mTris.mpStorage[t].mVerts[k] = v;
            }
        }
    }
    while (boxes.mQuads.mSize > 0)
        boxes.mQuads.RemoveElement(boxes.mQuads.mSize - 1);
    Derive(boxes);
}

} // namespace walkbox_scan

class WalkBoxesDerivationTest : public WalkBoxesFileTest {
protected:
    // Writes the walk boxes' members as they are (quads stay quads, triangles keep what their
    // edges hold), past the converting serialize.
    void WriteMembers(const std::string &name, WalkBoxes &boxes) {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String((mFolder.Path() / name).string().c_str()), MetaStream::eMode_Write));
        Meta::MetaOperation_Serialize(&boxes, Describe<WalkBoxes>(), nullptr, &stream);
        ASSERT_TRUE(stream.Close());
    }
    // The file's members read alone, then converted and derived by the scans.
    void ReadByScans(const std::string &name, WalkBoxes &boxes) {
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String(name.c_str()), MetaStream::eMode_Read));
        Meta::MetaOperation_Serialize(&boxes, Describe<WalkBoxes>(), nullptr, &stream);
        ASSERT_FALSE(stream.HasFailed());
        walkbox_scan::ConvertQuadsAndDerive(boxes);
    }
    void ExpectLoadEqualsScans(const std::string &name) {
        WalkBoxes expected;
        ReadByScans(name, expected);
        Handle<WalkBoxes> loaded{String(name.c_str())};
        ASSERT_NE(loaded.GetObject(), nullptr);
        ExpectSameWalkBoxes(*loaded.GetObject(), expected);
    }
};

TEST_F(WalkBoxesDerivationTest, TheSampleRoomLoadsAsTheScansDeriveIt) {
    std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / "room.wbox", mFolder.Path() / "room.wbox");
    ExpectLoadEqualsScans("room.wbox");
    Handle<WalkBoxes> room{String("room.wbox")};
    ASSERT_NE(room.GetObject(), nullptr);
    EXPECT_GT(room->mTris.mSize, 1);
}

// Floors of every awkward kind: vertices on an uneven grid, some of them sloped, some doubled at the
// same place under another index, one far away and one not a number; triangles over nearby vertices in either winding, so that edges
// are shared by one, two or more triangles, in either direction; triangles with a corner repeated or
// on one line; border edges of many at one vertex; quads among them. Stored edges hold leftovers.
// Every vertex is then scaled and moved by the placement.
struct Placement {
    Vector3 mOffset;
    float mScale;
};

WalkBoxes RandomFloor(uint32_t seed, const Placement &placement = {Vector3(0, 0, 0), 1.0f}) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    auto unit = [&] { return static_cast<float>(random() % 10000u) / 10000.0f; };
    WalkBoxes boxes;
    boxes.mName = "random.wbox";
    const int side = 6 + below(6);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            boxes.AddVert(Vector3(float(x) + 0.4f * unit(), float(y) + 0.4f * unit(), below(4) == 0 ? unit() : 0.0f),
                          true);
    for (int i = 0; i < side; ++i) { // doubles, found by position when quads are converted
        const Vector3 twin = boxes.mVerts.mpStorage[below(side * side)].mPos;
        boxes.AddVert(twin, true);
    }
    // A vertex far away, twice, and one that is not a number.
    boxes.mVerts.mpStorage[side * side].mPos = boxes.mVerts.mpStorage[side * side + 1].mPos = Vector3(3e7f, 1.0f, 0.0f);
    if (seed % 3 == 0)
        boxes.mVerts.mpStorage[side * side + 2].mPos = Vector3(std::nanf(""), 0.0f, 0.0f);
    const int verts = boxes.mVerts.mSize;
    auto nearby = [&](int v) {
        const int x = std::clamp(v % side + below(3) - 1, 0, side - 1);
        const int y = std::clamp(v / side + below(3) - 1, 0, side - 1);
        return below(12) == 0 ? side * side + below(side) : y * side + x;
    };
    const int tris = side * side + below(side * side);
    for (int t = 0; t < tris; ++t) {
        WalkBoxes::Tri &tri = boxes.mTris.Push_Back();
        const int a = below(side * side);
        tri.mVerts = SArray<int, 3>{{a, nearby(a), nearby(a)}};
        if (below(3) == 0) // the same edge as an earlier triangle, in either direction
            if (t > 0) {
                const WalkBoxes::Tri &earlier = boxes.mTris.mpStorage[below(t)];
                const int k = below(3);
                const bool reversed = below(2) == 0;
                tri.mVerts[0] = earlier.mVerts[reversed ? (k + 1) % 3 : k];
                tri.mVerts[1] = earlier.mVerts[reversed ? k : (k + 1) % 3];
            }
        tri.mQuadBuddy = below(5) == 0 ? below(tris) : -1;
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mEdgeDestEdge = below(3);
            tri.mEdgeInfo[k].mMaxRadius = unit();
        }
    }
    for (int q = below(side); q > 0; --q) {
        const int v = below(side * (side - 1) - 1);
        boxes.mQuads.Push_Back().mVerts = SArray<int, 4>{{v, v + 1, v + side, below(4) == 0 ? below(verts) : v + side + 1}};
    }
    for (int32_t v = 0; v < boxes.mVerts.mSize; ++v) {
        Vector3 &pos = boxes.mVerts.mpStorage[v].mPos;
        pos = pos * placement.mScale + placement.mOffset;
    }
    return boxes;
}

// The same floors at the origin; ten million and more away, where single precision steps by a unit
// or more and nearby corners become one; scaled down until corners weld within the tolerance; and
// spread so wide that their differences overflow and the far vertex becomes infinite.
TEST_F(WalkBoxesDerivationTest, RandomFloorsLoadAsTheScansDeriveThem) {
    const Placement placements[] = {
        {Vector3(0, 0, 0), 1.0f},
        {Vector3(1e7f, -1e7f, 0), 1.0f}, // a step of one unit: corners move onto whole units
        {Vector3(-1e7f, 1e7f, 3e7f), 16.0f},
        {Vector3(3e9f, -3e9f, 0), 1000.0f}, // a step of 256 units
        {Vector3(0, 0, 0), 1e-6f},          // corners of a square weld
        {Vector3(-2e7f, -2e7f, 0), 1e-6f},  // all but the far vertex on one point
        {Vector3(1e38f, -1e38f, 0), 1e31f}, // squared differences overflow; the far vertex is infinite
    };
    // Under the emulator, which checks the same derivation in the other byte order, fewer floors of
    // each placement: each takes a second there.
    const uint32_t divisor = StartedProgram::UnderEmulator() ? 3 : 1;
    for (size_t p = 0; p < std::size(placements); ++p)
        for (uint32_t seed = 1; seed <= (p == 0 ? 24u : 9u) / divisor; ++seed) {
            const Placement &placement = placements[p];
            SCOPED_TRACE("placement " + std::to_string(p) + ", seed " + std::to_string(seed));
            WalkBoxes floor = RandomFloor(seed, placement);
            // A name of each floor's own: a loaded one stays cached.
            const std::string name = "random" + std::to_string(p) + "_" + std::to_string(seed) + ".wbox";
            WriteMembers(name, floor);
            ExpectLoadEqualsScans(name);
            // And the derivation alone, as the editing operations run it.
            WalkBoxes derived = RandomFloor(seed, placement), scanned = RandomFloor(seed, placement);
            derived.mQuads.mSize = scanned.mQuads.mSize = 0;
            derived.UpdateDerivedData();
            walkbox_scan::Derive(scanned);
            ExpectSameWalkBoxes(derived, scanned);
        }
}

} // namespace
