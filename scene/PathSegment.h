#pragma once
// A straight piece of a walk path. Its length is stored by whoever fills it.
#include "scene/PathBase.h"

class PathSegment : public PathBase {
public:
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    // Clamped to the segment; a distance at or below 0 (or not a number) gives the start.
    Vector3 GetPosition(float distance) const override;

    float mLength = 0.0f;
    Vector3 mStart;
    Vector3 mEnd;
};
