#pragma once
// A scene-graph node: an agent's node, or a skeleton's node without agent. Nodes form a forest
// through parent, first-child and sibling links (a new child goes first). Each keeps its transform
// relative to its parent and a cached world transform behind one valid bit, recomputed when read
// after something above it moved. A node lives while a Ptr<Node> holds it; it must be detached and
// its children moved away before its last holder lets go (the links are plain pointers).
#include <cstdint>

#include "core/Pool.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Transform.h"
#include "scene/ObjOwner.h"

class Agent;
class Node;

// Unlike the other pointers, a pointer to a node counts: it holds one reference of the node, and
// the node goes when its last reference does.
template <> class Ptr<Node> {
public:
    Ptr() = default;
    Ptr(Node *node) { Assign(node); }
    Ptr(const Ptr &other) { Assign(other.mpObj); }
    Ptr &operator=(const Ptr &other) {
        Assign(other.mpObj);
        return *this;
    }
    Ptr &operator=(Node *node) {
        Assign(node);
        return *this;
    }
    ~Ptr() { Assign(nullptr); }

    Node *get() const { return mpObj; }
    Node *operator->() const { return mpObj; }
    Node &operator*() const { return *mpObj; }
    operator Node *() const { return mpObj; }

private:
    // Takes the new reference before letting the old one go.
    void Assign(Node *node);

    Node *mpObj = nullptr;
};

class Node : public ObjOwner {
public:
    enum : uint32_t { eGlobalValid = 1 };

    DECLARE_POOL_OPERATORS();

    Node() = default;
    ~Node() override;

    // A new node held by the result.
    static Ptr<Node> Allocate();

    void SetAgent(Agent *agent) { mpAgent = agent; }
    void CalcGlobalPosAndQuat();
    const Transform &GetWorldTransform() {
        if (!(mFlags & eGlobalValid))
            CalcGlobalPosAndQuat();
        return mGlobalTransform;
    }
    // Marks this node and its subtree stale; stops at once at a node that is stale already.
    void Invalidate();
    // Local placement; both invalidate the world transform.
    void SetLocalPosition(const Vector3 &position);
    void SetLocalRotation(const Quaternion &rotation);
    // Places the node at a world position through its parent's world transform; rotation untouched.
    void SetWorldPosition(const Vector3 &position);

    // Unlinks from the parent; keepWorld keeps the node where it is in the world.
    void Detach(bool keepWorld);
    // Links as the parent's first child; refused for the node itself or one below it.
    void AttachTo(Node *parent, bool keepWorld);
    // Every child moves under the node, which then becomes this node's child.
    void InterposeChild(Node *node);
    // Depth first: this node, its first child's search, then its next sibling's search.
    Node *FindNode(const String &name);
    // Whether other is neither this node nor one of its ancestors.
    bool IsNotSelfOrAncestor(const Node *other) const;
    // Turns the node toward a world position (+z onto the direction).
    void FacePosition(const Vector3 &target);

    // The agent of this node or of its nearest ancestor that has one; null when none has.
    Agent *GetOwningAgent() const;

    String mName;
    uint32_t mFlags = 0;
    Transform mLocalTransform;
    Transform mGlobalTransform;
    int32_t mRefCount = 0;
    Agent *mpAgent = nullptr;
    Node *mpParent = nullptr;
    Node *mpFirstChild = nullptr;
    Node *mpPrevSibling = nullptr;
    Node *mpNextSibling = nullptr;

private:
    void Unlink();
};

inline void Ptr<Node>::Assign(Node *node) {
    if (node)
        ++node->mRefCount;
    Node *old = mpObj;
    mpObj = node;
    if (old && --old->mRefCount == 0)
        delete old;
}
