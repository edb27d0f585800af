#pragma once
// One piece of a walk path. Its walk path unlinks it before deleting it, always through the
// virtual destructor.
#include "core/ListNode.h"
#include "core/Vector3.h"

class PathBase : public ListNode<PathBase> {
public:
    PathBase() = default;
    virtual ~PathBase() = default;
    PathBase(const PathBase &) = delete;
    PathBase &operator=(const PathBase &) = delete;

    virtual Vector3 GetStart() const = 0;
    virtual Vector3 GetEnd() const = 0;
    virtual float GetLength() const = 0;
    // The point at the distance from the piece's start.
    virtual Vector3 GetPosition(float distance) const = 0;
};
