/*
 * Blends the two ends of a segment to find a point on it, and serves segments from one shared
 * block pool.
 */
#include "scene/PathSegment.h"

#include "core/BlockPool.h"

Vector3 PathSegment::GetPosition(float distance) const {
    float t = distance / mLength;
    if (t > 0.0f) {
        if (t > 1.0f)
            t = 1.0f;
    } else {
        t = 0.0f;
    }
    return Vector3(mStart.x + t * (mEnd.x - mStart.x), mStart.y + t * (mEnd.y - mStart.y),
                   mStart.z + t * (mEnd.z - mStart.z));
}

namespace {

BlockPool<sizeof(PathSegment)> &PathSegmentPool() {
    // Never deleted, so a segment freed while statics are destroyed at exit still has its pool.
    static BlockPool<sizeof(PathSegment)> &pool = *new BlockPool<sizeof(PathSegment)>;
    return pool;
}

} // namespace

void *PathSegment::operator new(size_t bytes) { return PathSegmentPool().Alloc(bytes); }

void PathSegment::operator delete(void *block, size_t bytes) { PathSegmentPool().Free(block, bytes); }
