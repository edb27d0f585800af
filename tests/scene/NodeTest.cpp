/*
 * Builds small trees of scene nodes and checks what the hierarchy promises: world transforms
 * composed through parents, child order, search by name, caching of world transforms, interposing
 * a node, and reference counting. Named makes parentless nodes, AttachTo links them, and Children
 * reads the links back as names to compare. A tree still linked at the end of a test is taken
 * apart with Unhang before its pointers go out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/Node.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

// Angles are in radians: 1.5707964 is a quarter turn.
Quaternion Euler(float x, float y, float z) {
    Quaternion q;
    q.SetEuler(x, y, z);
    return q;
}

// Position and rotation are local. Until the node is attached they are its world placement too,
// since it has no parent.
Ptr<Node> Named(const char *name, const Vector3 &position = Vector3(), const Quaternion &rotation = Quaternion()) {
    Ptr<Node> node = Node::Allocate();
    node->mName = name;
    node->SetLocalPosition(position);
    node->SetLocalRotation(rotation);
    return node;
}

// The same rotation: q and -q turn every vector alike.
void ExpectSameRotation(const Quaternion &a, const Quaternion &b) {
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, and its sign flips when one of them is negated. Equal rotations give 1 or -1;
    // rotations a quarter turn apart would give about 0.707 and fail.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

std::vector<std::string> Children(Node *node) {
    std::vector<std::string> names;
    for (Node *child = node->mpFirstChild; child; child = child->mpNextSibling)
        names.emplace_back(child->mName.c_str());
    return names;
}

void Unhang(Node *node) {
    // The first child is read afresh each round because Detach unlinks it. Only direct children
    // are let go; a grandchild stays under its own parent, so a deeper tree needs a call for each
    // node that has children.
    while (node->mpFirstChild)
        node->mpFirstChild->Detach(false);
    node->Detach(false);
}

TEST(NodeTest, GlobalTransformComposesTheParentChain) {
    Ptr<Node> root = Named("root", Vector3(1, 2, 3), Euler(0, 1.5707964f, 0));
    // The root's turn makes (1, 0, 0) of this offset; added to the root's (1, 2, 3) it gives (2,
    // 2, 3).
    Ptr<Node> child = Named("child", Vector3(0, 0, 1));
    child->AttachTo(root, false);
    // A quarter turn about y takes +z onto +x.
    ExpectNear(child->GetWorldTransform().mTrans, Vector3(2, 2, 3));
    ExpectSameRotation(child->GetWorldTransform().mRot, root->GetWorldTransform().mRot);
    Unhang(root);
}

// Keeping the world placement over several parent placements; without it the local one stays.
TEST(NodeTest, AttachAndDetachKeepWorldPlacementOnlyWhenAsked) {
    struct Case {
        Vector3 parentPos;
        Quaternion parentRot;
    };
    // Under the first parent, an identity, world and local placement are the same. The other two
    // both shift and turn, so a conversion that left out the rotation would show there.
    const Case cases[] = {
        {Vector3(0, 0, 0), Quaternion()},
        {Vector3(5, -2, 7), Euler(0.3f, -1.2f, 2.0f)},
        {Vector3(-1, 4, 0.5f), Euler(3.0f, 0.1f, -0.7f)},
    };
    for (const Case &c : cases) {
        Ptr<Node> parent = Named("parent", c.parentPos, c.parentRot);
        Ptr<Node> node = Named("node", Vector3(1, 2, 3), Euler(0.5f, 0.25f, -1.0f));
        // A copy, as the node's own transform is worked out anew under the parent.
        const Transform before = node->GetWorldTransform();
        node->AttachTo(parent, true);
        ExpectNear(node->GetWorldTransform().mTrans, before.mTrans);
        ExpectSameRotation(node->GetWorldTransform().mRot, before.mRot);
        node->Detach(true);
        ExpectNear(node->GetWorldTransform().mTrans, before.mTrans);
        ExpectSameRotation(node->GetWorldTransform().mRot, before.mRot);

        // The node is a root again here, so its local placement is also its world placement.
        // Attaching without keeping must leave these local values alone, and after the second
        // detach they are the world placement once more.
        const Transform local = node->mLocalTransform;
        node->AttachTo(parent, false);
        ExpectNear(node->mLocalTransform.mTrans, local.mTrans);
        ExpectSameRotation(node->mLocalTransform.mRot, local.mRot);
        node->Detach(false);
        ExpectNear(node->GetWorldTransform().mTrans, local.mTrans);
    }
}

TEST(NodeTest, ChildListsAndRefusedAttachments) {
    Ptr<Node> parent = Named("parent");
    Ptr<Node> a = Named("a");
    Ptr<Node> b = Named("b");
    a->AttachTo(parent, false);
    b->AttachTo(parent, false);
    // b was attached last and comes first: a new child goes to the head of the list.
    EXPECT_EQ(Children(parent), (std::vector<std::string>{"b", "a"}));
    // Attaching to the present parent moves the node to the front.
    a->AttachTo(parent, false);
    EXPECT_EQ(Children(parent), (std::vector<std::string>{"a", "b"}));
    // Never to itself or below itself.
    parent->AttachTo(a, false);
    parent->AttachTo(parent, false);
    EXPECT_EQ(parent->mpParent, nullptr);
    // The question is about the argument: parent is an ancestor of a, so a answers false, while a
    // is no ancestor of parent. Accepting such an attachment would close a loop of parents.
    EXPECT_FALSE(a->IsNotSelfOrAncestor(parent));
    EXPECT_TRUE(parent->IsNotSelfOrAncestor(a));
    // Detaching a root changes nothing.
    parent->Detach(true);
    EXPECT_EQ(Children(parent), (std::vector<std::string>{"a", "b"}));
    Unhang(parent);
}

TEST(NodeTest, FindNodeSearchesTheSubtreeThenTheLaterSiblings) {
    Ptr<Node> root = Named("root");
    Ptr<Node> first = Named("first");
    Ptr<Node> second = Named("second");
    Ptr<Node> deep = Named("deep");
    // second is attached before first, so the sibling order is first, second.
    second->AttachTo(root, false);
    first->AttachTo(root, false);
    deep->AttachTo(second, false);
    EXPECT_EQ(root->FindNode("deep"), deep.get());
    EXPECT_EQ(first->FindNode("second"), second.get());
    // first has no children, so the search goes on to its sibling second and down into that
    // subtree. It does not turn back to earlier siblings, and names must match in case.
    EXPECT_EQ(first->FindNode("deep"), deep.get());
    EXPECT_EQ(second->FindNode("first"), nullptr);
    EXPECT_EQ(root->FindNode("Deep"), nullptr);
    Unhang(second);
    Unhang(root);
}

TEST(NodeTest, InvalidationStopsAtAStaleNode) {
    Ptr<Node> root = Named("root");
    Ptr<Node> child = Named("child", Vector3(0, 1, 0));
    child->AttachTo(root, false);
    // Leaves the child marked valid; otherwise the checks below would have nothing to lose.
    child->GetWorldTransform();
    ASSERT_TRUE(child->mFlags & Node::eGlobalValid);
    // A stale root whose child is (wrongly) valid shows that the walk stopped at the root.
    root->mFlags &= ~Node::eGlobalValid;
    // Stopping early is sound only while no valid node hangs below a stale one. Here the child
    // keeps its old mark because the flag was cleared by hand.
    root->Invalidate();
    EXPECT_TRUE(child->mFlags & Node::eGlobalValid);
    // Makes the root valid again, so that the move below reaches the child: (3, 0, 0) plus the
    // child's (0, 1, 0) gives (3, 1, 0).
    root->GetWorldTransform();
    root->SetLocalPosition(Vector3(3, 0, 0));
    EXPECT_FALSE(child->mFlags & Node::eGlobalValid);
    ExpectNear(child->GetWorldTransform().mTrans, Vector3(3, 1, 0));
    Unhang(root);
}

TEST(NodeTest, FacePosition) {
    Ptr<Node> node = Named("node", Vector3(1, 1, 1), Euler(0.4f, 0.2f, 0.1f));
    // The target is the node's own position, which gives no direction. The earlier rotation is
    // replaced by the identity, so the values can be compared exactly.
    node->FacePosition(Vector3(1, 1, 1));
    const Quaternion identity;
    EXPECT_EQ(node->mLocalTransform.mRot.x, identity.x);
    EXPECT_EQ(node->mLocalTransform.mRot.y, identity.y);
    EXPECT_EQ(node->mLocalTransform.mRot.z, identity.z);
    EXPECT_EQ(node->mLocalTransform.mRot.w, identity.w);

    // +z of the node turns onto the target, also under a turned parent.
    Ptr<Node> parent = Named("parent", Vector3(0, 0, 0), Euler(0, 0.8f, 0));
    // The world position stays (1, 1, 1), so the direction to the target is (3, 4, 8) before it is
    // normalized. The parent's turn must be taken out of the local rotation for +z to end up on
    // it.
    node->AttachTo(parent, true);
    node->FacePosition(Vector3(4, 5, 9));
    const Transform &world = node->GetWorldTransform();
    Vector3 toTarget = Vector3(4, 5, 9) - world.mTrans;
    toTarget.Normalize();
    ExpectNear(Vector3(0, 0, 1) * world.mRot, toTarget);
    Unhang(parent);
}

TEST(NodeTest, InterposeChildMovesEveryChildUnderTheNewNode) {
    Ptr<Node> root = Named("root");
    Ptr<Node> a = Named("a");
    Ptr<Node> b = Named("b");
    Ptr<Node> middle = Named("middle");
    a->AttachTo(root, false);
    b->AttachTo(root, false);
    root->InterposeChild(middle);
    EXPECT_EQ(Children(root), (std::vector<std::string>{"middle"}));
    // root held b, a; the order is reversed, as when children are moved one at a time from the
    // head of one list to the head of another.
    EXPECT_EQ(Children(middle), (std::vector<std::string>{"a", "b"}));
    Unhang(middle);
    Unhang(root);
}

TEST(NodeTest, InterposingRefusesTheNodeItselfAndItsAncestorsAndTakesAChildOutFirst) {
    Ptr<Node> top = Named("top");
    Ptr<Node> root = Named("root");
    Ptr<Node> a = Named("a");
    Ptr<Node> b = Named("b");
    root->AttachTo(top, false);
    a->AttachTo(root, false);
    b->AttachTo(root, false);
    // The first two would close a loop and null gives nothing to insert. A refused call must leave
    // both lists untouched, so the same tree is expected after each round.
    for (Node *refused : {root.get(), top.get(), static_cast<Node *>(nullptr)}) {
        root->InterposeChild(refused);
        EXPECT_EQ(Children(top), (std::vector<std::string>{"root"}));
        EXPECT_EQ(Children(root), (std::vector<std::string>{"b", "a"}));
    }
    // A child of the node becomes the parent of its former siblings.
    root->InterposeChild(b);
    // b must leave the list before the others are moved, or it would be handed to itself as a
    // child.
    EXPECT_EQ(Children(root), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Children(b), (std::vector<std::string>{"a"}));
    Unhang(b);
    Unhang(root);
    Unhang(top);
}

TEST(NodeTest, PointersCountAndTheLastOneFreesTheNode) {
    Ptr<Node> node = Node::Allocate();
    EXPECT_EQ(node->mRefCount, 1);
    {
        Ptr<Node> copy = node;
        EXPECT_EQ(node->mRefCount, 2);
        copy = node; // re-pointing at the same node never lets the count touch 0
        EXPECT_EQ(node->mRefCount, 2);
    }
    EXPECT_EQ(node->mRefCount, 1);
    node = nullptr; // freed; ASan reports a leak or a second free
}

TEST(NodeTest, MoreNodesThanThePoolHoldsStillWork) {
    TestConsole console;
    std::vector<Ptr<Node>> nodes;
    for (int i = 0; i < 2049; ++i)
        nodes.push_back(Node::Allocate());
    // The node allocated last is used, as the pool had filled up by then.
    nodes.back()->mName = "outside";
    EXPECT_EQ(nodes.back()->FindNode("outside"), nodes.back().get());
    // Freed before the console is read, so a message printed while freeing would be noticed too.
    nodes.clear();
    const std::string full = std::string("Pool<") + PoolTypeName(typeid(Node)) + "> is full!";
    EXPECT_EQ(console.Lines(), std::vector<std::string>{full});
    // The console is a local, so the global must not point at it after the test.
    gpConsole = nullptr;
}

} // namespace
