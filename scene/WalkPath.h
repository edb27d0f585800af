#pragma once
// The route an agent follows: pieces from its position to the goal, head first. It owns them.
#include "core/LinkedList.h"
#include "core/Vector3.h"
#include "scene/PathBase.h"

class WalkPath {
public:
    WalkPath() = default;
    ~WalkPath() { Clear(); }
    WalkPath(const WalkPath &) = delete;
    WalkPath &operator=(const WalkPath &) = delete;

    // Unlinks and deletes every piece.
    void Clear();
    float GetTotalLength() const;
    // Past the end gives the goal; an empty path gives the zero vector.
    Vector3 GetPositionAtDistance(float distance) const;

    LinkedList<PathBase> mPath;
};
