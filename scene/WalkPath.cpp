/*
 * Walks the linked pieces from the head to add up lengths, find a position by distance, or free
 * them.
 */
#include "scene/WalkPath.h"

void WalkPath::Clear() {
    while (PathBase *piece = mPath.RemoveHead())
        delete piece;
}

float WalkPath::GetTotalLength() const {
    float total = 0.0f;
    for (const PathBase *piece = mPath.mpHead; piece; piece = piece->mpNext)
        total += piece->GetLength();
    return total;
}

Vector3 WalkPath::GetPositionAtDistance(float distance) const {
    for (const PathBase *piece = mPath.mpHead; piece; piece = piece->mpNext) {
        const float length = piece->GetLength();
        // With pieces of 3 and 4, distance 5 skips the first and asks the second for 2.
        if (distance > length) {
            distance -= length;
            continue;
        }
        return piece->GetPosition(distance);
    }
    return mPath.mpTail ? mPath.mpTail->GetEnd() : Vector3(0.0f, 0.0f, 0.0f);
}
