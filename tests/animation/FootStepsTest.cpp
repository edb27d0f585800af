#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationSubsystem.h"
#include "animation/FootSteps.h"
#include "animation/WalkAnimator.h"
#include "dialog/AudioSound.h"
#include "tests/animation/CharacterTestSupport.h"

namespace {

class FootStepsTest : public CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // Controllers that live on from before the test are not its steps.
        for (PlaybackController *c = PlaybackController::GetList().mpHead; c; c = c->mpNext)
            ++mSeenControllers;
        for (int32_t i = 0; i < 3; ++i) {
            mSounds[i].mLength = 0.5f;
            mSoundNames[i] = "step" + std::to_string(i) + ".aud";
        }
        for (const char *name : {"footL", "footR"}) {
            Ptr<Node> foot = Node::Allocate();
            foot->mName = name;
            foot->SetAgent(mAgent);
            foot->SetLocalPosition(Vector3(0.0f, 0.2f, 0.0f));
            foot->AttachTo(mAgent->GetNode(), false);
            mFeet.push_back(foot);
        }
    }
    void TearDown() override {
        for (Ptr<Node> &foot : mFeet)
            foot->Detach(false);
        mFeet.clear();
        CharacterTest::TearDown();
    }
    DCArray<Handle<AudioData>> SoundList(int32_t count) {
        DCArray<Handle<AudioData>> list;
        for (int32_t i = 0; i < count; ++i)
            list.Push_Back(Handle<AudioData>(&mSounds[i], String(mSoundNames[i].c_str()), 0));
        return list;
    }
    // Footsteps on the agent with both feet watched and the given sounds.
    FootSteps *Attach(int32_t soundCount) {
        DCArray<String> feet;
        feet.Push_Back(String("footL"));
        feet.Push_Back(String("missing"));
        feet.Push_Back(String("footR"));
        mProps.SetKeyValue(FootSteps::kFootNodesKey, feet);
        mProps.SetKeyValue(FootSteps::kSoundFilesKey, SoundList(soundCount));
        auto *footSteps = new FootSteps;
        footSteps->SetAgent(mAgent);
        mAgent->GetNode()->AddObjData(footSteps, String());
        return footSteps;
    }
    void SetHeights(float left, float right) {
        mFeet[0]->SetLocalPosition(Vector3(0.1f, left, 0.0f));
        mFeet[1]->SetLocalPosition(Vector3(-0.1f, right, 0.0f));
    }
    // The names of the step controllers made since the last call.
    std::vector<std::string> NewSteps() {
        std::vector<std::string> names;
        int32_t index = 0;
        for (PlaybackController *c = PlaybackController::GetList().mpHead; c; c = c->mpNext, ++index)
            if (index >= mSeenControllers)
                names.emplace_back(c->mName.c_str());
        mSeenControllers = index;
        return names;
    }

    AudioData mSounds[3];
    std::string mSoundNames[3];
    std::vector<Ptr<Node>> mFeet;
    int32_t mSeenControllers = 0;
};

TEST_F(FootStepsTest, FeetThatTouchDownTogetherGiveOneSoundAndTheSoundsCycleInListOrder) {
    FootSteps *footSteps = Attach(3);
    ASSERT_EQ(footSteps->mFootStepMonitors.mSize, 2);
    EXPECT_EQ(footSteps->mFootStepVolumeAdjust, 0.5f); // no key: the start value

    std::vector<std::string> played;
    for (int32_t step = 0; step < 5; ++step) {
        SetHeights(0.2f, 0.2f);
        footSteps->Update();
        SetHeights(0.0f, 0.0f);
        footSteps->Update();
        for (const std::string &name : NewSteps())
            played.push_back(name);
    }
    EXPECT_EQ(played, (std::vector<std::string>{"step0.aud", "step1.aud", "step2.aud", "step0.aud", "step1.aud"}));

    // The step plays its length at the adjusted volume, also in slow motion.
    PlaybackController *last = PlaybackController::GetList().mpTail;
    EXPECT_EQ(last->GetLength(), 0.5f);
    EXPECT_EQ(last->GetContribution(), 0.5f);
    EXPECT_TRUE(last->GetActive());
    EXPECT_NE(last->mFlags.mFlags & PlaybackController::kNoTimeSync, 0);
    const ObjOwner::ObjData *record = last->GetObjDataList().mpHead;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mpClassDescription, Describe<AudioSound>());
    EXPECT_EQ(std::string(record->mName.c_str()).rfind("anon", 0), 0u);

    // A new sound list restarts at its first sound.
    footSteps->SetSoundFiles(SoundList(2));
    SetHeights(0.2f, 0.2f);
    footSteps->Update();
    SetHeights(0.0f, 0.2f);
    footSteps->Update();
    EXPECT_EQ(NewSteps(), (std::vector<std::string>{"step0.aud"}));
}

TEST_F(FootStepsTest, AFootStepsOnlyAfterRisingAboveTheLiftOffHeight) {
    FootSteps *footSteps = Attach(1);
    struct Case {
        float height;
        bool steps;
    };
    // Between the two thresholds (0.05 and 0.075) the foot keeps its state.
    const Case cases[] = {{0.2f, false}, {0.04f, true}, {0.06f, false}, {0.04f, false},
                          {0.08f, false}, {0.049f, true}, {0.05f, false}};
    for (const Case &c : cases) {
        SetHeights(c.height, 0.2f);
        footSteps->Update();
        EXPECT_EQ(NewSteps().size(), c.steps ? 1u : 0u) << "height " << c.height;
    }
    // A frame without time neither steps nor changes a monitor.
    SetHeights(0.2f, 0.2f);
    gFrameTime = 0.0000005f;
    footSteps->Update();
    EXPECT_TRUE(footSteps->mFootStepMonitors.mpStorage[0].mbDown);
    EXPECT_EQ(footSteps->mFootStepMonitors.mpStorage[0].mLocalPos.y, 0.05f);
}

TEST_F(FootStepsTest, WithAWalkAnimatorFeetCountOnlyWhileTheWalkIsBlendedInToNineTenths) {
    auto *walker = new WalkAnimator;
    walker->SetAgent(mAgent);
    mAgent->GetNode()->AddObjData(walker, String());
    FootSteps *footSteps = Attach(1);
    auto step = [&] {
        SetHeights(0.2f, 0.2f);
        footSteps->Update();
        SetHeights(0.0f, 0.2f);
        footSteps->Update();
        return NewSteps().size();
    };
    EXPECT_EQ(step(), 0u); // no walk clip: silent

    Animation walk;
    walk.mLength = 1.0f;
    AnimOrChore clip;
    clip.mhAnim = Handle<Animation>(&walk, "walk.anm", 0);
    walker->SetForwardAnimation(clip);
    NewSteps();
    walker->mpForwardController->mContribution = 0.89f;
    EXPECT_EQ(step(), 0u);
    walker->mpForwardController->mContribution = 0.9f;
    EXPECT_EQ(step(), 1u);
}

TEST_F(FootStepsTest, TheHeightKeysReachOnlyMonitorsBuiltLater) {
    mProps.SetKeyValue(FootSteps::kMinHeightKey, 0.5f);
    mProps.SetKeyValue(FootSteps::kMaxHeightKey, 0.6f);
    mProps.SetKeyValue(FootSteps::kVolumeAdjustKey, 0.9f);
    FootSteps *footSteps = Attach(1);
    EXPECT_EQ(footSteps->mMinHeight, 0.5f);
    EXPECT_EQ(footSteps->mFootStepVolumeAdjust, 0.9f);
    // The foot nodes' callback ran first, with the start heights.
    EXPECT_EQ(footSteps->mFootStepMonitors.mpStorage[0].mMinHeight, 0.05f);
    EXPECT_EQ(footSteps->mFootStepMonitors.mpStorage[0].mMaxHeight, 0.075f);
    DCArray<String> feet;
    feet.Push_Back(String("footR"));
    footSteps->SetFootNodes(feet);
    ASSERT_EQ(footSteps->mFootStepMonitors.mSize, 1);
    EXPECT_EQ(footSteps->mFootStepMonitors.mpStorage[0].mMinHeight, 0.5f);
    EXPECT_EQ(footSteps->mFootStepMonitors.mpStorage[0].mMaxHeight, 0.6f);
    // A sound that cannot load plays nothing, and the order still moves on.
    DCArray<Handle<AudioData>> missing;
    missing.Push_Back(Handle<AudioData>(String("nowhere.aud")));
    missing.Push_Back(Handle<AudioData>(String("nowhere2.aud")));
    footSteps->SetSoundFiles(missing);
    footSteps->PlayFootStep();
    EXPECT_EQ(footSteps->mNextSound, 1);
    EXPECT_TRUE(NewSteps().empty());
}

// The sample game's hero: his walk, played on his skeleton, sets one foot down after the other,
// every 0.6 s, so that his steps alternate between his two sounds; standing, his feet stay down.
TEST_F(FootStepsTest, TheSampleHerosWalkSetsHisFeetDownInTurn) {
    // Start-up builds the descriptions of the classes that animation files name.
    struct Subsystem {
        Subsystem() { AnimationSubsystem::Initialize(); }
        ~Subsystem() { AnimationSubsystem::Shutdown(); }
    } subsystem;
    auto read = [](const char *name, auto &object) {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String(SAMPLE_FOLDER "/") + name, MetaStream::eMode_Read)) << name;
        Serialize(object, stream);
        EXPECT_FALSE(stream.HasFailed()) << name;
    };
    Skeleton skeleton;
    read("hero.skl", skeleton);
    Animation walk, idle;
    read("hero_walk.anm", walk);
    read("hero_idle.anm", idle);
    Skeletonize(skeleton);
    auto *manager = mAgent->GetNode()->GetObjData<AnimationManager>(String(), true);
    manager->mpAgent = mAgent;
    DCArray<String> feet;
    feet.Push_Back(String("right_foot"));
    feet.Push_Back(String("left_foot"));
    mProps.SetKeyValue(FootSteps::kFootNodesKey, feet);
    mProps.SetKeyValue(FootSteps::kSoundFilesKey, SoundList(2));
    auto *footSteps = new FootSteps;
    footSteps->SetAgent(mAgent);
    mAgent->GetNode()->AddObjData(footSteps, String());
    ASSERT_EQ(footSteps->mFootStepMonitors.mSize, 2) << "both feet are joints of the skeleton";

    // Plays the clip for the seconds at 60 frames a second; the times of the steps and their sounds.
    std::vector<float> times;
    std::vector<std::string> sounds;
    auto play = [&](Animation &clip, float seconds) {
        Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(clip.mLength);
        controller->mFlags.mFlags |= PlaybackController::kLooping;
        controller->Play();
        manager->ApplyAnimation(controller, &clip, AnimationManager::kAllTargets);
        NewSteps();
        times.clear();
        sounds.clear();
        for (int32_t frame = 0; frame < static_cast<int32_t>(seconds * 60.0f); ++frame) {
            PlaybackController::UpdateAll(gFrameTime);
            manager->Update(AnimationManager::kAllTargets);
            footSteps->Update();
            for (const std::string &name : NewSteps()) {
                if (name.rfind("step", 0) == 0) {
                    times.push_back(controller->GetTime());
                    sounds.push_back(name);
                }
            }
        }
        controller->Kill();
    };
    play(walk, 2.4f);
    // The left foot stands at the start, which counts as its step; then the right sets down before
    // 0.3 s and the left before 0.9 s of each stride.
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 1; i < times.size(); ++i) {
        const float expected = i % 2 == 1 ? 0.3f : 0.9f;
        EXPECT_GT(times[i], expected - 0.15f) << i;
        EXPECT_LT(times[i], expected) << i;
    }
    EXPECT_EQ(sounds, (std::vector<std::string>{"step0.aud", "step1.aud", "step0.aud", "step1.aud", "step0.aud"}));

    play(idle, 4.0f);
    EXPECT_LE(times.size(), 1u) << "only a foot the walk left raised may set down";
}

} // namespace
