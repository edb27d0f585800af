// The animation, skeleton and language functions: playing on an agent's animation manager, keys
// added to cached animations, new files written below the home directory, and skeleton entries.
#include <filesystem>

#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "dialog/LanguageDatabase.h"
#include "scene/Node.h"
#include "tests/scriptapi/MediaTestSupport.h"

namespace {

using Results = std::vector<std::string>;

// Runs Lua statements through the script API and checks both what they return and what they leave
// behind in engine objects. The fixture caches one animation and one skeleton under the names the
// scripts use and creates the agent Hero, so a test can change an object by name and then read it
// through mWave, mRig or mHero. Messages go to a log that Take hands over and empties, which is
// why many tests call it just before the statement whose messages they count. Tests that write
// files do so below a scratch home directory.
class LuaAnimationTest : public MediaTest {
protected:
    LuaAnimationTest() {
        mWave = Cache("wave.anm", new Animation());
        mWave->mName = "wave.anm";
        mWave->mLength = 3.0f;
        mRig = Cache("rig.skl", new Skeleton());
        mHero = Agent::Create("Hero", nullptr);
    }
    // The controller list is global, so whatever a test left playing is ended first, while the
    // agent it plays on still exists, and the next test does not find it there.
    ~LuaAnimationTest() override {
        PlaybackController::KillAll();
        Agent::Destroy(mHero);
    }

    // Folders of the home directory, made after the file system was set up.
    void AddFolder(const char *name) {
        std::filesystem::create_directories(mFolder.Path() / name);
        // The directory object is made after the folder exists on disk and is then hung below the
        // home directory, where the create functions can find it.
        mData->AddChild(new DirectoryWin32(fsfix::EnginePath(mFolder.Path() / name, true), true));
    }
    // Ends in a separator, since callers append a relative path such as "Animations\\walk.anm"
    // directly.
    std::string Home() const { return fsfix::EnginePath(mFolder.Path(), true).c_str(); }
    // Finds a curve by name and value class together, because one name may carry several curves:
    // relativeNode gets both a Vector3 and a Quaternion one below. The class comparison is also
    // what makes the static_cast valid. Returns null when nothing matches.
    template <class T> KeyframedValue<T> *Curve(const char *name) {
        for (int32_t i = 0; i < mWave->mValues.mSize; ++i)
            if (mWave->mValues.mpStorage[i]->mName == name &&
                mWave->mValues.mpStorage[i]->GetValueClassDescription() == Describe<T>())
                return static_cast<KeyframedValue<T> *>(mWave->mValues.mpStorage[i].get());
        return nullptr;
    }

    Animation *mWave = nullptr;
    Skeleton *mRig = nullptr;
    Ptr<Agent> mHero;
};

TEST_F(LuaAnimationTest, PlayingUsesOneManagerPerAgent) {
    EXPECT_EQ(Run("c = PlayAnimation('Hero', 'wave', 2.7) return ControllerGetLength(c), ControllerIsPlaying(c)"),
              (Results{"3", "true"}));
    PlaybackController *controller = PlaybackController::GetList().mpTail;
    // A fractional priority loses its fraction: 2.7 becomes 2.
    EXPECT_EQ(controller->mPriority, 2);
    EXPECT_EQ(controller->mName, "wave.anm");
    // PlayAnimation tolerates a fourth argument, while the looping variant takes exactly two and
    // so starts at priority 0. The newest controller is the list's tail.
    Run("PlayAnimation('Hero', 'wave', 5, 'extra') l = PlayAnimationLooping('Hero', 'wave')");
    EXPECT_EQ(PlaybackController::GetList().mpTail->mPriority, 0);
    EXPECT_TRUE(PlaybackController::GetList().mpTail->mFlags.mFlags & PlaybackController::kLooping);
    int32_t managers = 0;
    // Three animations have been started on Hero by now, and they must share one manager: a second
    // one attached to the node would make this sum 2.
    for (const ObjOwner::ObjData *data = mHero->GetNode()->GetObjDataList().mpHead; data; data = data->mpNext)
        managers += data->mpClassDescription == Describe<AnimationManager>();
    EXPECT_EQ(managers, 1);
    Take("ScriptError");
    // An unknown agent, an unknown animation and a priority far beyond the 32-bit range each give
    // nil, but just one of the three writes to ScriptError.
    EXPECT_EQ(Run("return PlayAnimation('Nobody', 'wave'), PlayAnimation('Hero', 'missing'), "
                  "PlayAnimation('Hero', 'wave', 1e12)"),
              (Results{"nil", "nil", "nil"}));
    EXPECT_EQ(Take("ScriptError").size(), 1u);
    Run("PlayAnimationLooping('Hero', 'wave', 1)");
    EXPECT_TRUE(Contains(Take("ScriptError"), "(PlayAnimationLooping)Expected 2 arguments, but received 3 arguments"));
}

TEST_F(LuaAnimationTest, PlayAndWaitResumesWhenTheAnimationEnds) {
    // The wait has to happen in a script thread, so the function is started with ThreadStart and
    // the global done shows how far it got.
    Run("done = 0 function f() PlayAnimationAndWait('Hero', 'wave', 4) done = 1 end ThreadStart(f)");
    EXPECT_EQ(PlaybackController::GetList().mpTail->mPriority, 4);
    Frame(0.1f);
    Frame(2.0f);
    // 4.1 seconds have now passed for an animation of length 3, yet done is still 0: the waiting
    // thread goes on in the frame after the one in which the animation ran out.
    Frame(2.0f);
    EXPECT_EQ(Run("return done"), Results{"0"});
    Frame(0.1f);
    EXPECT_EQ(Run("return done"), Results{"1"});
}

TEST_F(LuaAnimationTest, PositionAndRotationKeys) {
    Take(nullptr);
    // All three calls reach the same animation, as the extension is replaced ("wave.foo" finds
    // wave.anm). The path in front of a node name is dropped, so "Body:Hips|absoluteNode" and
    // "absoluteNode" add to one curve.
    EXPECT_EQ(Run("return AnimationAddPositionKey('wave.foo', 'Body:Hips|absoluteNode', 1, 1, 2, 3), "
                  "AnimationAddPositionKey('wave', 'absoluteNode', 1.005, 0, 0, 0, false), "
                  "AnimationAddPositionKey('wave', 'relativeNode', 1, 0, 0, 0)"),
              (Results{"true", "true", "true"}));
    KeyframedValue<Vector3> *mover = Curve<Vector3>("absoluteNode");
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->mFlags, AnimationValueInterfaceBase::kMoverValue);
    // Times 1 and 1.005 are close enough to be reported as coincident, but the report is only a
    // message: both samples are kept.
    EXPECT_EQ(mover->mSamples.mSize, 2);
    // The last argument of the second call, false, turns off interpolation from that key to the
    // next.
    EXPECT_FALSE(mover->mSamples.mpStorage[1].mbInterpolateToNextKey);
    EXPECT_EQ(Take(nullptr), Results{"SetValue: Coincident samples!"});

    Run("AnimationAddQuaternionKey('wave', 'relativeNode', 0, 0, 0, 0, 0) AnimationAddQuaternionKey('wave', "
        "'Hips', 0, 0, 0, 0, 2)");
    // The mover flag goes with position curves: the rotation curve of the same reserved name has
    // no flags, while its Vector3 counterpart has kMoverValue.
    EXPECT_EQ(Curve<Quaternion>("relativeNode")->mFlags, 0);
    // The quaternion is normalized before it is stored, so (0, 0, 0, 2) becomes (0, 0, 0, 1).
    EXPECT_EQ(Curve<Quaternion>("Hips")->mSamples.mpStorage[0].mValue.w, 1.0f);
    EXPECT_EQ(Curve<Vector3>("relativeNode")->mFlags, AnimationValueInterfaceBase::kMoverValue);

    Take("ScriptError");
    EXPECT_EQ(Run("return AnimationAddPositionKey('missing', 'Hips', 0, 0, 0, 0), AnimationClear('missing')"),
              (Results{"false", "false"}));
    const Results errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(Contains(errors, "(AnimationAddPositionKey)Animation \"missing.anm\" could not be loaded!"));
}

TEST_F(LuaAnimationTest, PropertyKeysNeedAKeyframedClassOfTheirOwn) {
    // The class name is matched whatever its case ("FLOAT" finds float), and the value arrives as
    // text that is converted to that class.
    EXPECT_EQ(Run("return AnimationAddPropertyKey('wave', 'Glow', 'FLOAT', 2, '0.5')"), Results{"true"});
    KeyframedValue<float> *glow = Curve<float>("Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->mFlags, AnimationValueInterfaceBase::kPropertyValue);
    EXPECT_EQ(glow->mSamples.mpStorage[0].mValue, 0.5f);
    // With no interpolation argument given, a property key holds its value instead of blending to
    // the next.
    EXPECT_FALSE(glow->mSamples.mpStorage[0].mbInterpolateToNextKey);

    // No such class; a class without keyframed values; an existing curve of another class.
    Take(nullptr);
    EXPECT_EQ(Run("return AnimationAddPropertyKey('wave', 'X', 'Nothing', 0, '1'), "
                  "AnimationAddPropertyKey('wave', 'Y', 'int', 0, '1'), "
                  "AnimationAddPropertyKey('wave', 'Glow', 'String', 0, 'text')"),
              (Results{"false", "false", "false"}));
    const Results lines = Take(nullptr);
    EXPECT_TRUE(Contains(lines, "AnimationAddPropertyKey: Can't create animation track of type \"class Nothing\"."));
    EXPECT_TRUE(Contains(lines, "AnimationAddPropertyKey: Can't create animation track of type \"int\"."));
    EXPECT_TRUE(Contains(lines, "AnimationAddPropertyKey: Can't create animation track of type \"String\"."));
    // A refused call must leave the animation as it was: no sample added to Glow and no empty
    // curve created for Y. The glow pointer is still good because mValues holds pointers to its
    // curves, not the curves themselves.
    EXPECT_EQ(glow->mSamples.mSize, 1);
    EXPECT_EQ(mWave->FindValue("Y"), nullptr);
}

TEST_F(LuaAnimationTest, CreateWritesBelowTheHomeDirectoryOnce) {
    AddFolder("Animations");
    Take(nullptr);
    EXPECT_EQ(Run("return AnimationCreate('walk')"), Results{"true"});
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() / "Animations" / "walk.anm"));
    EXPECT_TRUE(Contains(Take(nullptr), "Created: \"" + Home() + "Animations\\walk.anm\"."));
    // "walk.foo" means walk.anm, which exists by now, so it is refused. A length of 0 does not
    // tell a new, empty animation from a missing one; the name does, being nil for the missing
    // one.
    EXPECT_EQ(Run("return AnimationCreate('walk.foo'), AnimationGetName('walk'), AnimationGetLength('walk'), "
                  "AnimationGetName('missing'), AnimationGetLength('missing')"),
              (Results{"false", "walk.anm", "0", "nil", "0"}));
    Take("ScriptError");
    EXPECT_EQ(Run("return AnimationCreate('..\\\\up.anm'), AnimationCreate('/tmp/rooted')"), (Results{"false", "false"}));
    EXPECT_EQ(Take("ScriptError").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(mFolder.Path().parent_path() / "up.anm"));
}

TEST_F(LuaAnimationTest, ANameLookedUpBeforeItsFileIsWrittenLoadsOnceItIs) {
    AddFolder("Animations");
    // The lookup leaves a record of the name that found no file.
    EXPECT_EQ(Run("return AnimationGetName('stride')"), Results{"nil"});
    // Creation has to succeed in spite of that record, and the next lookup has to find the new
    // file instead of repeating the earlier miss.
    EXPECT_EQ(Run("return AnimationCreate('stride')"), Results{"true"});
    EXPECT_EQ(Run("return AnimationGetName('stride'), AnimationGetLength('stride')"), (Results{"stride.anm", "0"}));
}

TEST_F(LuaAnimationTest, FinalizeHomogenizeAndClear) {
    Run("AnimationAddPositionKey('wave', 'Hips', 2, 4, 0, 0) AnimationAddPositionKey('wave', 'Hips', 3, 8, 0, 0)");
    EXPECT_EQ(Run("return AnimationFinalize('wave')"), Results{"true"});
    // Finalizing moves the keys so that the first is at 0: times 2 and 3 become 0 and 1, and the
    // length drops from the fixture's 3 to 1.
    EXPECT_EQ(Curve<Vector3>("Hips")->mSamples.mpStorage[0].mTime, 0.0f);
    EXPECT_EQ(mWave->mLength, 1.0f);
    // The bone's offset has length 2, which is what homogenizing divides the positions by: the
    // first key's x goes from 4 to 4 / 2 = 2.
    mRig->AddEntry("Hips", "", Vector3(0.0f, 2.0f, 0.0f), Quaternion());
    Take("ScriptError");
    EXPECT_EQ(Run("return AnimationHomogenize('wave', 'rig'), AnimationHomogenize('wave', 'none')"),
              (Results{"true", "false"}));
    EXPECT_TRUE(Contains(Take("ScriptError"), "Skeleton \"none.skl\" could not be loaded!"));
    EXPECT_EQ(Curve<Vector3>("Hips")->mSamples.mpStorage[0].mValue.x, 2.0f);
    EXPECT_EQ(Run("return AnimationClear('wave')"), Results{"true"});
    EXPECT_EQ(mWave->mValues.mSize, 0);
}

TEST_F(LuaAnimationTest, SkeletonEntries) {
    Take(nullptr);
    // Entry ids count from 1. A reserved name gives -1 and a missing skeleton 0, so a script has
    // to test for both failures.
    EXPECT_EQ(Run("return SkeletonAddEntry('rig', 'Rig:Hips'), SkeletonAddEntry('rig', 'Spine'), "
                  "SkeletonAddEntry('rig', 'Rig:absoluteNode'), SkeletonAddEntry('none', 'X')"),
              (Results{"1", "2", "-1", "0"}));
    const Results lines = Take(nullptr);
    EXPECT_TRUE(Contains(lines, "luaSkeletonAddEntry: \"absoluteNode\" and \"relativeNode\" are reserved skeleton names."));
    EXPECT_TRUE(Contains(lines, "Entry not created!"));
    Take("ScriptError");
    // Adding strips the "Rig:" prefix but finding does not, so the name that created the entry
    // does not find it again.
    EXPECT_EQ(Run("return SkeletonFindEntry('rig', 'Hips'), SkeletonFindEntry('rig', 'Rig:Hips')"),
              (Results{"1", "0"}));
    EXPECT_TRUE(Contains(Take("ScriptError"), "Unable to find bone \"Rig:Hips\""));

    // Parents: a name of no entry gives none; a loop and out-of-range ids change nothing.
    EXPECT_EQ(Run("return SkeletonEntrySetParent('rig', 2, 'Hips'), SkeletonEntrySetParent('rig', 1, 'Spine'), "
                  "SkeletonEntrySetParent('rig', 1, 'Hips'), SkeletonEntrySetParent('rig', 7, 'Hips'), "
                  "SkeletonEntrySetParent('rig', 1, {})"),
              (Results{"true", "false", "false", "true", "false"}));
    // Id 2 is index 1 in the array, and its parent Hips is index 0.
    EXPECT_EQ(mRig->mEntries.mpStorage[1].mParentIndex, 0);
    // Hips still has no parent: Spine would have closed a loop, and Hips would have been its own
    // parent. Id 7 returned true although it names no entry.
    EXPECT_EQ(mRig->mEntries.mpStorage[0].mParentIndex, -1);
    Run("SkeletonEntrySetParent('rig', 2, 'Nobody')");
    EXPECT_EQ(mRig->mEntries.mpStorage[1].mParentIndex, -1);
    // The unknown name is stored even though the index is -1.
    EXPECT_EQ(mRig->mEntries.mpStorage[1].mParentName, "Nobody");
    // Makes Hips the parent again, which the scales below depend on.
    Run("SkeletonEntrySetParent('rig', 2, 'Hips')");

    // Scales multiply with the parent's global scale at the time of the call.
    EXPECT_EQ(Run("return SkeletonEntryAnimGlobalScale('rig', 1, 'g', 2, 2, 2), "
                  "SkeletonEntryAnimGlobalScale('rig', 2, 'g', 1, 0.5, 1), SkeletonEntryAnimGlobalScale('rig', 0, "
                  "'g', 1, 1, 1), SkeletonEntryAnimLocalScale('rig', 1, 'g', 1, 1, 1), "
                  "SkeletonEntryAnimLocalScale('rig', 3, 'g', 1, 1, 1)"),
              (Results{"true", "true", "false", "true", "false"}));
    // Hips was scaled to 2 first, so Spine's y is 0.5 * 2 = 1 and its x is 1 * 2 = 2.
    EXPECT_EQ(mRig->mEntries.mpStorage[1].mGlobalTranslationScale.y, 1.0f);
    EXPECT_EQ(mRig->mEntries.mpStorage[1].mGlobalTranslationScale.x, 2.0f);
    // The later local scale of 1, 1, 1 leaves this 2 in place.
    EXPECT_EQ(mRig->mEntries.mpStorage[0].mAnimTranslationScale.z, 2.0f);
    // An id out of range (-3) still returns true here, unlike in the scale functions above; only
    // the missing skeleton gives false.
    EXPECT_EQ(Run("return SkeletonEntrySetRotation('rig', -3, 0, 0, 0, 2), SkeletonEntrySetPosition('rig', 1, 1, 2, "
                  "3), SkeletonEntrySetRotation('none', 1, 0, 0, 0, 1)"),
              (Results{"true", "true", "false"}));
    EXPECT_EQ(mRig->mEntries.mpStorage[0].mLocalPos.z, 3.0f);

    EXPECT_EQ(Run("return SkeletonEntrySetGroupMembership('rig', 1, 'face', -0.002), "
                  "SkeletonEntrySetGroupMembership('rig', 2, 'face', 0.5), "
                  "SkeletonEntrySetGroupMembership('rig', 2, 'face', 0.0005)"),
              (Results{"true", "true", "true"}));
    EXPECT_EQ(mRig->mEntries.mpStorage[0].mResourceGroupMembership["face"], -0.002f);
    // A weight of 0.0005 removes the 0.5 set before it instead of replacing it, while -0.002 is
    // far enough from zero to be stored, sign included.
    EXPECT_TRUE(mRig->mEntries.mpStorage[1].mResourceGroupMembership.empty());
    EXPECT_EQ(Run("return SkeletonResetAllGroupMembership('rig'), SkeletonClear('rig'), SkeletonClear('none')"),
              (Results{"nil", "true", "false"}));
    EXPECT_EQ(mRig->mEntries.mSize, 0);
}

TEST_F(LuaAnimationTest, NewSkeletonsAndLanguageDatabases) {
    Take("ScriptError");
    // The skeleton lands directly in the home directory, with no folder added for it. The repeat
    // is refused because the file exists, the last name because it leads outside.
    EXPECT_EQ(Run("return SkeletonCreate('new.skl'), SkeletonCreate('new.skl'), SkeletonCreate('..\\\\x.skl')"),
              (Results{"true", "false", "false"}));
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() / "new.skl"));
    const Results errors = Take("ScriptError");
    EXPECT_TRUE(Contains(errors, "(SkeletonCreate)Skeleton \"new.skl\" already exists!"));

    AddFolder("Language");
    // Both names come down to fr.langdb, so the second call meets the database the first one made.
    EXPECT_EQ(Run("return LanguageCreateDatabase('fr'), LanguageCreateDatabase('fr.txt')"),
              (Results{"true", "false"}));
    EXPECT_TRUE(Contains(Take("ScriptError"), "LanguageDatabase \"fr.langdb\" already exists!"));
    Handle<LanguageDatabase> database{String("fr.langdb")};
    ASSERT_NE(database.GetObject(), nullptr);
    EXPECT_TRUE(database->mLanguageResources.empty());
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() / "Language" / "fr.langdb"));
}

} // namespace
