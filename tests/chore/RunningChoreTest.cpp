/*
 * Plays small chores frame by frame on live agents and checks what reaches them. The fixture
 * builds a chore with one agent and one animation block. Its start helper makes a controller,
 * binds a chore instance to it and plays, and its frame helper then moves the controllers, the
 * chore instances and the animation managers on, in that order. Tests read the result from the
 * resource controllers, agent properties, scene nodes, joint mixers and logged lines. The
 * controller held by the fixture keeps the chore instance alive, so tests can still look at the
 * instance after a kill.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "animation/AnimationManager.h"
#include "animation/AnimationMixer.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "resource/Method.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/NavCam.h"
#include "tests/chore/ChoreTestSupport.h"

namespace {

// Records, when a resource controller completes, whether the chore instance had left its list.
struct CompletionProbe {
    // One entry is added per call, so the size tells how often the callback ran and the value
    // tells how many chore instances were still listed at that moment.
    std::vector<int32_t> instancesListed;
    void Completed(PlaybackController *) { instancesListed.push_back(ChoreInst::GetList().mCount); }
};

// Owns what a running chore points at: the chore, the agents' property sets and the main
// controller. TearDown takes the running parts down while these members still exist.
class RunningChoreTest : public ChoreFixture {
protected:
    // The sample game's hero skeleton and nod animation in the cache, and the chore that plays the nod.
    void LoadSampleNod(Skeleton *&skeleton, Animation *&nod, Chore &chore) {
        RegisterIntrinsicFromString();
        Describe<KeyframedValue<Vector3>>();
        Describe<KeyframedValue<Quaternion>>();
        skeleton = new Skeleton();
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well. It also needs a void function, which is why the
        // results come back through reference parameters.
        ASSERT_TRUE(ReadFile(SAMPLE_FOLDER "/hero.skl", *skeleton));
        mManager.AddCachedObject("hero.skl", skeleton, Describe<Skeleton>());
        nod = new Animation();
        ASSERT_TRUE(ReadFile(SAMPLE_FOLDER "/hero_nod.anm", *nod));
        mManager.AddCachedObject("hero_nod.anm", nod, Describe<Animation>());
        ASSERT_TRUE(ReadFile(SAMPLE_FOLDER "/hero_nod.chore", chore));
    }
    void SetUp() override {
        ChoreFixture::SetUp();
        RegisterIntrinsicEquivalence();
        CacheAnimation("nod.anm", 2.0f);
        mHero = MakeAgent("Hero", mHeroProps);
        mChore.mName = "wave.chore";
        ChoreAgent *hero = mChore.GetAgent(mChore.AddAgent("Hero", {}));
        const int32_t id = mChore.AddResource("nod.anm");
        hero->AddResource(id);
        // The block begins at chore time 1 and the nod lasts 2, so it covers 1 to 3. With the
        // length of -1 set below, the controller is expected to report 3, the end of that block.
        mChore.GetResource(id)->AddBlock(1.0f, 0.25f);
        mChore.SetLength(-1.0f);
    }
    void TearDown() override {
        // The order matters: drop the fixture's own reference, kill the controllers while the
        // agents they drive still exist, then destroy the agents. The cup is made by one test
        // only, hence the check for an empty pointer.
        mController = nullptr;
        PlaybackController::KillAll();
        for (Ptr<Agent> *agent : {&mHero, &mCup})
            if (*agent)
                Agent::Destroy(*agent);
        ChoreFixture::TearDown();
    }
    static Ptr<Agent> MakeAgent(const char *name, PropertySet &props) {
        props.SetKeyValue("Glow", 0.0f);
        Ptr<Agent> agent = Agent::Create(name, nullptr);
        // The handle is given the address of the caller's property set, and tests read values the
        // chore wrote straight from that set. It must therefore outlive the agent, which is why
        // the sets are fixture members.
        agent->mhProps = Handle<PropertySet>(&props, String(name) + ".prop", 0);
        return agent;
    }
    // Returns a bare pointer that stays usable while mController holds the controller. Without a
    // remap, chore agents are looked up under their own names.
    ChoreInst *Start(const Map<String, String> *remap = nullptr) {
        mController = new PlaybackController();
        ChoreInst *instance = mChore.CreateInstance(100, remap, mController);
        mController->Play();
        Frame(0.0f); // the frame that starts it does not advance it
        return instance;
    }
    // The controllers whose parent is the chore's.
    std::vector<PlaybackController *> ResourceControllers() const {
        std::vector<PlaybackController *> found;
        // Walks the global controller list and keeps direct children only, so the chore's own
        // controller is left out. The pointers found do not keep their controllers alive.
        for (PlaybackController *c = PlaybackController::GetList().mpHead; c; c = c->mpNext)
            if (c->mpParent.get() == mController.get())
                found.push_back(c);
        return found;
    }
    static void Frame(float dt) {
        PlaybackController::UpdateAll(dt);
        ChoreInst::UpdateAll();
        // The mask leaves out the lowest bit. A test that needs that pass too must call
        // UpdateAll(1) itself, as the sample nod test does before it reads a joint's rotation.
        AnimationManager::UpdateAll(~int32_t(1));
    }

    // Returns false when the file cannot be opened and also when the stream failed while reading,
    // because Serialize's outcome is only asked of the stream afterwards.
    template <class T> static bool ReadFile(const char *path, T &object) {
        MetaStream stream;
        if (!stream.Open(String(path), MetaStream::eMode_Read))
            return false;
        Serialize(object, stream);
        return !stream.HasFailed();
    }

    Chore mChore;
    PropertySet mHeroProps, mCupProps;
    Ptr<Agent> mHero, mCup;
    Ptr<PlaybackController> mController;
    // A member rather than a local, because the controller's callback keeps its address and
    // controllers can outlast the test body until TearDown.
    CompletionProbe mProbe;
};

TEST_F(RunningChoreTest, ResourceControllersFollowTheControlCurves) {
    ChoreInst *instance = Start();
    ASSERT_EQ(instance->mAgentInsts.mCount, 1);
    const std::vector<PlaybackController *> resources = ResourceControllers();
    ASSERT_EQ(resources.size(), 1u);
    PlaybackController *nod = resources[0];
    EXPECT_EQ(nod->mName, "wave.chore:nod.anm");
    EXPECT_TRUE(nod->mFlags.mFlags & PlaybackController::kDrivenFromOutside);
    EXPECT_EQ(nod->mPriority, 1);
    EXPECT_TRUE(nod->GetActive());
    EXPECT_EQ(mController->mLength, 3.0f);

    Frame(0.5f); // before the block: nothing yet
    EXPECT_FLOAT_EQ(nod->mContribution, 0.0f);
    Frame(1.5f); // chore time 2: half way through the block
    // The frames add up to 2 but the nod stands at 1: its time is the chore's time less the
    // block's start, 2 - 1, not its own sum of frames.
    EXPECT_FLOAT_EQ(nod->mTime, 1.0f);
    EXPECT_FLOAT_EQ(nod->mContribution, 1.0f);
    EXPECT_NEAR(*mHeroProps.GetKeyValue<float>("Glow", false), 0.5f, 1e-5f);
}

TEST_F(RunningChoreTest, AtTheEndTheInstanceCompletesBeforeItsResourceControllers) {
    mChore.mbResetNavCamsOnExit = d_bool(true);
    Start();
    PlaybackController *nod = ResourceControllers().at(0);
    CompletionProbe &probe = mProbe;
    nod->mCompletedCallbacks.AddCallback(
        new Method<CompletionProbe, PlaybackController, CompletionProbe *>(&probe, &CompletionProbe::Completed));
    EXPECT_EQ(ChoreInst::GetList().mCount, 1);
    Frame(5.0f); // past the end
    Frame(0.0f); // the ended controller is killed
    ASSERT_EQ(probe.instancesListed.size(), 1u);
    // Zero means the instance had already left the list when the nod's callback ran, which is the
    // order this test is about.
    EXPECT_EQ(probe.instancesListed[0], 0);
    EXPECT_TRUE(HasLine("PlaybackCompleted: \"wave.chore\" is reseting nav cameras..."));
    EXPECT_FALSE(nod->GetActive());
    AnimationManager *manager = mHero->GetNode()->GetObjData<AnimationManager>(String(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mNumAnimations, 0);

    // Once nobody holds the chore's controller, it goes with its instance and the resource controllers.
    mController = nullptr;
    // After this flush the nod and the chore instance are gone too, so the pointer taken above
    // must not be used any more.
    PlaybackController::FlushAll();
    EXPECT_EQ(PlaybackController::GetList().mCount, 0);
}

TEST_F(RunningChoreTest, AChoreWhoseAgentsAreAbsentStillPlaysAndCompletes) {
    // Only the chore's side is renamed. Hero is still in the scene, but no agent is called Nobody,
    // so no agent instance is made.
    mChore.GetAgent(0)->SetAgentName("Nobody");
    ChoreInst *instance = Start();
    EXPECT_EQ(instance->mAgentInsts.mCount, 0);
    EXPECT_TRUE(mController->GetActive());
    Frame(5.0f);
    Frame(0.0f);
    EXPECT_FALSE(mController->GetActive());
    EXPECT_EQ(ChoreInst::GetList().mCount, 0);
}

// At namespace scope so that the hook, a lambda without captures, can count in it.
int gPresentSkips = 0;

TEST_F(RunningChoreTest, AChoreThatResetsTheNavigationCamerasSnapsThemAtItsEnd) {
    mChore.mbResetNavCamsOnExit = true;
    NavCam camera;
    // Cleared first, so that finding it set at the end shows the chore's end did it.
    camera.mbResetPending = false;
    NavCam::SetPresentSkipHook([] { ++gPresentSkips; });
    gPresentSkips = 0;
    Start();
    Frame(5.0f);
    Frame(0.0f);
    EXPECT_FALSE(mController->GetActive());
    EXPECT_TRUE(camera.mbResetPending);
    EXPECT_EQ(gPresentSkips, 1);
    // The hook outlives the test unless it is taken out here. The checks above are EXPECTs, so
    // this line is reached even when one fails.
    NavCam::SetPresentSkipHook(nullptr);
}

TEST_F(RunningChoreTest, ARemapPlaysAChoreAgentOnAnotherAgentAndAttachesToIt) {
    mChore.GetAgent(0)->SetAgentName("A");
    mCup = MakeAgent("Cup", mCupProps);
    ChoreAgent *cup = mChore.GetAgent(mChore.AddAgent("Cup", {}));
    cup->mAttachment.mbDoAttach = d_bool(true);
    // Written with the chore's name for the agent, not the scene's. It has to go through the remap
    // as well, A to Hero, for the cup to land under the hero's node.
    cup->mAttachment.mAttachTo = "A";
    Map<String, String> remap;
    remap["A"] = "Hero";
    ChoreInst *instance = Start(&remap);
    EXPECT_EQ(instance->RemapAgentName("A"), "Hero");
    // A name the map does not hold comes back unchanged.
    EXPECT_EQ(instance->RemapAgentName("Cup"), "Cup");
    ASSERT_NE(instance->FindAgentInst("Hero"), nullptr);
    EXPECT_EQ(mCup->GetNode()->mpParent, mHero->GetNode());

    mController->Kill();
    EXPECT_EQ(mCup->GetNode()->mpParent, nullptr);
    EXPECT_EQ(instance->FindAgentInst("Hero"), nullptr); // released when the chore completed
}

TEST_F(RunningChoreTest, AChoreNestedInItselfIsNotPlayedAgain) {
    auto *self = new Chore();
    self->mName = "self.chore";
    mManager.AddCachedObject("self.chore", self, Describe<Chore>());
    ChoreAgent *hero = self->GetAgent(self->AddAgent("Hero", {}));
    const int32_t id = self->AddResource("self.chore");
    hero->AddResource(id);
    self->GetResource(id)->AddBlock(0.0f, 0.25f);
    self->mLength = 2.0f;
    mController = new PlaybackController();
    self->CreateInstance(100, nullptr, mController);
    mController->Play();
    EXPECT_TRUE(HasLine("Chore \"self.chore\" is nested in itself; the nested copy is not played."));
    // Kill, release and flush come before the chore is cleared, so no instance is still playing
    // its resources when they go.
    mController->Kill();
    mController = nullptr;
    PlaybackController::FlushAll();
    self->Clear(); // its own resource holds it in the cache
}

// The sample game's chore nods the hero: its animation's joints reach the hero's skeleton through
// the chore agent instance's mixers.
TEST_F(RunningChoreTest, TheSampleChoreNodsTheHero) {
    Skeleton *skeleton = nullptr;
    Animation *nod = nullptr;
    Chore chore;
    ASSERT_NO_FATAL_FAILURE(LoadSampleNod(skeleton, nod, chore));
    ASSERT_EQ(chore.GetNumAgents(), 1);
    EXPECT_EQ(chore.GetAgent(0)->mAgentName, "Hero");
    EXPECT_EQ(chore.mLength, nod->mLength);

    // The skeleton instance is put on the hero's node before the chore instance is created, so
    // that the chore finds joints to bind its values to.
    SkeletonInstance *bones = SkeletonInstance::Create(*skeleton, mHero->mpNode);
    ASSERT_NE(bones, nullptr);
    bones->mhSkeleton = String("hero.skl");
    SkeletonInstance::SklNodeData *head = bones->FindNodeData("head");
    ASSERT_NE(head, nullptr);
    mController = new PlaybackController();
    ChoreInst *instance = chore.CreateInstance(100, nullptr, mController);
    mController->Play();
    ASSERT_EQ(instance->mAgentInsts.mCount, 1);
    ChoreAgentInst *hero = instance->mAgentInsts.mpHead;
    EXPECT_TRUE(hero->FindValue("head"));
    EXPECT_TRUE(hero->FindValue("hips"));
    EXPECT_EQ(head->mQuatMixer.mMixedValues.mCount, 1);
    // This chore is not started through Start, so the frame of zero length that starts the
    // controller is run here.
    Frame(0.0f);
    Frame(0.5f);
    AnimationManager::UpdateAll(1);
    const Quaternion turned = head->mNode->mLocalTransform.mRot;
    EXPECT_GT(std::abs(turned.x), 0.05f);
    mController->Kill();
    // Killing the controller takes its contribution out of the joint's mixer again.
    EXPECT_EQ(head->mQuatMixer.mMixedValues.mCount, 0);
}

// The first mixed value's scale of a chore agent instance's mixer of joint rotations or positions; -1
// when the value is no such mixer or mixes nothing.
float MixedScale(AnimationValueInterfaceBase *value) {
    // Only the first mixed value is read, which suffices while one resource plays. The -1 lies
    // outside the weights from 0 to 1, so a missing mixer cannot pass for a weight. A null value
    // fails each cast and ends there too.
    const auto first = [](auto *mixer) { return mixer && mixer->mMixedValues.mpHead ? mixer->mMixedValues.mpHead->mContributionScale : -1.0f; };
    if (auto *mixer = dynamic_cast<AnimationMixer<Quaternion, true> *>(value))
        return first(mixer);
    if (auto *mixer = dynamic_cast<AnimationMixer<Quaternion, false> *>(value))
        return first(mixer);
    if (auto *mixer = dynamic_cast<AnimationMixer<Vector3, true> *>(value))
        return first(mixer);
    if (auto *mixer = dynamic_cast<AnimationMixer<Vector3, false> *>(value))
        return first(mixer);
    return -1.0f;
}

// A resource restricted to resource groups reaches a joint weighted by the joint's membership in
// them: summed over the groups, at most 1, and nothing below a thousandth.
TEST_F(RunningChoreTest, AResourceOfResourceGroupsWeightsEachJointByItsMembership) {
    Skeleton *skeleton = nullptr;
    Animation *nod = nullptr;
    Chore chore;
    ASSERT_NO_FATAL_FAILURE(LoadSampleNod(skeleton, nod, chore));
    ASSERT_EQ(chore.GetNumResources(), 1);
    chore.GetResource(0)->mResourceGroupInclude[String("face")] = 0.5f;
    chore.GetResource(0)->mResourceGroupInclude[String("neck")] = 1.0f;

    // The nod moves two of the hero's joints: the others get a turn of their own, so that every
    // joint of the skeleton is animated and takes one row below.
    for (int32_t i = 0; i < skeleton->mEntries.mSize; ++i) {
        const String &joint = skeleton->mEntries.mpStorage[i].mJointName;
        // A joint the nod already moves keeps its own values and gets no second rotation.
        if (nod->FindValue(joint))
            continue;
        auto *turn = new KeyframedValue<Quaternion>();
        turn->mName = joint;
        turn->SetValue(0.0f, Quaternion(), d_bool(true));
        turn->SetValue(1.0f, Quaternion(0.0f, 0.38268343f, 0.0f, 0.9238795f), d_bool(true));
        nod->AddValue(turn);
    }

    // Which joints go where: summed, clamped, dropped below a thousandth, kept just above it, or in
    // no group at all.
    struct Case {
        float face, neck, weight;
    };
    // The weight is face * 0.5 + neck * 1, from the includes set above. Row one gives 0.25 + 0.2 =
    // 0.45, row two gives 2 and is held at 1, row three gives 0.0005 and is dropped, row four
    // gives 0.002 and stays.
    const Case cases[] = {
        {0.5f, 0.2f, 0.45f}, {4.0f, 0.0f, 1.0f}, {0.001f, 0.0f, 0.0f}, {0.004f, 0.0f, 0.002f}, {0.0f, 0.0f, 0.0f},
    };
    // A joint can have more than one value in the animation, such as a rotation and a position, so
    // names are gathered once each. Values that name no joint of the skeleton are passed over.
    std::vector<std::string> joints;
    for (int32_t i = 0; i < nod->mValues.mSize; ++i)
        if (skeleton->FindEntry(nod->mValues.mpStorage[i]->mName) >= 0 &&
            std::find(joints.begin(), joints.end(), nod->mValues.mpStorage[i]->mName.c_str()) == joints.end())
            joints.emplace_back(nod->mValues.mpStorage[i]->mName.c_str());
    ASSERT_EQ(joints.size(), std::size(cases)) << "one animated joint per row";
    // The return type is spelled out as a reference, since a deduced one would copy the map and
    // the edits would be lost. The entry is sure to exist because the names were filtered by
    // FindEntry.
    const auto membership = [&](const std::string &joint) -> Map<String, float> & {
        return skeleton->mEntries.mpStorage[skeleton->FindEntry(String(joint.c_str()))].mResourceGroupMembership;
    };
    const size_t used = joints.size();
    for (size_t j = 0; j < used; ++j) {
        // The sample's own memberships go first, so the weight depends on the row alone. Zeros are
        // not entered, which leaves the last joint in no group. This is done before the chore
        // instance is created, as the weights are checked without running a frame.
        membership(joints[j]).clear();
        if (cases[j].face != 0.0f)
            membership(joints[j])[String("face")] = cases[j].face;
        if (cases[j].neck != 0.0f)
            membership(joints[j])[String("neck")] = cases[j].neck;
    }

    SkeletonInstance *bones = SkeletonInstance::Create(*skeleton, mHero->mpNode);
    ASSERT_NE(bones, nullptr);
    bones->mhSkeleton = String("hero.skl");
    mController = new PlaybackController();
    ChoreInst *instance = chore.CreateInstance(100, nullptr, mController);
    mController->Play();
    ASSERT_EQ(instance->mAgentInsts.mCount, 1);
    ChoreAgentInst *hero = instance->mAgentInsts.mpHead;
    for (size_t j = 0; j < used; ++j) {
        SCOPED_TRACE(joints[j]);
        Ptr<AnimationValueInterfaceBase> value = hero->FindValue(String(joints[j].c_str()));
        if (cases[j].weight == 0.0f) {
            // A weight of zero means no value at all for the joint, not a mixer with a scale of 0.
            EXPECT_FALSE(value) << "the joint gets nothing of the resource";
            continue;
        }
        ASSERT_TRUE(value);
        EXPECT_NEAR(MixedScale(value.get()), cases[j].weight, 1e-6f);
    }
    mController->Kill();
}

} // namespace
