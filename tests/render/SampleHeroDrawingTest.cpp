// The sample game's hero drawn under the display as the game draws it: its class property set
// "agent_hero.prop" gives it the skeleton and renderable modules, whose set-up reads "hero.skl" and
// "hero.d3dmesh" from the sample folder; the mesh render object skins the mesh with the skeleton's
// pose. The rest pose and the pose one second into "hero_walk.anm" are compared with the reference
// images "hero_rest.ppm" and "hero_walk_1s.ppm" beside this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Shared/DirectXCompat/dx8/IDirect3DDeviceImp.h"
#include "Shared/RenderStuff/Basics.h"
#include "Shared/RenderStuff/GLFunctions.h"
#include "Shared/WindowsCompat/BasicHWNDImpOBJC.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationSubsystem.h"
#include "animation/SkeletonInstance.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Set.h"
#include "dialog/AudioData.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/NameTable.h"
#include "support/OwnNameTable.h"
#include "platform/Cocoa/Display.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Mesh.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/LightType.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "tests/core/ConsoleTestSupport.h"
#include "tests/resource/FileSysFixtures.h"
#include "tests/support/ReferenceImage.h"

namespace {

template <class T> void Describe() { MetaClassDescription_Typed<T>::GetMetaClassDescription(); }

// The part of the frame read back: a block around the centre where the hero stands.
constexpr int32_t kWidth = 128, kHeight = 256;

class SampleHeroDrawing : public ::testing::Test {
protected:
    struct NamesOn {
        NamesOn() {
            NameTable::SetFileName(OwnNameTable());
            NameTable::Enable();
        }
    };

    void SetUp() override {
        if (!Cocoa::Display::Available())
            GTEST_SKIP() << "no display";
        RegisterIntrinsicSerializers();
        RegisterIntrinsicObjectState();
        // Property sets find the classes of their values by name among the descriptions built.
        Describe<Color>();
        Describe<int>();
        Describe<float>();
        Describe<d_bool>();
        Describe<String>();
        Describe<Vector3>();
        Describe<Quaternion>();
        // The hero's footsteps keys: his feet and his sounds.
        Describe<DCArray<String>>();
        Describe<DCArray<Handle<AudioData>>>();
        mCaches.RegisterCaches(mManager);
        mSample = std::make_unique<DirectoryWin32>(fsfix::EnginePath(SAMPLE_FOLDER, true), true);
        mFileSys.AddDirectory(mSample.get());
        mFileSys.SetHomeDirectory(mSample.get());
        AnimationSubsystem::Initialize();
        RenderObject_Mesh::Initialize();

        mWindow = BasicHWNDImpOBJC::initWith(800, 600, "Sample Hero");
        ASSERT_NE(mWindow, nullptr);
        RenderDevice::mbWindowed = true;
        // The vertex programs are read from the sample's "vtx_programs" folder.
        std::filesystem::current_path(SAMPLE_FOLDER);
        const bool created = RenderDevice::CreateDevice(mWindow);
        std::filesystem::current_path(mStartFolder);
        ASSERT_TRUE(created);
        mDevice = static_cast<Tovik::IDirect3DDeviceImp *>(RenderDevice::mpDevice);

        // A camera at the hero's waist height, seven metres away in front and to its left, turned
        // to look at it.
        mScene.AddCameraLayer("room");
        mScene.SetAmbientColor(Color(0.2f, 0.2f, 0.25f, 1.0f));
        mCameraAgent = Agent::Create("Camera", &mScene);
        Quaternion facingBack;
        facingBack.SetEuler(0.0f, -2.7744f, 0.0f);
        mCameraAgent->GetNode()->SetLocalPosition(Vector3(2.5f, 1.1f, 6.5f));
        mCameraAgent->GetNode()->SetLocalRotation(facingBack);
        mCamera.mpAgent = mCameraAgent;
        mScene.PushCamera(&mCamera);

        // A directional light from above and in front, over the scene's ambient colour.
        mLightProps.SetKeyValue("Light Type", LightType(LightType::eDirectional));
        mLightProps.SetKeyValue("Light Color", Color(1.0f, 0.95f, 0.85f, 1.0f));
        mLightProps.SetKeyValue("Light Intensity", 1.0f);
        mLightProps.SetKeyValue("Light Dimmer", 1.0f);
        Set<String> groups;
        groups.insert(String("default"));
        mLightProps.SetKeyValue("Light Groups", groups);
        mLightAgent = Agent::Create("Light", &mScene);
        mLightAgent->mhProps = Handle<PropertySet>(&mLightProps, "light.prop", 0);
        Quaternion down;
        down.SetEuler(-0.7f, -0.35f, 0.0f);
        mLightAgent->GetNode()->SetLocalRotation(down);
        mLightAgent->GetNode()->AddObjData(new LightInstance(mLightAgent), String());

        mHero = Agent::Create("Hero", &mScene);
        mHero->mhProps = Handle<PropertySet>(String("agent_hero.prop"));
        AttachAgentComponents(mHero);
    }

    void TearDown() override {
        if (mHero) {
            if (Node *node = mHero->GetNode())
                node->DeleteAllObjData();
            Agent::Destroy(mHero);
        }
        if (mLightAgent) {
            mLightAgent->GetNode()->DeleteAllObjData();
            Agent::Destroy(mLightAgent);
        }
        if (mCameraAgent) {
            mScene.PopCamera(&mCamera);
            Agent::Destroy(mCameraAgent);
        }
        PlaybackController::KillAll();
        RenderObject_Mesh::Shutdown();
        AnimationSubsystem::Shutdown();
        if (mDevice) {
            RenderDevice::ReleaseResources();
            RenderDevice::Shutdown();
        }
        if (mWindow) {
            mWindow->close();
            mWindow->release();
        }
        std::filesystem::current_path(mStartFolder);
    }

    // One frame of the scene, read back from the back buffer before it is presented.
    ReferenceImage Draw() {
        RenderDevice::mClearColor = Color(0.1f, 0.1f, 0.1f, 1.0f);
        RenderDevice::BeginScene();
        RenderDevice::Clear();
        mScene.Render();
        RenderDevice::EndScene();
        EnsureGLContextCurrent(mDevice->Context());
        std::vector<unsigned char> rows(static_cast<size_t>(kWidth) * kHeight * 3);
        const GLint x = static_cast<GLint>(mDevice->TargetWidth() / 2) - kWidth / 2;
        const GLint y = static_cast<GLint>(mDevice->TargetHeight() / 2) - kHeight / 2;
        gGL.ReadPixels(x, y, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
        RenderDevice::Present();
        // Loads may have moved the working directory into the data; a failed comparison writes its
        // pictures where the test started.
        std::filesystem::current_path(mStartFolder);
        return ReferenceImage::FromBottomUpRows(kWidth, kHeight, rows);
    }

    const std::filesystem::path mStartFolder = std::filesystem::current_path();
    NamesOn mNames;
    TestConsole mConsole;
    ObjCacheMgr mManager;
    ResourceCaches mCaches;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mSample;
    BasicHWNDImpOBJC *mWindow = nullptr;
    Tovik::IDirect3DDeviceImp *mDevice = nullptr;
    Scene mScene;
    Camera mCamera;
    Ptr<Agent> mCameraAgent;
    Ptr<Agent> mHero;
    PropertySet mLightProps;
    Ptr<Agent> mLightAgent;
};

TEST_F(SampleHeroDrawing, RestPoseAndOneSecondOfWalkingMatchTheirReferences) {
    Node *node = mHero->GetNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetObjData<SkeletonInstance>(String(), false), nullptr) << "the skeleton module set up";
    RenderObject_Mesh *mesh = node->GetObjData<RenderObject_Mesh>(String(), false);
    ASSERT_NE(mesh, nullptr) << "the renderable module set up";
    ASSERT_NE(mesh->mhD3DMesh.GetObject(), nullptr);
    EXPECT_TRUE(mesh->mbZTest) << "the prototype's depth test";

    const ReferenceImage rest = Draw();

    EXPECT_TRUE(MatchesReferenceImage(rest, TEST_SOURCE_FOLDER, "hero_rest"));

    Handle<Animation> walk(String("hero_walk.anm"));
    ASSERT_NE(walk.GetObject(), nullptr);
    auto *manager = node->GetObjData<AnimationManager>(String(), true);
    manager->mpAgent = mHero;
    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(walk.GetObject()->mLength);
    controller->Play();
    manager->ApplyAnimation(controller, Ptr<Animation>(walk.GetObject()), AnimationManager::kAllTargets);
    controller->Update(1.0f);
    EXPECT_FLOAT_EQ(controller->GetTime(), 1.0f);
    manager->Update(AnimationManager::kAllTargets);

    const ReferenceImage walking = Draw();
    EXPECT_TRUE(MatchesReferenceImage(walking, TEST_SOURCE_FOLDER, "hero_walk_1s"));
    int32_t changed = 0;
    for (size_t i = 0; i < rest.rgb.size(); ++i)
        changed += rest.rgb[i] != walking.rgb[i];
    EXPECT_GT(changed, 300) << "the walk moves the hero";
    controller->Kill();
    controller = nullptr;
}

} // namespace
