/*
 * Builds small paths by hand and checks their total length, the position at a given distance, and
 * the deletion of their pieces. Append gives each path heap-allocated segments, which the path's
 * Clear or destructor later deletes. Those deletions raise gDeleted, which outlives each test, so
 * a test must zero it before counting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/PathSegment.h"
#include "scene/WalkPath.h"

namespace {

int gDeleted = 0;

class CountedSegment : public PathSegment {
public:
    // The override compiles only if the base destructor is virtual, so deletion through a
    // PathSegment pointer counts too.
    ~CountedSegment() override { ++gDeleted; }
};

void Append(WalkPath &path, Vector3 start, Vector3 end) {
    auto *segment = new CountedSegment;
    segment->mStart = start;
    segment->mEnd = end;
    segment->mLength = Length(end - start);
    path.mPath.AddTail(segment);
}

TEST(WalkPathTest, EmptyPathHasNoLengthAndAnswersTheOrigin) {
    WalkPath path;
    EXPECT_EQ(path.GetTotalLength(), 0.0f);
    EXPECT_EQ(path.GetPositionAtDistance(3.0f), Vector3(0, 0, 0));
    EXPECT_EQ(path.GetPositionAtDistance(-1.0f), Vector3(0, 0, 0));
}

TEST(WalkPathTest, PositionsAlongTwoSegments) {
    WalkPath path;
    Append(path, Vector3(0, 0, 0), Vector3(2, 0, 0));
    // At distance 3.5 the first piece uses up 2, leaving 1.5 along this one, hence z = 1.5.
    Append(path, Vector3(2, 0, 0), Vector3(2, 0, 3));
    EXPECT_EQ(path.GetTotalLength(), 5.0f);
    const struct {
        float distance;
        Vector3 expected;
    } cases[] = {
        {2.0f, Vector3(2, 0, 0)},  // the first segment's length: the first segment answers
        {-4.0f, Vector3(0, 0, 0)}, // negative: the start
        {1.0f, Vector3(1, 0, 0)},
        {3.5f, Vector3(2, 0, 1.5f)},
        {9.0f, Vector3(2, 0, 3)}, // beyond the total: the goal
        {NAN, Vector3(0, 0, 0)},  // not beyond the first piece, which clamps it to its start
    };
    for (const auto &c : cases)
        EXPECT_EQ(path.GetPositionAtDistance(c.distance), c.expected) << c.distance;
}

TEST(WalkPathTest, ZeroLengthSegmentGivesItsStart) {
    PathSegment segment;
    segment.mStart = Vector3(1, 2, 3);
    segment.mEnd = Vector3(1, 2, 3);
    // Dividing 0 by this length would give NaN, which equals nothing.
    segment.mLength = 0.0f;
    EXPECT_EQ(segment.GetPosition(0.0f), Vector3(1, 2, 3));
}

TEST(WalkPathTest, ClearUnlinksAndDeletesEveryPiece) {
    gDeleted = 0;
    {
        WalkPath path;
        for (int i = 0; i < 3; ++i)
            Append(path, Vector3(float(i), 0, 0), Vector3(float(i + 1), 0, 0));
        path.Clear();
        EXPECT_EQ(gDeleted, 3);
        EXPECT_EQ(path.mPath.mCount, 0);
        EXPECT_EQ(path.mPath.mpHead, nullptr);
        EXPECT_EQ(path.mPath.mpTail, nullptr);
        // Refilling after Clear leaves one piece for the destructor, taking the count from 3 to 4.
        Append(path, Vector3(0, 0, 0), Vector3(1, 0, 0));
    }
    EXPECT_EQ(gDeleted, 4); // the destructor clears too
}

} // namespace
