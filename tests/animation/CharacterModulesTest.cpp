/*
 * Builds small scenes in a temporary folder and checks which components their agents receive from
 * the property sets they inherit. Property files are written first, then a scene that names them,
 * and the components are looked up on the agent's node after the scene is initialised. Two further
 * tests let the engine write its module prototypes, compare them byte for byte with the sample
 * game's copies and read back the default keys.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationSubsystem.h"
#include "animation/FootSteps.h"
#include "animation/WalkAnimator.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

// Agents of a scene get a walk animator and footsteps from the modules of their property chain.
class CharacterModulesTest : public SceneTest {
protected:
    // Using the constructor and destructor ties the subsystem to the base fixture: it starts after
    // SceneTest is constructed and stops before SceneTest is destroyed.
    CharacterModulesTest() { AnimationSubsystem::Initialize(); }
    ~CharacterModulesTest() override { AnimationSubsystem::Shutdown(); }

    // The sample game's prototype of that name, written by its scene tool, holds the bytes the
    // engine's writer just wrote.
    void ExpectTheSampleCopyEqual(const char *name) {
        // Reads what is left after Open, so bytes that Open itself consumes are not part of the
        // comparison.
        auto body = [](const String &file) {
            MetaStream stream;
            EXPECT_TRUE(stream.Open(file, MetaStream::eMode_Read)) << file.c_str();
            std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetBytesLeft()));
            stream.serialize_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            return bytes;
        };
        // The prefix keeps the sample apart from the engine's file of the same name, as both must
        // be found at once. It also matters that the name is new: copy_file throws by default if
        // the target exists.
        const std::string copy = std::string("sample_") + name;
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name, mFolder.Path() / copy);
        EXPECT_EQ(body(String(copy.c_str())), body(String(name))) << name;
    }
};

TEST_F(CharacterModulesTest, AgentsOfTheModulesGetAWalkAnimatorAndFootsteps) {
    WriteSet("module_walk_animator.prop", {});
    WriteSet("module_footsteps.prop", {});
    // The module sets hold no keys, so being listed as parents is enough to give the agent its
    // components. The crate's class has no parents and serves as the counterexample.
    WriteSet("walker_class.prop", {"module_walk_animator.prop", "module_footsteps.prop"});
    WriteSet("crate_class.prop", {});
    WriteScene("stage.scene", {{"Hero", "walker_class.prop", Vector3()}, {"Crate", "crate_class.prop", Vector3()}});

    Handle<Scene> scene{String("stage.scene")};
    ASSERT_NE(scene.GetObject(), nullptr);
    scene->Initialize();
    Ptr<Agent> hero = Agent::FindAgent("Hero");
    ASSERT_NE(hero.get(), nullptr);
    auto *walker = hero->GetNode()->GetObjData<WalkAnimator>(String(), false);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->mpAgent, hero.get());
    auto *footSteps = hero->GetNode()->GetObjData<FootSteps>(String(), false);
    ASSERT_NE(footSteps, nullptr);
    EXPECT_EQ(footSteps->mpAgent, hero.get());
    EXPECT_EQ(Periodic::List().mCount, 1);
    EXPECT_EQ(WalkAnimator::GetList().mCount, 1);

    Ptr<Agent> crate = Agent::FindAgent("Crate");
    ASSERT_NE(crate.get(), nullptr);
    // The false argument asks for a lookup without creation, so null means that the component was
    // never added.
    EXPECT_EQ(crate->GetNode()->GetObjData<WalkAnimator>(String(), false), nullptr);
    EXPECT_EQ(crate->GetNode()->GetObjData<FootSteps>(String(), false), nullptr);
    scene->Shutdown();
    // The hero and crate pointers are still held at this point, so the lists must be emptied by
    // Shutdown itself and not by the release of the last reference.
    EXPECT_EQ(Periodic::List().mCount, 0);
    EXPECT_EQ(WalkAnimator::GetList().mCount, 0);
}

// The sample game's idle and walk, as its tools wrote them, serve a walk animator of the sample's
// prototype as the hero's class names them: the idle plays, and the walk's "relativeNode" pace is
// found to clock the stride.
TEST_F(CharacterModulesTest, TheSampleIdleAndWalkServeAWalkAnimator) {
    for (const char *name : {"module_walk_animator.prop", "hero_idle.anm", "hero_walk.anm"})
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name, mFolder.Path() / name);
    // The engine builds the class of the clip keys at start; files find value classes only among the
    // descriptions that exist.
    MetaClassDescription_Typed<AnimOrChore>::GetMetaClassDescription();
    PropertySet heroClass;
    heroClass.mParentList.emplace_back();
    heroClass.mParentList.back() = String("module_walk_animator.prop");
    AnimOrChore idle, walk;
    idle.mhAnim = String("hero_idle.anm");
    walk.mhAnim = String("hero_walk.anm");
    heroClass.SetKeyValue(WalkAnimator::kIdleKey, idle);
    heroClass.SetKeyValue(WalkAnimator::kForwardKey, walk);
    // The class has to be on disk before the scene is loaded, because the scene refers to it by
    // file name.
    ASSERT_TRUE(WriteFile("hero_class.prop", heroClass));
    WriteScene("stage.scene", {{"Hero", "hero_class.prop", Vector3()}});
    Handle<Scene> scene{String("stage.scene")};
    ASSERT_NE(scene.GetObject(), nullptr);
    scene->Initialize();
    Ptr<Agent> hero = Agent::FindAgent("Hero");
    ASSERT_NE(hero.get(), nullptr);
    auto *walker = hero->GetNode()->GetObjData<WalkAnimator>(String(), false);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(walker->mpIdleController.get(), nullptr);
    // The controller takes its length from the clip, so 4 seconds shows that the idle was really
    // loaded.
    EXPECT_EQ(walker->mpIdleController->mLength, 4.0f);
    ASSERT_NE(walker->mpForwardAnimation, nullptr);
    EXPECT_EQ(walker->mpForwardAnimation->mName, "hero_walk.anm");
    EXPECT_NE(walker->mpRelativeNodeValue, nullptr);
    scene->Shutdown();
}

TEST_F(CharacterModulesTest, TheFootstepsPrototypeHoldsItsFiveKeys) {
    std::filesystem::create_directories(mFolder.Path() / "Properties" / "Modules");
    DirectoryWin32 modules(fsfix::EnginePath(mFolder.Path() / "Properties" / "Modules", true), true);
    // The file system is given the address of a local object. It has to be removed again before
    // the test ends, or the list would keep a dangling pointer.
    mFileSys.AddDirectory(&modules);
    FootSteps::CreateModuleProperties();
    mFileSys.ResetWorkingDirectory();
    PropertySet set;
    {
        // The inner scope destroys the stream before the comparison below opens the same file
        // again.
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String("module_footsteps.prop"), MetaStream::eMode_Read));
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    }
    // Both files are opened by bare name, so this comes before the module folder is taken out of
    // the file system.
    ExpectTheSampleCopyEqual("module_footsteps.prop");
    mFileSys.mDirectories.Remove(&modules);
    const DCArray<String> *feet = set.GetKeyValue<DCArray<String>>(FootSteps::kFootNodesKey, false);
    ASSERT_NE(feet, nullptr);
    // A present but empty list is expected here; a missing key would have given null above.
    EXPECT_EQ(feet->mSize, 0);
    const auto *sounds = set.GetKeyValue<DCArray<Handle<AudioData>>>(FootSteps::kSoundFilesKey, false);
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->mSize, 0);
    EXPECT_EQ(*set.GetKeyValue<float>(FootSteps::kVolumeAdjustKey, false), 0.9f);
    EXPECT_EQ(*set.GetKeyValue<float>(FootSteps::kMinHeightKey, false), 0.05f);
    EXPECT_EQ(*set.GetKeyValue<float>(FootSteps::kMaxHeightKey, false), 0.075f);
}

TEST_F(CharacterModulesTest, TheWalkAnimatorPrototypeHoldsItsFourKeys) {
    std::filesystem::create_directories(mFolder.Path() / "Properties" / "Modules");
    DirectoryWin32 modules(fsfix::EnginePath(mFolder.Path() / "Properties" / "Modules", true), true);
    mFileSys.AddDirectory(&modules);
    WalkAnimator::CreateModuleProperties();
    mFileSys.ResetWorkingDirectory();
    PropertySet set;
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String("module_walk_animator.prop"), MetaStream::eMode_Read));
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    }
    ExpectTheSampleCopyEqual("module_walk_animator.prop");
    mFileSys.mDirectories.Remove(&modules);
    // These three clips and the blend switch below make up the four keys. The clips start empty,
    // for a character's class to fill in, while blending starts switched on.
    for (const char *key : {WalkAnimator::kIdleKey, WalkAnimator::kForwardKey, WalkAnimator::kEyesKey}) {
        const AnimOrChore *clip = set.GetKeyValue<AnimOrChore>(key, false);
        ASSERT_NE(clip, nullptr) << key;
        EXPECT_TRUE(clip->IsEmpty()) << key;
    }
    EXPECT_TRUE(*set.GetKeyValue<d_bool>(WalkAnimator::kBlendKey, false));
}

} // namespace
