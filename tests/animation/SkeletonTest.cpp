/*
 * Builds small joint hierarchies by hand and checks what comes out when they are saved, loaded,
 * given rest transforms and posed. Two tests send a skeleton through the fixture's streams and
 * compare bytes, parent links and log lines. The other three compute rest transforms, hang an
 * instance below a plain node and read the joint nodes back. For a pose, values are added under a
 * playing controller and ComputePose blends them into the nodes' local transforms.
 * ComputeRestTransforms comes before that, because it fills in the bone lengths that homogenized
 * positions are scaled by.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/meta/StreamFixture.h"

namespace {

class SkeletonTest : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        RegisterIntrinsicObjectState();
    }
    // Counts lines that equal the text as a whole, so a message with anything before or after it
    // is not counted. The count lets a test tell a second report from the first one, which is
    // still in the log.
    int32_t CountLines(const std::string &text) const {
        int32_t count = 0;
        for (const std::string &line : console.Lines())
            count += line == text;
        return count;
    }
    // The tolerance is absolute and applies to each component alone. It is needed for offsets
    // turned by a quaternion of 0.70710677, which is itself rounded.
    static bool Near(const Vector3 &a, const Vector3 &b, float tolerance = 1e-5f) {
        return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
               std::fabs(a.z - b.z) <= tolerance;
    }
};

// An instance made below a node of no agent belongs to the caller.
std::unique_ptr<SkeletonInstance> Instance(Skeleton &skeleton, Ptr<Node> node) {
    return std::unique_ptr<SkeletonInstance>(SkeletonInstance::Create(skeleton, node));
}

TEST_F(SkeletonTest, OneEntryFileAndBoneLengths) {
    Skeleton written;
    written.AddEntry("x", "", Vector3(3.0f, 0.0f, 4.0f), Quaternion());
    ASSERT_TRUE(Write("one.skl", written));
    const Bytes body = Body("one.skl");
    // The range below takes eight bytes from the start, so a shorter body has to end the test
    // here. Those bytes are two integers: the block's size, which counts its own four bytes and so
    // equals the whole body, then the entry count.
    ASSERT_GE(body.size(), 8u);
    // Vector3 and Quaternion are written bare: count 4, name blocks 9 and 8, parent index 4, local
    // placement 12 + 16, rest transform block 4 + 16 + 12, scales 36, empty group map block 8.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 8), BytesOf(133, 1));
    EXPECT_EQ(body.size(), 133u);

    Skeleton read;
    ASSERT_TRUE(Read("one.skl", read));
    ASSERT_EQ(read.mEntries.mSize, 1);
    EXPECT_EQ(read.mEntries.mpStorage[0].mJointName, "x");
    EXPECT_EQ(read.mEntries.mpStorage[0].mParentIndex, -1);
    EXPECT_EQ(read.mEntries.mpStorage[0].mBoneLength, 1.0f);
    // Loading leaves the bone length at 1; it is computed here as the length of the local offset,
    // and (3, 0, 4) gives the square root of 9 + 16, which is 5.
    read.ComputeRestTransforms();
    EXPECT_EQ(read.mEntries.mpStorage[0].mBoneLength, 5.0f);
}

TEST_F(SkeletonTest, RestTransformsFollowParentsDeclaredLater) {
    Skeleton skeleton;
    skeleton.AddEntry("hand", "", Vector3(0.0f, 0.0f, 1.0f), Quaternion());
    skeleton.AddEntry("arm", "", Vector3(2.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    // The link is set by index because the parent is added after its child. A single pass in
    // storage order would reach the hand before the arm has a rest transform.
    skeleton.mEntries.mpStorage[0].mParentIndex = 1;
    skeleton.ComputeRestTransforms();
    // The hand's offset is turned a quarter about y by its parent: +z becomes +x.
    EXPECT_TRUE(Near(skeleton.mEntries.mpStorage[0].mRestXform.mTrans, Vector3(3.0f, 0.0f, 0.0f)));
    // The arm has no parent, so its rest position is its own offset of (2, 0, 0). The hand's 3
    // above is this 2 plus the turned offset of 1.
    EXPECT_TRUE(Near(skeleton.mEntries.mpStorage[1].mRestXform.mTrans, Vector3(2.0f, 0.0f, 0.0f)));

    Ptr<Node> origin = Node::Allocate();
    auto instance = Instance(skeleton, origin);
    ASSERT_EQ(instance->mNodes.mSize, 2);
    EXPECT_EQ(origin->mpFirstChild, instance->mpRootNode.get());
    EXPECT_EQ(instance->mpRootNode->mName, "Skeleton Instance");
    // Node parentage follows the parent index and not the order of the entries: node 0 hangs below
    // node 1.
    EXPECT_EQ(instance->mNodes.mpStorage[0].mNode->mpParent, instance->mNodes.mpStorage[1].mNode.get());
    EXPECT_EQ(instance->FindNodeData("arm"), &instance->mNodes.mpStorage[1]);
    // The origin outlives the instance, so destroying the instance has to unlink its root node.
    // Otherwise the origin would keep a child pointer to a node whose owner is gone.
    instance.reset();
    EXPECT_EQ(origin->mpFirstChild, nullptr);
}

TEST_F(SkeletonTest, BadParentLinksAreRefusedOnLoad) {
    Skeleton written;
    written.AddEntry("a", "", Vector3(), Quaternion());
    written.AddEntry("b", "", Vector3(), Quaternion());
    written.AddEntry("c", "", Vector3(), Quaternion());
    written.AddEntry("d", "", Vector3(), Quaternion());
    written.mEntries.mpStorage[0].mParentIndex = 7;  // past the entries
    written.mEntries.mpStorage[1].mParentIndex = 2;  // b and c form a cycle
    written.mEntries.mpStorage[2].mParentIndex = 1;
    written.mEntries.mpStorage[3].mParentIndex = 2;
    // The bad links are saved as they stand; the repair happens while reading, so the checks below
    // look at the loaded copy.
    ASSERT_TRUE(Write("bad.skl", written));
    Skeleton read;
    ASSERT_TRUE(Read("bad.skl", read));
    ASSERT_EQ(read.mEntries.mSize, 4);
    EXPECT_EQ(read.mEntries.mpStorage[0].mParentIndex, -1);
    // One link of the cycle goes; the chain that is left ends at a top joint.
    EXPECT_EQ(read.mEntries.mpStorage[1].mParentIndex, -1);
    // Cutting b's link is enough to break the cycle. c still points at b and d at c, so d's chain
    // runs d, c, b and ends there.
    EXPECT_EQ(read.mEntries.mpStorage[2].mParentIndex, 1);
    EXPECT_EQ(read.mEntries.mpStorage[3].mParentIndex, 2);
    // The two joints whose links were dropped, a for its index and b for the cycle, are each named
    // in the log.
    EXPECT_TRUE(HasLineStartingWith("Skeleton: joint \"a\""));
    EXPECT_TRUE(HasLineStartingWith("Skeleton: joint \"b\""));
}

TEST_F(SkeletonTest, PositionsOfOneKindPerNodeAndThePose) {
    Skeleton skeleton;
    skeleton.AddEntry("root", "", Vector3(0.0f, 2.0f, 0.0f), Quaternion());
    // An uneven scale shows whether it is applied: a plain position of (1, 1, 1) has to come out
    // as (2, 1, 1) in the pose below.
    skeleton.mEntries.mpStorage[0].mAnimTranslationScale = Vector3(2.0f, 1.0f, 1.0f);
    skeleton.ComputeRestTransforms();
    Ptr<Node> origin = Node::Allocate();
    auto instance = Instance(skeleton, origin);
    instance->mhSkeleton = Handle<Skeleton>(&skeleton, "test.skl", 0);

    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetName("walk");
    controller->SetLength(1.0f);
    controller->Play();
    KeyframedValue<Vector3> plain;
    plain.mName = "root";
    plain.SetValue(0.0f, Vector3(1.0f, 1.0f, 1.0f), d_bool(true));
    KeyframedValue<Vector3> homogenized;
    homogenized.mName = "root";
    homogenized.mFlags = AnimationValueInterfaceBase::kHomogenized;
    homogenized.SetValue(0.0f, Vector3(0.0f, 1.0f, 0.0f), d_bool(true));

    // The first position value fixes the kind for this joint's node. The homogenized one that
    // follows is refused with the message, which ends in the controller's name.
    instance->AddAnimatedValue(controller, &plain);
    instance->AddAnimatedValue(controller, &homogenized);
    const std::string message = "Can't mix homogenized and non-homogonized animation data! (walk)";
    EXPECT_EQ(CountLines(message), 1);
    // The kind stays after every value has gone.
    instance->RemoveAnimatedValue(controller);
    // The node holds no value at this point, so a second message can come only from the kind it
    // remembered.
    instance->AddAnimatedValue(controller, &homogenized);
    EXPECT_EQ(CountLines(message), 2);

    // A plain value still fits the remembered kind and is the one that shapes the pose.
    instance->AddAnimatedValue(controller, &plain);
    instance->ComputePose();
    EXPECT_TRUE(Same(instance->mNodes.mpStorage[0].mNode->mLocalTransform.mTrans, Vector3(2.0f, 1.0f, 1.0f)));
    // Nothing rotates it: the rotation stays the rest rotation.
    EXPECT_TRUE(Same(instance->mNodes.mpStorage[0].mNode->mLocalTransform.mRot, Quaternion()));
    // The values are locals declared after the instance and would be destroyed before it. They
    // were handed over by address, so they are taken out first.
    instance->RemoveAnimatedValue(controller);
    instance.reset();
    controller = nullptr;
    PlaybackController::FlushAll();
}

TEST_F(SkeletonTest, HomogenizedPositionsScaleByTheBoneAndExtraNodesStayUnscaled) {
    Skeleton skeleton;
    skeleton.AddEntry("root", "", Vector3(0.0f, 0.0f, 0.0f), Quaternion());
    skeleton.AddEntry("tip", "root", Vector3(0.0f, 2.0f, 0.0f), Quaternion());
    // This scale belongs to plain positions. If it were applied to the homogenized value as well,
    // the tip would land far from the 3 expected below.
    skeleton.mEntries.mpStorage[1].mAnimTranslationScale = Vector3(9.0f, 9.0f, 9.0f);
    skeleton.ComputeRestTransforms();
    Handle<Skeleton> handle(&skeleton, "test.skl", 0);

    KeyframedValue<Vector3> tip;
    tip.mName = "tip";
    tip.SetValue(0.0f, Vector3(0.0f, 4.0f, 0.0f), d_bool(true));
    tip.Homogenize(handle);
    // The second call must change nothing. The first divides 4 by the bone length 2 and sets the
    // flag; dividing again would leave 1 instead of 2.
    tip.Homogenize(handle);
    EXPECT_TRUE(Same(tip.mSamples.mpStorage[0].mValue, Vector3(0.0f, 2.0f, 0.0f)));
    EXPECT_TRUE(tip.mFlags & AnimationValueInterfaceBase::kHomogenized);
    KeyframedValue<Vector3> root;
    root.mName = "root"; // a joint at its parent's origin keeps its values
    root.SetValue(0.0f, Vector3(1.0f, 0.0f, 0.0f), d_bool(true));
    // The root's bone length is 0, so a plain division would give infinities or NaN.
    root.Homogenize(handle);
    EXPECT_TRUE(Same(root.mSamples.mpStorage[0].mValue, Vector3(1.0f, 0.0f, 0.0f)));
    KeyframedValue<Vector3> nobody;
    nobody.mName = "nobody";
    // No joint has this name, so there is no bone length to divide by and the value stays
    // unflagged.
    nobody.Homogenize(handle);
    EXPECT_FALSE(nobody.mFlags & AnimationValueInterfaceBase::kHomogenized);

    Ptr<Node> origin = Node::Allocate();
    auto instance = Instance(skeleton, origin);
    instance->mhSkeleton = handle;
    SkeletonInstance::SklNodeData *extra = instance->FindOrAddExtraNode("look");
    // Asking again for a name gives back the same node data and adds no second node.
    EXPECT_EQ(instance->FindOrAddExtraNode("look"), extra);
    KeyframedValue<Vector3> look;
    look.mName = "look";
    look.SetValue(0.0f, Vector3(1.0f, 1.0f, 1.0f), d_bool(true));

    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(1.0f);
    controller->Play();
    controller->mContribution = 0.5f;
    instance->AddAnimatedValue(controller, &tip);
    // This value is not homogenized while the tip's is. Both are accepted under one controller
    // because the kind is kept for each node.
    instance->AddAnimatedValue(controller, &look);
    instance->ComputePose();
    // Half way from the rest (0, 2, 0) toward 2 x the bone length of 2.
    EXPECT_TRUE(Same(instance->mNodes.mpStorage[1].mNode->mLocalTransform.mTrans, Vector3(0.0f, 3.0f, 0.0f)));
    // An extra node has no joint behind it, so no scale applies: at a contribution of 0.5 the pose
    // is half way from zero to (1, 1, 1).
    EXPECT_TRUE(Same(instance->mExtraNodes.mpStorage[0].mNode->mLocalTransform.mTrans, Vector3(0.5f, 0.5f, 0.5f)));
    instance->RemoveAnimatedValue(controller);
    instance.reset();
    controller = nullptr;
    PlaybackController::FlushAll();
}

} // namespace
