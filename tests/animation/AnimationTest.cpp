/*
 * Writes animations to .anm files, reads them back and compares names, classes, keys and raw
 * bytes, and also calls the in-memory operations directly. The tests build curves through Curve,
 * which hands them to an animation, and check the resulting order with Names. What a write stores
 * depends on a global compression setting that the fixture switches off after each test. The last
 * test loads sample files and needs the animation subsystem started first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation/Animation.h"
#include "animation/AnimationSubsystem.h"
#include "animation/CompressedQuaternionKeys.h"
#include "animation/CompressedVector3Keys.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "meta/GameSystem.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/meta/StreamFixture.h"

namespace {

class AnimationTest : public StreamFixture {
protected:
    // The setting is static and outlives the test object. Google Test runs TearDown even after a
    // failed ASSERT has left the test body, so compression does not stay on for the tests that
    // follow.
    void TearDown() override { GameSystem::SetCompressAnimations(d_bool(false)); }

    // The animation receives the curve, and the caller gets a bare pointer for adding keys. That
    // pointer keeps nothing alive, so it must not be used once a write, Finalize or RemoveValue
    // has dropped the curve. Names may repeat, as with the two "bone" curves.
    template <class T> static KeyframedValue<T> *Curve(Animation &animation, const char *name, int32_t flags = 0) {
        auto *curve = new KeyframedValue<T>();
        curve->mName = name;
        curve->mFlags = flags;
        animation.AddValue(curve);
        return curve;
    }
    static std::vector<std::string> Names(const Animation &animation) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < animation.mValues.mSize; ++i)
            names.emplace_back(animation.mValues.mpStorage[i]->mName.c_str());
        return names;
    }
    // The needle leaves out the terminating zero, so it matches a name stored as length and
    // characters. It also matches inside a longer name, which matters if one class name is part of
    // another.
    static bool Contains(const Bytes &bytes, const char *text) {
        const std::string needle(text);
        return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
    }
    template <class T> static std::string TypeName() { return Describe<T>()->mpTypeName; }
};

// Seven four-byte integers and the one character of the name make 7 * 4 + 1 = 29 bytes. A change
// to the order or width of what is stored shows up here.
TEST_F(AnimationTest, EmptyAnimationBody) {
    Animation animation;
    animation.mName = "x";
    ASSERT_TRUE(Write("x.anm", animation));
    const Bytes body = Body("x.anm");
    EXPECT_EQ(body.size(), 29u);
    EXPECT_EQ(body, BytesOf(0, 9, 1, "x", 0, 12, 0, 0));
}

TEST_F(AnimationTest, ValuesComeBackGroupedByClassName) {
    Animation written;
    written.mName = "wave";
    written.mLength = 2.0f;
    Curve<float>(written, "b")->SetValue(0.0f, 1.0f, d_bool(true));
    Curve<Vector3>(written, "a")->SetValue(0.0f, Vector3(1.0f, 2.0f, 3.0f), d_bool(true));
    Curve<float>(written, "c")->SetValue(1.0f, 2.0f, d_bool(false));
    Curve<String>(written, "d")->SetValue(0.5f, String("hi"), d_bool(true));
    ASSERT_TRUE(Write("wave.anm", written));

    Animation read;
    ASSERT_TRUE(Read("wave.anm", read));
    EXPECT_EQ(read.mName, "wave");
    EXPECT_EQ(read.mLength, 2.0f);
    std::vector<std::pair<std::string, std::string>> expected = {
        {TypeName<KeyframedValue<float>>(), "b"},
        {TypeName<KeyframedValue<Vector3>>(), "a"},
        {TypeName<KeyframedValue<float>>(), "c"},
        {TypeName<KeyframedValue<String>>(), "d"}};
    // The sort has to be stable: "b" and "c" share a class name, and their order of insertion is
    // part of what is checked. Sorting by the described names also keeps the spelling of the type
    // names out of the test.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    ASSERT_EQ(read.mValues.mSize, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read.mValues.mpStorage[i]->GetMetaClassDescription()->mpTypeName, expected[i].first);
        EXPECT_EQ(read.mValues.mpStorage[i]->mName, expected[i].second.c_str());
    }
    // Values of the file come after those the animation holds; a nameless one takes the file's name.
    Animation nameless;
    Curve<float>(nameless, "held");
    ASSERT_TRUE(Write("named.anm", nameless));
    Animation again;
    Curve<float>(again, "own");
    ASSERT_TRUE(Read("named.anm", again));
    EXPECT_EQ(Names(again), (std::vector<std::string>{"own", "held"}));
    EXPECT_EQ(again.mName, "named.anm");
}

TEST_F(AnimationTest, CompressAnimationsStoresCompressedKeysButNotMoverCurves) {
    GameSystem::SetCompressAnimations(d_bool(true));
    Animation written;
    written.mName = "walk";
    KeyframedValue<Vector3> *bone = Curve<Vector3>(written, "bone");
    bone->SetValue(0.0f, Vector3(0.0f, 0.0f, 0.0f), d_bool(true));
    bone->SetValue(1.0f, Vector3(0.3f, 1.0f, 0.0f), d_bool(true));
    Curve<Quaternion>(written, "bone")->SetValue(0.0f, Quaternion(0.0f, 0.6f, 0.0f, 0.8f), d_bool(true));
    KeyframedValue<Vector3> *mover = Curve<Vector3>(written, "absoluteNode", AnimationValueInterfaceBase::kMoverValue);
    mover->SetValue(0.0f, Vector3(0.3f, 0.0f, 0.0f), d_bool(true));
    mover->SetValue(1.0f, Vector3(1.7f, 0.0f, 0.0f), d_bool(true));
    // This curve has no keys, and the write drops it. Were it stored as it is, its class name
    // would also break the check that no plain quaternion curve is in the file.
    Curve<Quaternion>(written, "gone");
    ASSERT_TRUE(Write("walk.anm", written));

    const Bytes body = Body("walk.anm");
    EXPECT_TRUE(Contains(body, TypeName<CompressedVector3Keys>().c_str()));
    EXPECT_TRUE(Contains(body, TypeName<CompressedQuaternionKeys>().c_str()));
    // The mover curve alone can put this name in the file, as the vector curve of "bone" is stored
    // under the compressed class.
    EXPECT_TRUE(Contains(body, TypeName<KeyframedValue<Vector3>>().c_str()));
    EXPECT_FALSE(Contains(body, TypeName<KeyframedValue<Quaternion>>().c_str()));
    EXPECT_TRUE(HasLine("Compress: Compressing \"walk\""));
    // The animation in memory holds the quantised curves; the empty one is gone.
    EXPECT_EQ(Names(written), (std::vector<std::string>{"bone", "bone", "absoluteNode"}));
    EXPECT_EQ(written.mValues.mpStorage[0]->GetClassDescription(), Describe<KeyframedValue<Vector3>>());
    EXPECT_EQ(written.mValues.mpStorage[1]->GetClassDescription(), Describe<KeyframedValue<Quaternion>>());

    Animation read;
    ASSERT_TRUE(Read("walk.anm", read));
    ASSERT_EQ(read.mValues.mSize, 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NE(dynamic_cast<KeyframedValueInterface *>(read.mValues.mpStorage[i].get()), nullptr);
    // The cast is unchecked and relies on the mover having been written under its plain class. A
    // value that was not found stays null through the cast, so the next line catches it.
    auto *moverBack = static_cast<KeyframedValue<Vector3> *>(read.FindValue("absoluteNode").get());
    ASSERT_NE(moverBack, nullptr);
    EXPECT_EQ(moverBack->mSamples.mpStorage[1].mValue.x, 1.7f); // stored whole, not quantised
    // An animation flagged never to be compressed is written as it is.
    Animation kept;
    // The global setting is still on here, so the flag alone decides.
    kept.mFlags.mFlags = Animation::kNeverCompressed;
    Curve<Vector3>(kept, "bone")->SetValue(0.0f, Vector3(), d_bool(true));
    ASSERT_TRUE(Write("kept.anm", kept));
    EXPECT_FALSE(Contains(Body("kept.anm"), TypeName<CompressedVector3Keys>().c_str()));
}

TEST_F(AnimationTest, UnreadableGroupsFailTheLoadAndLeaveNothing) {
    struct Case {
        std::string className;
        int32_t count;
    };
    const std::vector<Case> cases = {
        {"NoSuchClass", 1},                          // no description of that name
        {TypeName<Vector3>(), 1},                    // a class that is no animated value
        {TypeName<KeyframedValue<float>>(), 100000}, // more values than the stream holds
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.className);
        // An animation "x" whose values block holds one group of the case.
        Animation written;
        written.mName = "x";
        MetaStream stream;
        ASSERT_TRUE(stream.Open(PathOf("bad.anm"), MetaStream::eMode_Write));
        // This writes the described members only, so the values block can be appended by hand
        // below. Going through Write would add the animation's own block.
        Meta::MetaOperation_Serialize(&written, Describe<Animation>(), nullptr, &stream);
        // The class name goes in as its length and its characters, followed by the count. For
        // "NoSuchClass" the length is 11 and the group takes 4 * 4 + 11 = 27 bytes. No value data
        // follows, so a count of 100000 cannot be met.
        Bytes group = BytesOf(1, 1, static_cast<int32_t>(c.className.size()), c.className.c_str(), c.count);
        stream.BeginBlock();
        stream.serialize_bytes(group.data(), static_cast<int32_t>(group.size()));
        stream.EndBlock();
        ASSERT_TRUE(stream.Close());
        Animation read;
        EXPECT_FALSE(Read("bad.anm", read));
        EXPECT_EQ(read.mValues.mSize, 0);
    }
    EXPECT_TRUE(HasLine("Animation \"x\": no animated value class \"NoSuchClass\""));
    EXPECT_TRUE(HasLine("Animation \"x\": no animated value class \"" + TypeName<Vector3>() + "\""));
}

// The earliest key lies at 2, so all keys move back by 2: "glow" lands on 0, and "fade" goes from
// 5 to 3, which becomes the length. Both "absoluteNode" curves go because neither differs
// noticeably from the identity, an offset of 0.00001 being within tolerance. Of the two
// "relativeNode" curves the one added first stays.
TEST_F(AnimationTest, FinalizeMovesKeysToZeroAndCleansMoverValues) {
    Animation animation;
    Curve<float>(animation, "glow")->SetValue(2.0f, 1.0f, d_bool(true));
    Curve<float>(animation, "fade")->SetValue(5.0f, 0.0f, d_bool(true));
    KeyframedValue<Vector3> *still = Curve<Vector3>(animation, "absoluteNode", AnimationValueInterfaceBase::kMoverValue);
    still->SetValue(2.0f, Vector3(0.00001f, 0.0f, 0.0f), d_bool(true));
    Curve<Quaternion>(animation, "absoluteNode", AnimationValueInterfaceBase::kMoverValue)
        ->SetValue(3.0f, Quaternion(), d_bool(true));
    KeyframedValue<Vector3> *velocity = Curve<Vector3>(animation, "relativeNode", AnimationValueInterfaceBase::kMoverValue);
    velocity->SetValue(2.0f, Vector3(0.0f, 0.0f, 0.0f), d_bool(true));
    velocity->SetValue(3.0f, Vector3(2.0f, 0.0f, 0.0f), d_bool(true));
    Curve<Vector3>(animation, "relativeNode", AnimationValueInterfaceBase::kMoverValue)
        ->SetValue(4.0f, Vector3(1.0f, 0.0f, 0.0f), d_bool(true));
    animation.Finalize();
    EXPECT_EQ(animation.mLength, 3.0f);
    EXPECT_EQ(Names(animation), (std::vector<std::string>{"glow", "fade", "relativeNode"}));
    EXPECT_EQ(animation.mValues.mpStorage[0]->GetMinTime(), 0.0f);
    EXPECT_EQ(animation.mValues.mpStorage[1]->GetMinTime(), 3.0f);
    ASSERT_EQ(velocity->GetNumSamples(), 2);
    // The first velocity key was set to zero and now holds the value of the second. Its time went
    // from 2 to 0 with the common shift.
    EXPECT_TRUE(Same(velocity->mSamples.mpStorage[0].mValue, Vector3(2.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Same(velocity->mSamples.mpStorage[1].mValue, Vector3(2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(velocity->mSamples.mpStorage[0].mTime, 0.0f);

    // One "absoluteNode" value off the identity keeps them all.
    Animation moving;
    // This translation alone would be dropped. The rotation beside it saves both, since the curves
    // of this node are judged together.
    Curve<Vector3>(moving, "absoluteNode", AnimationValueInterfaceBase::kMoverValue)
        ->SetValue(0.0f, Vector3(), d_bool(true));
    Curve<Quaternion>(moving, "absoluteNode", AnimationValueInterfaceBase::kMoverValue)
        ->SetValue(0.0f, Quaternion(0.0f, 0.6f, 0.0f, 0.8f), d_bool(true));
    moving.Finalize();
    EXPECT_EQ(moving.mValues.mSize, 2);

    // Without keys nothing moves and there is no length.
    Animation keyless;
    Curve<float>(keyless, "empty");
    keyless.Finalize();
    EXPECT_EQ(keyless.mLength, 0.0f);
    Animation none;
    none.Finalize();
    EXPECT_EQ(none.mLength, 0.0f);
}

// Assignment and copy construction both move the curves out of their source, which is left with
// none. Name and length are copied, so the source keeps its name.
TEST_F(AnimationTest, TransferNamesAndRemoval) {
    Animation source;
    source.mName = "src";
    source.mLength = 4.0f;
    source.mFlags.mFlags = 1;
    Curve<float>(source, "a");
    Curve<float>(source, "b");
    Animation target;
    // The flags differ from those of the source, 0 against 1, so the check below can show that
    // assignment leaves the target's own flags alone.
    target.mFlags.mFlags = 0;
    Curve<float>(target, "old");
    target = source;
    EXPECT_EQ(Names(target), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(target.mName, "src");
    EXPECT_EQ(target.mLength, 4.0f);
    EXPECT_EQ(target.mFlags.mFlags, 0);
    EXPECT_EQ(source.mValues.mSize, 0);
    EXPECT_EQ(source.mName, "src");
    Animation copied(target);
    EXPECT_EQ(copied.mValues.mSize, 2);
    EXPECT_EQ(target.mValues.mSize, 0);

    EXPECT_EQ(copied.FindValue("A"), nullptr);
    EXPECT_FALSE(copied.RenameValue("missing", "c"));
    EXPECT_FALSE(copied.RenameValue("a", "b"));
    EXPECT_TRUE(HasLine("RenameValue:Value \"b\" already exist, can't rename."));
    EXPECT_TRUE(copied.RenameValue("a", "c"));
    EXPECT_TRUE(HasLine("src renamed \"a\" to \"c\""));
    Ptr<AnimationValueInterfaceBase> value = copied.FindValue("c");
    // RemoveValue takes the pointer by reference and clears it, so the caller's variable is null
    // afterwards.
    copied.RemoveValue(value);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(Names(copied), (std::vector<std::string>{"b"}));
}

} // namespace

namespace {

TEST_F(AnimationTest, TheSampleGamesSkeletonAndNodLoad) {
    // Start-up builds the descriptions of the classes that files name.
    AnimationSubsystem::Initialize();
    Skeleton skeleton;
    MetaStream skeletonStream;
    ASSERT_TRUE(skeletonStream.Open(String(SAMPLE_FOLDER "/hero.skl"), MetaStream::eMode_Read));
    Serialize(skeleton, skeletonStream);
    EXPECT_FALSE(skeletonStream.HasFailed());
    ASSERT_EQ(skeleton.mEntries.mSize, 5) << "hips, spine, head and two feet";
    EXPECT_EQ(skeleton.mEntries.mpStorage[2].mJointName, "head");
    EXPECT_EQ(skeleton.mEntries.mpStorage[2].mParentIndex, 1);
    EXPECT_EQ(skeleton.mEntries.mpStorage[4].mJointName, "left_foot");
    EXPECT_EQ(skeleton.mEntries.mpStorage[4].mParentIndex, -1);

    Animation nod;
    MetaStream animationStream;
    ASSERT_TRUE(animationStream.Open(String(SAMPLE_FOLDER "/hero_nod.anm"), MetaStream::eMode_Read));
    Serialize(nod, animationStream);
    EXPECT_FALSE(animationStream.HasFailed());
    EXPECT_EQ(nod.mName, "hero_nod.anm");
    EXPECT_EQ(nod.mLength, 2.0f);
    ASSERT_NE(nod.FindValue("head"), nullptr);
    ASSERT_NE(nod.FindValue("hips"), nullptr);
    // FindEntry answers -1 for an unknown joint, so this demands a joint in the skeleton for each
    // curve of the clip.
    for (int32_t i = 0; i < nod.mValues.mSize; ++i)
        EXPECT_NE(skeleton.FindEntry(nod.mValues.mpStorage[i]->mName), -1);
    AnimationSubsystem::Shutdown();
}

} // namespace
