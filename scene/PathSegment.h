#pragma once
// A straight piece of a walk path. Its length is stored by whoever fills it.
#include <cstddef>

#include "scene/PathBase.h"

class PathSegment : public PathBase {
public:
    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    // Clamped to the segment; a distance at or below 0 (or not a number) gives the start.
    Vector3 GetPosition(float distance) const override;

    // Segments come from a pool of their own, so the pieces of a path, made one after another, lie
    // side by side: the walks over a path every frame then find them in few cache lines.
    static void *operator new(size_t bytes);
    static void operator delete(void *block, size_t bytes);
    static void *operator new(size_t, void *place) noexcept { return place; }
    static void operator delete(void *, void *) noexcept {}

    float mLength = 0.0f;
    Vector3 mStart;
    Vector3 mEnd;
};
