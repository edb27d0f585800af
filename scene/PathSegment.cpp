#include "scene/PathSegment.h"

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
