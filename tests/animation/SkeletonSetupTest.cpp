/*
 * These tests check that agents of a scene get a skeleton instance when their property chain
 * includes the skeleton module, and that the module's own property file can be generated.
 * Skeletons, property sets and the scene are first written as files, because the scene loads them
 * by name. Initializing the scene then sets up its agents, and the results are read from the
 * agents' nodes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "animation/AnimationSubsystem.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "tests/animation/AnimationTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

namespace {

// Agents of a scene get their skeleton instance from the skeleton module of their property chain.
class SkeletonSetupTest : public SceneTest {
protected:
    // The subsystem starts once the scene fixture's base part is constructed, and the destructor
    // shuts it down before that part is destroyed.
    SkeletonSetupTest() { AnimationSubsystem::Initialize(); }
    ~SkeletonSetupTest() override { AnimationSubsystem::Shutdown(); }
};

TEST_F(SkeletonSetupTest, AgentsOfTheModuleGetAnInstanceOfTheirSkeleton) {
    Skeleton skeleton;
    skeleton.AddEntry("hips", "", Vector3(0.0f, 1.0f, 0.0f), Quaternion());
    skeleton.AddEntry("head", "hips", Vector3(0.0f, 0.0f, 0.5f), Quaternion());
    ASSERT_TRUE(WriteFile("hero.skl", skeleton));
    // The module's set can be empty: an agent class qualifies by having this file among its
    // parents, not by any key in it.
    WriteSet("module_skeleton.prop", {});
    PropertySet heroClass;
    heroClass.mParentList.emplace_back();
    heroClass.mParentList.back() = String("module_skeleton.prop");
    heroClass.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    ASSERT_TRUE(WriteFile("hero_class.prop", heroClass));
    PropertySet plainClass;
    // The crate's class names the same skeleton file but has no module parent, so it shows that
    // the key alone brings no instance.
    plainClass.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    ASSERT_TRUE(WriteFile("plain_class.prop", plainClass));
    WriteScene("stage.scene", {{"Hero", "hero_class.prop", Vector3()}, {"Crate", "plain_class.prop", Vector3()}});

    Handle<Scene> scene{String("stage.scene")};
    ASSERT_NE(scene.GetObject(), nullptr);
    scene->Initialize();
    Ptr<Agent> hero = Agent::FindAgent("Hero");
    ASSERT_NE(hero.get(), nullptr);
    // The false asks only for existing data. With it a missing instance comes back as null, which
    // the crate's check below relies on.
    auto *instance = hero->GetNode()->GetObjData<SkeletonInstance>(String(), false);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mpAgent, hero.get());
    ASSERT_EQ(instance->mNodes.mSize, 2);
    // The instance's root node hangs under the agent's node, so the joints move with the agent.
    EXPECT_EQ(instance->mpRootNode->mpParent, hero->GetNode());
    const Skeleton *loaded = instance->mhSkeleton.GetObject();
    ASSERT_NE(loaded, nullptr);
    // Set-up recomputes the shared skeleton's segment lengths and rest placements.
    EXPECT_EQ(loaded->mEntries.mpStorage[1].mBoneLength, 0.5f);
    // The length is that of the offset (0, 0, 0.5). The skeleton was written without computing it,
    // so the value comes from set-up.
    EXPECT_EQ(instance->mNodes.mpStorage[1].mBoneLength, 0.5f);
    // The hips at (0, 1, 0) plus the head's offset (0, 0, 0.5) give the rest placement.
    EXPECT_TRUE(Same(loaded->mEntries.mpStorage[1].mRestXform.mTrans, Vector3(0.0f, 1.0f, 0.5f)));
    // A search by joint name from the agent's node reaches the very node the instance holds, not a
    // copy.
    EXPECT_EQ(hero->GetNode()->FindNode("head"), instance->mNodes.mpStorage[1].mNode.get());

    Ptr<Agent> crate = Agent::FindAgent("Crate");
    ASSERT_NE(crate.get(), nullptr);
    EXPECT_EQ(crate->GetNode()->GetObjData<SkeletonInstance>(String(), false), nullptr);
    scene->Shutdown();
}

TEST_F(SkeletonSetupTest, TheModulePrototypeNamesAnEmptySkeleton) {
    // The writer writes into the home directory's module folder, a search directory of its own.
    std::filesystem::create_directories(mFolder.Path() / "Properties" / "Modules");
    // The file system is handed the address of this local object, so the directory must be removed
    // again before the test returns.
    DirectoryWin32 modules(fsfix::EnginePath(mFolder.Path() / "Properties" / "Modules", true), true);
    mFileSys.AddDirectory(&modules);
    SkeletonInstance::CreateModuleProperties();
    mFileSys.ResetWorkingDirectory();
    EXPECT_TRUE(std::filesystem::exists(mFolder.Path() / "Properties" / "Modules" / "module_skeleton.prop"));
    PropertySet set;
    {
        // The inner scope destroys the stream before its search directory is taken away.
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String("module_skeleton.prop"), MetaStream::eMode_Read));
        PerformMetaOperation(&set, Describe<PropertySet>(), nullptr, MetaOp_Serialize,
                             &Meta::MetaOperation_Serialize, &stream);
    }
    mFileSys.mDirectories.Remove(&modules);
    const Handle<Skeleton> *key = set.GetKeyValue<Handle<Skeleton>>("Skeleton File", false);
    // The key has to exist even though its handle leads to no skeleton: a missing key and an empty
    // one are different results.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetObject(), nullptr);
}

} // namespace
