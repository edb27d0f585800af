/*
 * Puts a sound in a chore, starts the chore and follows the sound to the controller that plays it.
 * The fixture stores a loaded sound in the object cache, where the chore finds it by name, and
 * creates the agent it plays for. The test then looks for the child of the chore's controller and
 * takes the AudioSound out of that child's object data.
 */
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreSubsystem.h"
#include "dialog/AudioData.h"
#include "dialog/AudioSound.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "scene/Agent.h"
#include "tests/dialog/SoundFixture.h"

namespace {

// A sound placed in a chore gets its length and control curves from the sound, and plays through a
// sound player of its own under its resource controller.
class ChoreSoundTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        OpenDevice();
        ChoreSubsystem::Initialize();
        caches.RegisterCaches(manager);
        const std::vector<int16_t> pcm = SoundEncoding::Tone(kRate, 1, 0.5f, 441.0f, 12000.0f);
        ASSERT_TRUE(
            SoundEncoding::WriteAud(PathOf("sound.aud"), SoundEncoding::EncodeOgg(pcm, 1, kRate, 0.6f), 1, kRate, 0.5f));
        // The cache manager is given the raw pointer, and the test does not delete it.
        auto *data = new AudioData();
        ASSERT_TRUE(Load("sound.aud", *data));
        manager.AddCachedObject("sound.aud", data, MetaClassDescription_Typed<AudioData>::GetMetaClassDescription());
        hero = Agent::Create("Hero", nullptr);
    }
    void TearDown() override {
        controller = nullptr;
        // Every controller is killed before the agent is destroyed and the chore subsystem shuts
        // down.
        PlaybackController::KillAll();
        Agent::Destroy(hero);
        ChoreSubsystem::Shutdown();
        SoundFixture::TearDown();
    }

    ObjCacheMgr manager;
    ResourceCaches caches;
    Ptr<Agent> hero;
    Ptr<PlaybackController> controller;
};

TEST_F(ChoreSoundTest, ASoundInAChorePlaysThroughItsOwnPlayer) {
    Chore chore;
    chore.mName = "talk.chore";
    const int32_t id = chore.AddResource("sound.aud");
    ChoreResource *resource = chore.GetResource(id);
    EXPECT_FLOAT_EQ(resource->mResLength, 0.5f);
    EXPECT_TRUE(resource->GetKeyedControllValue("time"));
    EXPECT_TRUE(resource->GetKeyedControllValue("contribution"));
    resource->AddBlock(0.0f, 0.1f);
    chore.GetAgent(chore.AddAgent("Hero", {}))->AddResource(id);
    chore.SetLength(-1.0f);

    controller = new PlaybackController();
    chore.CreateInstance(100, nullptr, controller);
    PlaybackController *sounding = nullptr;
    // The test has no pointer to the resource's controller, so it searches the list of all
    // controllers for one whose parent is the chore's.
    for (PlaybackController *c = PlaybackController::GetList().mpHead; c; c = c->mpNext)
        if (c->mpParent.get() == controller.get())
            sounding = c;
    ASSERT_NE(sounding, nullptr);
    const ObjOwner::ObjData *record = sounding->GetObjDataList().mpHead;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mpClassDescription, MetaClassDescription_Typed<AudioSound>::GetMetaClassDescription());
    // Searching from position 0 backwards tests the prefix alone: 0 on a match, npos otherwise.
    EXPECT_EQ(record->mName.rfind("anon", 0), 0u);
    // The object is stored without its type; the class description compared above is what allows
    // this cast.
    auto *sound = static_cast<AudioSound *>(record->mpObject);
    EXPECT_EQ(sound->mpController.get(), sounding);

    // Only the parent is killed, so the end has to reach the sound through the child controller.
    controller->Kill();
    EXPECT_EQ(sound->mpController.get(), nullptr);
}

} // namespace
