#include <gtest/gtest.h>

#include <filesystem>

#include "animation/AnimationSubsystem.h"
#include "animation/FootSteps.h"
#include "animation/WalkAnimator.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

// Agents of a scene get a walk animator and footsteps from the modules of their property chain.
class CharacterModulesTest : public SceneTest {
protected:
    CharacterModulesTest() { AnimationSubsystem::Initialize(); }
    ~CharacterModulesTest() override { AnimationSubsystem::Shutdown(); }
};

TEST_F(CharacterModulesTest, AgentsOfTheModulesGetAWalkAnimatorAndFootsteps) {
    WriteSet("module_walk_animator.prop", {});
    WriteSet("module_footsteps.prop", {});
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
    EXPECT_EQ(crate->GetNode()->GetObjData<WalkAnimator>(String(), false), nullptr);
    EXPECT_EQ(crate->GetNode()->GetObjData<FootSteps>(String(), false), nullptr);
    scene->Shutdown();
    EXPECT_EQ(Periodic::List().mCount, 0);
    EXPECT_EQ(WalkAnimator::GetList().mCount, 0);
}

TEST_F(CharacterModulesTest, TheFootstepsPrototypeHoldsItsFiveKeys) {
    std::filesystem::create_directories(mFolder.Path() / "Properties" / "Modules");
    DirectoryWin32 modules(fsfix::EnginePath(mFolder.Path() / "Properties" / "Modules", true), true);
    mFileSys.AddDirectory(&modules);
    FootSteps::CreateModuleProperties();
    mFileSys.ResetWorkingDirectory();
    PropertySet set;
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String("module_footsteps.prop"), MetaStream::eMode_Read));
        PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    }
    mFileSys.mDirectories.Remove(&modules);
    const DCArray<String> *feet = set.GetKeyValue<DCArray<String>>(FootSteps::kFootNodesKey, false);
    ASSERT_NE(feet, nullptr);
    EXPECT_EQ(feet->mSize, 0);
    const auto *sounds = set.GetKeyValue<DCArray<Handle<AudioData>>>(FootSteps::kSoundFilesKey, false);
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->mSize, 0);
    EXPECT_EQ(*set.GetKeyValue<float>(FootSteps::kVolumeAdjustKey, false), 0.9f);
    EXPECT_EQ(*set.GetKeyValue<float>(FootSteps::kMinHeightKey, false), 0.05f);
    EXPECT_EQ(*set.GetKeyValue<float>(FootSteps::kMaxHeightKey, false), 0.075f);
}

} // namespace
