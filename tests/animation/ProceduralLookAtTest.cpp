/*
 * These tests check how a look-at turns a host joint toward a target agent. Binding copies the
 * target and host keys into the look-at, names its single value after the host joint, and inserts
 * an extra node above that joint. The value asks the look-at for its rotation, worked out from
 * where the host and the target stand. Setters change the look-at at once, while changes to bound
 * keys wait for the pending callbacks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation/Procedural_LookAt.h"
#include "animation/Procedural_LookAt_Value.h"
#include "tests/animation/CharacterTestSupport.h"

namespace {

class ProceduralLookAtTest : public CharacterTest {
protected:
    // The base set-up runs first because it supplies the agent that is given the skeleton. The
    // head ends up at 1.5 + 0.2 = 1.7, the villain's height, so the direction between them is
    // level and the expected turns are purely about y.
    void SetUp() override {
        CharacterTest::SetUp();
        mSkeleton.AddEntry("neck", "", Vector3(0.0f, 1.5f, 0.0f), Quaternion());
        mSkeleton.AddEntry("head", "neck", Vector3(0.0f, 0.2f, 0.0f), Quaternion());
        mInstance = Skeletonize(mSkeleton);
        mOther = Agent::Create("villain", nullptr);
        mOther->GetNode()->SetLocalPosition(Vector3(5.0f, 1.7f, 0.0f));
        Procedural_LookAt::WriteResourceProperties(mResourceProps);
    }
    Node *Head() { return mInstance->FindNodeData("head")->mNode; }
    // Components are compared one by one, so a quaternion and its negative count as different
    // although they stand for the same rotation.
    static void ExpectRotation(const Quaternion &q, const Quaternion &expected) {
        EXPECT_NEAR(q.x, expected.x, 1e-5f);
        EXPECT_NEAR(q.y, expected.y, 1e-5f);
        EXPECT_NEAR(q.z, expected.z, 1e-5f);
        EXPECT_NEAR(q.w, expected.w, 1e-5f);
    }

    Skeleton mSkeleton;
    SkeletonInstance *mInstance = nullptr;
    PropertySet mResourceProps;
};

TEST_F(ProceduralLookAtTest, TheKeysTheirDefaultsAndTheOneValue) {
    EXPECT_EQ(*mResourceProps.GetKeyValue<String>(Procedural_LookAt::kTargetAgentKey, false), "");
    EXPECT_EQ(*mResourceProps.GetKeyValue<String>(Procedural_LookAt::kTargetNodeKey, false), "head");
    EXPECT_TRUE(*mResourceProps.GetKeyValue<Vector3>(Procedural_LookAt::kTargetOffsetKey, false) == Vector3());
    EXPECT_EQ(*mResourceProps.GetKeyValue<String>(Procedural_LookAt::kHostNodeKey, false), "head");

    // Made through its description, a look-at holds its value from the start.
    auto *made = static_cast<Procedural_LookAt *>(Describe<Procedural_LookAt>()->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mLength, 1.0f);
    ASSERT_EQ(made->mValues.mSize, 1);
    auto *value = static_cast<Procedural_LookAt_Value *>(made->mValues.mpStorage[0].get());
    EXPECT_EQ(value->GetClassDescription(), Describe<Procedural_LookAt_Value>());
    // The value reaches its settings through this pointer back to the look-at that holds it.
    EXPECT_EQ(value->mpLookAt, made);
    EXPECT_EQ(value->GetContribution(), 1.0f);
    made->BindToAgent(mAgent, &mResourceProps);
    EXPECT_EQ(made->mHostNode, "head");
    EXPECT_EQ(value->mName, "head");
    // A new host renames the value at once.
    made->SetHostNode("neck");
    EXPECT_EQ(value->mName, "neck");
    // An object made by the description's New is released through the same description.
    Describe<Procedural_LookAt>()->Delete(made);

    // Written and read back: still exactly one value, owned by the reader.
    Ptr<Procedural_LookAt> written = Procedural_LookAt::Create();
    written->SetHostNode("head");
    ASSERT_TRUE(Write("look.anm", *written));
    Procedural_LookAt read;
    ASSERT_TRUE(Read("look.anm", read)) << ::testing::PrintToString(console.Lines());
    ASSERT_EQ(read.mValues.mSize, 1);
    // The pointer must lead to the object that was read. One still leading to the written look-at
    // would compute from the wrong targets.
    EXPECT_EQ(static_cast<Procedural_LookAt_Value *>(read.mValues.mpStorage[0].get())->mpLookAt, &read);
    delete written.get();
}

TEST_F(ProceduralLookAtTest, TheHostTurnsTowardTheTargetWithoutBeingPosed) {
    Procedural_LookAt lookAt;
    mResourceProps.SetKeyValue(Procedural_LookAt::kTargetAgentKey, String("villain"));
    lookAt.BindToAgent(mAgent, &mResourceProps);
    EXPECT_EQ(lookAt.GetHostNode().get(), Head());
    // The head gets a pose of its own, a unit quaternion since 0.36 + 0.64 = 1. It must neither
    // affect the look rotation nor be overwritten by it.
    Head()->SetLocalRotation(Quaternion(0.0f, 0.0f, 0.6f, 0.8f));

    // The villain has no "head" joint: its own node, at the head's height, straight along +x.
    const float s = std::sqrt(0.5f);
    lookAt.mValues.mpStorage[0]->ComputeValue(0.0f);
    // Looking ahead is along +z, so facing +x takes a quarter turn about y, and the sine and
    // cosine of its half angle, 45 degrees, are both s.
    ExpectRotation(*static_cast<Quaternion *>(lookAt.mValues.mpStorage[0]->GetValue()), Quaternion(0.0f, s, 0.0f, s));
    const Quaternion &pose = Head()->mLocalTransform.mRot;
    EXPECT_EQ(pose.z, 0.6f);
    EXPECT_EQ(pose.w, 0.8f);

    // An offset in the target's frame: one unit along the villain's +x is behind it.
    lookAt.SetTargetOffset(Vector3(-5.0f, 0.0f, 3.0f));
    // The villain is not rotated, so the offset simply adds: (5 - 5, 1.7, 0 + 3) lies straight
    // ahead of the head along +z, and no turn is needed.
    ExpectRotation(lookAt.ComputeLookRotation(), Quaternion());

    // No such agent, or none named: the identity.
    for (const char *name : {"nobody", ""}) {
        lookAt.SetTargetAgent(name);
        ExpectRotation(lookAt.ComputeLookRotation(), Quaternion());
    }
    // The looking agent gone: the identity.
    lookAt.SetTargetAgent("villain");
    // This look-at was never bound, so it has a target name but no agent of its own to look from.
    Procedural_LookAt orphan;
    orphan.SetTargetAgent("villain");
    ExpectRotation(orphan.ComputeLookRotation(), Quaternion());
}

TEST_F(ProceduralLookAtTest, TheLookNodeGoesBetweenTheHostAndItsParentOnce) {
    Procedural_LookAt lookAt;
    Node *neck = mInstance->FindNodeData("neck")->mNode;
    // The second binding must find the node from the first and keep it. Otherwise the chain above
    // the head would grow with each build.
    for (int32_t build = 0; build < 2; ++build)
        lookAt.BindToAgent(mAgent, &mResourceProps);
    ASSERT_EQ(mInstance->mExtraNodes.mSize, 1);
    const SkeletonInstance::SklNodeData &look = mInstance->mExtraNodes.mpStorage[0];
    // The node is named after its host plus a fixed suffix, which has to match letter for letter.
    EXPECT_EQ(look.mNode->mName, "head:procedual look");
    EXPECT_FALSE(look.mbBlendFromCurrent);
    EXPECT_EQ(Head()->mpParent, look.mNode.get());
    // The chain is now neck, look node, head. A rotation on the look node carries the head along
    // as its child and leaves the head's own local rotation free for other animation.
    EXPECT_EQ(look.mNode->mpParent, neck);
    // The key callbacks are bound once per build, not piled up.
    mResourceProps.SetKeyValue(Procedural_LookAt::kTargetAgentKey, String("villain"));
    // The look-at learns of the new key value only when the queued callbacks run.
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(lookAt.mTargetAgent, "villain");

    // Without a host joint nothing is inserted.
    Procedural_LookAt elsewhere;
    // The skeleton has no such joint, so the count stays at the one node left by the first
    // look-at.
    mResourceProps.SetKeyValue(Procedural_LookAt::kHostNodeKey, String("tail"));
    elsewhere.BindToAgent(mAgent, &mResourceProps);
    EXPECT_EQ(mInstance->mExtraNodes.mSize, 1);
}

} // namespace
