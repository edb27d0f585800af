/*
 * Maintains a forest of transforms in which a node's world pose is computed on demand. Setters and
 * link changes write the local transform or the links and then call Invalidate; the next
 * GetWorldTransform recomputes the pose, bringing stale ancestors up to date first. Attaching,
 * detaching and interposing all go through AttachTo and Detach, so Unlink stays the one place that
 * takes a node out of a sibling list.
 */
#include "scene/Node.h"

#include <cmath>

namespace {

// Every node, agents' and skeletons' alike; the block is laid out while static objects are made.
Pool<Node> sNodePool(2048);

} // namespace

DEFINE_POOL_OPERATORS(Node, sNodePool)

Node::~Node() {
    mpAgent = nullptr;
    mName.clear();
    // The records go with the ObjOwner part, newest first.
}

Ptr<Node> Node::Allocate() { return Ptr<Node>(new Node); }

// Reading the parent through GetWorldTransform refreshes stale ancestors from the top down, so a
// node is marked valid only after everything above it is. Vectors are turned as vector * rotation,
// while in the product of rotations the parent's stands on the left.
void Node::CalcGlobalPosAndQuat() {
    if (!mpParent) {
        mGlobalTransform = mLocalTransform;
    } else {
        const Transform &parent = mpParent->GetWorldTransform();
        mGlobalTransform.mTrans = parent.mTrans + mLocalTransform.mTrans * parent.mRot;
        mGlobalTransform.mRot = parent.mRot * mLocalTransform.mRot;
    }
    mFlags |= eGlobalValid;
}

void Node::Invalidate() {
    // A stale node has no valid node below it, because validating a child validates its ancestors
    // first; the walk can therefore stop here. Code that clears the bit without visiting the
    // children would break this.
    if (!(mFlags & eGlobalValid))
        return;
    mFlags &= ~eGlobalValid;
    for (Node *child = mpFirstChild; child; child = child->mpNextSibling)
        child->Invalidate();
}

void Node::SetLocalPosition(const Vector3 &position) {
    mLocalTransform.mTrans = position;
    Invalidate();
}

void Node::SetWorldPosition(const Vector3 &position) {
    Vector3 local = position;
    if (mpParent) {
        const Transform &world = mpParent->GetWorldTransform();
        // Undoes the composition of CalcGlobalPosAndQuat: subtract the parent's position, then
        // turn by the conjugate, which is the inverse only of a unit rotation. With an unrotated
        // parent at (10, 0, 0), the position (12, 0, 0) becomes local (2, 0, 0).
        local = (position - world.mTrans) * world.mRot.Conjugate();
    }
    SetLocalPosition(local);
}

void Node::SetLocalRotation(const Quaternion &rotation) {
    mLocalTransform.mRot = rotation;
    Invalidate();
}

void Node::Unlink() {
    if (mpPrevSibling) {
        mpPrevSibling->mpNextSibling = mpNextSibling;
        if (mpNextSibling)
            mpNextSibling->mpPrevSibling = mpPrevSibling;
    } else {
        // Without a previous sibling the node is its parent's first child, so mpParent must not be
        // null here; Detach checks that before it calls.
        mpParent->mpFirstChild = mpNextSibling;
        if (mpNextSibling)
            mpNextSibling->mpPrevSibling = nullptr;
    }
    mpPrevSibling = nullptr;
    mpNextSibling = nullptr;
    mpParent = nullptr;
}

void Node::Detach(bool keepWorld) {
    if (!mpParent)
        return;
    Transform world;
    if (keepWorld)
        world = GetWorldTransform();
    Unlink();
    Invalidate();
    if (keepWorld) {
        mLocalTransform = world;
        Invalidate();
    }
}

void Node::AttachTo(Node *parent, bool keepWorld) {
    if (!parent || !parent->IsNotSelfOrAncestor(this))
        return;
    if (mpParent)
        Detach(keepWorld);
    Transform world;
    // A node just detached with keepWorld holds its world pose as its local one, so this reads the
    // same pose whether or not it had a parent.
    if (keepWorld)
        world = GetWorldTransform();
    mpParent = parent;
    mpNextSibling = parent->mpFirstChild;
    if (mpNextSibling)
        mpNextSibling->mpPrevSibling = this;
    parent->mpFirstChild = this;
    Invalidate();
    if (keepWorld) {
        const Transform &parentWorld = parent->GetWorldTransform();
        const Quaternion inverse = parentWorld.mRot.Conjugate();
        mLocalTransform.mTrans = (world.mTrans - parentWorld.mTrans) * inverse;
        mLocalTransform.mRot = inverse * world.mRot;
        Invalidate();
    }
}

void Node::InterposeChild(Node *node) {
    if (!node || !IsNotSelfOrAncestor(node))
        return;
    // A node that is a child already leaves first, or the loop would never empty the list.
    if (node->mpParent == this)
        node->Detach(false);
    // AttachTo takes the head out of this list, so each pass sees the next child. The children
    // keep their local transforms, so they shift in the world by whatever local transform the
    // interposed node has.
    while (mpFirstChild)
        mpFirstChild->AttachTo(node, false);
    node->AttachTo(this, false);
}

Node *Node::FindNode(const String &name) {
    // Depth first over the subtree and the later siblings, without recursion on the siblings so a
    // long sibling list does not deepen the stack.
    for (Node *node = this; node; node = node->mpNextSibling) {
        if (node->mName == name)
            return node;
        if (node->mpFirstChild)
            if (Node *found = node->mpFirstChild->FindNode(name))
                return found;
    }
    return nullptr;
}

bool Node::IsNotSelfOrAncestor(const Node *other) const {
    for (const Node *node = this; node; node = node->mpParent)
        if (node == other)
            return false;
    return true;
}

void Node::FacePosition(const Vector3 &target) {
    Vector3 local = target;
    if (mpParent) {
        const Transform &parent = mpParent->GetWorldTransform();
        local = (target - parent.mTrans) * parent.mRot.Conjugate();
    }
    Vector3 direction = local - mLocalTransform.mTrans;
    // A target practically at the node's own position gives no usable direction; it is passed on
    // unnormalized to avoid dividing by almost zero.
    if (Length(direction) >= 1e-20f)
        direction.Normalize();
    mLocalTransform.mRot = Quaternion();
    mLocalTransform.mRot.SetDirection(direction);
    Invalidate();
}

Agent *Node::GetOwningAgent() const {
    for (const Node *node = this; node; node = node->mpParent)
        if (node->mpAgent)
            return node->mpAgent;
    return nullptr;
}
