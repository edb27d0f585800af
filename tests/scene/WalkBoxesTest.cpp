#include <cmath>
#include <string>

#include "scene/SearchElement.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "tests/scene/SceneTestSupport.h"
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

void ExpectSameWalkBoxes(const WalkBoxes &a, const WalkBoxes &b) {
    ASSERT_EQ(a.mVerts.mSize, b.mVerts.mSize);
    for (int32_t i = 0; i < a.mVerts.mSize; ++i)
        EXPECT_EQ(a.mVerts.mpStorage[i].mPos, b.mVerts.mpStorage[i].mPos) << "vertex " << i;
    ASSERT_EQ(a.mNormals.mSize, b.mNormals.mSize);
    for (int32_t i = 0; i < a.mNormals.mSize; ++i)
        EXPECT_EQ(a.mNormals.mpStorage[i], b.mNormals.mpStorage[i]) << "normal " << i;
    ASSERT_EQ(a.mTris.mSize, b.mTris.mSize);
    for (int32_t t = 0; t < a.mTris.mSize; ++t) {
        SCOPED_TRACE("triangle " + std::to_string(t));
        const WalkBoxes::Tri &x = a.mTris.mpStorage[t], &y = b.mTris.mpStorage[t];
        EXPECT_EQ(x.mNormal, y.mNormal);
        EXPECT_EQ(x.mQuadBuddy, y.mQuadBuddy);
        EXPECT_EQ(x.mMaxRadius, y.mMaxRadius);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(x.mVerts[k], y.mVerts[k]);
            EXPECT_EQ(x.mVertOffsets[k], y.mVertOffsets[k]);
            EXPECT_EQ(x.mVertScales[k], y.mVertScales[k]);
            const WalkBoxes::Edge &e = x.mEdgeInfo[k], &f = y.mEdgeInfo[k];
            EXPECT_EQ(e.mEdgeFlags, f.mEdgeFlags);
            EXPECT_EQ(e.mV1, f.mV1);
            EXPECT_EQ(e.mV2, f.mV2);
            EXPECT_EQ(e.mEdgeDest, f.mEdgeDest);
            EXPECT_EQ(e.mEdgeDestEdge, f.mEdgeDestEdge);
            EXPECT_EQ(e.mEdgeDir, f.mEdgeDir);
            EXPECT_EQ(e.mMaxRadius, f.mMaxRadius);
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

} // namespace
