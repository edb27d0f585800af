/*
 * Runs the mesh render object against a device that logs draw calls and shader constants, so that
 * tests can compare exact arguments rather than pixels. The fixture builds a scene with a view
 * camera and an agent holding a property set. A drawing test adds triangle sets to the mesh and
 * then attaches it, which builds the vertex and index buffers and the texture list before a new
 * render object gets the mesh. Rendering pass 0 or 1 then fills the logs. Other tests drive the
 * object through property keys or animation curves, and one reads back the prototype file it
 * writes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "animation/MeshAnimationHooks.h"
#include "render/D3DShader.h"
#include "render/RenderObject_Mesh.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tests/render/MeshTestSupport.h"

namespace {

// A vertex shader that fills nothing, found by its name like the real ones.
class QuietShader : public D3DShader {
public:
    // A handle of a flexible vertex format stands for a compiled program.
    QuietShader() {
        mName = "Quiet";
        mHandle = 0x112;
    }
    bool Create() override { return true; }
    // Writes no constants, so those in the device's log do not come from this shader.
    void Apply(Ptr<Agent> &, const ShaderParams &, bool) override {}
};

class RenderObjectMeshTest : public MeshFixture {
protected:
    // The camera gets its agent before it is pushed. The closing assertion matters because the
    // object draws nothing without a view camera, which would make the draw expectations fail for
    // the wrong reason.
    void SetUp() override {
        MeshFixture::SetUp();
        mScene.AddCameraLayer("room");
        mCameraAgent = Agent::Create("camera", &mScene);
        mCamera.mpAgent = mCameraAgent;
        mScene.PushCamera(&mCamera);
        mAgent = Agent::Create("hero", &mScene);
        mAgent->mhProps = Handle<PropertySet>(&mProps, "hero.prop", 0);
        ASSERT_EQ(mAgent->GetViewCamera(), &mCamera);
    }
    // The object goes first, while the scene, the agent and the property set still exist, because
    // its destructor takes its callbacks out of that set. A test that gives the object away or
    // deletes it must null mObject; deleting null does nothing.
    void TearDown() override {
        delete mObject;
        mScene.PopCamera(&mCamera);
        Agent::Destroy(mAgent);
        Agent::Destroy(mCameraAgent);
        MeshFixture::TearDown();
    }

    // A set over vertices 0..3 with its list and strips.
    D3DMesh::TriangleSet &AddSet(int32_t alphaMode, int32_t palette = -1) {
        D3DMesh::TriangleSet &set = mMesh.mTriangleSets.Push_Back();
        set.mAlphaMode = alphaMode;
        set.mBonePaletteIndex = palette;
        // With the least index left at 0 this gives 4 vertices, as the range counts both ends.
        set.mMaxVertIndex = 3;
        set.mpVertexShader = &mShader;
        return set;
    }
    // Call this after the sets are complete, since the texture list is built from them here. The
    // 15 indices are a list of two triangles (0 to 5), a strip of four indices (6 to 9) and a
    // strip of five (10 to 14).
    void Attach() {
        Positions(mMesh, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)});
        mMesh.SetIndexBuffer(Indices({0, 1, 2, 2, 1, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0}));
        mMesh.BuildTextureList();
        mObject = new RenderObject_Mesh(Ptr<Scene>(&mScene));
        mObject->Init(mAgent);
        Handle<D3DMesh> handle(&mMesh, "mesh.d3dmesh", 0);
        mObject->SetD3DMesh(handle);
    }
    // Counts entries in the write log, because the constants themselves show a register's value
    // but not how often it was uploaded.
    int32_t WritesTo(Windows::DWORD reg) const {
        int32_t count = 0;
        for (Windows::DWORD written : mDevice->constantWrites)
            count += written == reg;
        return count;
    }

    Scene mScene;
    Camera mCamera;
    Ptr<Agent> mCameraAgent;
    Ptr<Agent> mAgent;
    PropertySet mProps;
    QuietShader mShader;
    D3DMesh mMesh;
    RenderObject_Mesh *mObject = nullptr;
};

using Draw = MeshRecordingDevice::Draw;

// A draw holds the primitive type, least vertex index, vertex count, start index and primitive
// count, in the order of the device call.
TEST_F(RenderObjectMeshTest, ListThenOneStripPerGapAndAlphaBlendedSetsInPassOne) {
    D3DMesh::TriangleSet &set = AddSet(3);
    set.mNumPrimitives = 2;
    // The entries are boundaries in the index buffer, so three of them make two strips. A strip of
    // n indices has n - 2 triangles: 6 to 10 gives 2, and 10 to 15 gives 3.
    set.mTriStrips.Push_Back(6);
    set.mTriStrips.Push_Back(10);
    set.mTriStrips.Push_Back(15);
    D3DMesh::TriangleSet &blended = AddSet(1);
    blended.mNumPrimitives = 1;
    blended.mStartIndex = 3;
    // Vertices 1 to 3 make a count of 3 in the expected draw, and the start index 3 picks the
    // second triangle of the list.
    blended.mMinVertIndex = 1;
    Attach();

    mObject->Render(0);
    const std::vector<Draw> pass0 = {{D3DPT_TRIANGLELIST, 0, 4, 0, 2},
                                     {D3DPT_TRIANGLESTRIP, 0, 4, 6, 2},
                                     {D3DPT_TRIANGLESTRIP, 0, 4, 10, 3}};
    EXPECT_EQ(mDevice->draws, pass0);
    mDevice->draws.clear();
    mObject->Render(1);
    EXPECT_EQ(mDevice->draws, std::vector<Draw>({{D3DPT_TRIANGLELIST, 1, 3, 3, 1}}));

    // Neither set names a diffuse map, so they share this one texture instance, and hiding it
    // silences both passes.
    mObject->mTextureInstances.mpStorage[0].mbHidden = d_bool(true);
    mDevice->draws.clear();
    mObject->Render(0);
    mObject->Render(1);
    EXPECT_TRUE(mDevice->draws.empty()) << "both sets show the same (empty) texture";
}

// Four sets use the palettes 0, 0, 1 and -1 in turn. The second set finds its palette already in
// place, and -1 asks for none, so four draws need two uploads. The agent has no skeleton, so the
// bones named here have no pose to take.
TEST_F(RenderObjectMeshTest, PalettesUploadOnceAndIdentitiesWithoutASkeleton) {
    mMesh.mbDeformable = d_bool(true);
    mMesh.mBonePalettes.Push_Back().Push_Back().mBoneName = "hips";
    mMesh.mBonePalettes.Push_Back().Push_Back().mBoneName = "head";
    for (int32_t palette : {0, 0, 1, -1})
        AddSet(3, palette).mNumPrimitives = 1;
    Attach();
    mObject->Render(0);
    EXPECT_EQ(mDevice->draws.size(), 4u);
    EXPECT_EQ(WritesTo(24), 2) << "palette 0 once, palette 1 once, none for -1";
    // Registers 24 to 95 are 72 rows, or 18 matrices of four rows, although each palette names a
    // single bone. Register 29, for example, has k = (29 - 24) % 4 = 1 and must hold 0, 1, 0, 0.
    for (Windows::DWORD reg = 24; reg < 96; ++reg) {
        const std::vector<float> &row = mDevice->constants[reg];
        const int32_t k = static_cast<int32_t>(reg - 24) % 4;
        ASSERT_EQ(row.size(), 4u) << reg;
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(row[static_cast<size_t>(c)], c == k ? 1.0f : 0.0f) << reg;
    }
    // Asks with count so that the lookup itself cannot create the entry; the upload must stop
    // before this register.
    EXPECT_EQ(mDevice->constants.count(96), 0u);
}

// The two conditions are tried one at a time: first drawing is off with a camera present, then it
// is on with the camera gone. The empty constant log shows that Render returns before it uploads
// anything, not just before it draws.
TEST_F(RenderObjectMeshTest, NothingIsDoneWithoutCameraOrMesh) {
    AddSet(3).mNumPrimitives = 1;
    Attach();
    mObject->mbDraw = d_bool(false);
    mObject->Render(0);
    mObject->mbDraw = d_bool(true);
    mScene.PopCamera(&mCamera);
    mObject->Render(0);
    EXPECT_TRUE(mDevice->draws.empty());
    EXPECT_TRUE(mDevice->constantWrites.empty());
}

// The keys are set before Init, so Init itself has to apply their values. A lighting group is
// stored on a texture instance, and these exist once the mesh is set; applied the other way round,
// "faces" would have no instance to go to.
TEST_F(RenderObjectMeshTest, InitRegistersTheTwelveKeysAndAppliesThemMeshFirst) {
    AddSet(3).mhDiffuseMap = String("skin.d3dtx");
    // Attach is not used here, so the texture list has to be built by hand before the object takes
    // the mesh.
    mMesh.BuildTextureList();
    Map<String, String> groups;
    groups["skin.d3dtx"] = "faces";
    mProps.SetKeyValue("D3D Mesh", Handle<D3DMesh>(&mMesh, "mesh.d3dmesh", 0));
    mProps.SetKeyValue("Render Lighting Groups", groups);
    mProps.SetKeyValue("Render Layer", 3);
    mProps.SetKeyValue("Render Depth Test", d_bool(true));
    mProps.SetKeyValue("Render Global Scale", 2.0f);
    mObject = new RenderObject_Mesh(Ptr<Scene>(&mScene));
    mObject->Init(mAgent);

    // Collects a name for each callback that belongs to this object, so a key registered twice
    // would show up twice and fail the comparison. The expected names stand in alphabetical order,
    // the order in which the callback map is walked.
    std::vector<std::string> keys;
    for (const auto &[name, callbacks] : mProps.mKeyCallbacks)
        for (FunctionBase *callback = callbacks.mpHead; callback; callback = callback->mpNext)
            if (callback->GetObject() == mObject)
                keys.push_back(name.c_str());
    const std::vector<std::string> expected = {
        "Camera Facing",          "D3D Mesh",         "Render Axis Scale",        "Render Depth Test",
        "Render Global Scale",    "Render Layer",     "Render Lighting Groups",   "Render Pixel Shader",
        "Render Texture Overrides", "Render Vertex Shader", "Show Normals",       "Show Tangent Normals"};
    EXPECT_EQ(keys, expected);
    ASSERT_EQ(mObject->mTextureInstances.mSize, 1) << "the mesh came before its lighting groups";
    EXPECT_EQ(mObject->mTextureInstances.mpStorage[0].mLightingGroup, "faces");
    EXPECT_EQ(mObject->mRenderLayer, 3);
    EXPECT_TRUE(mObject->mbZTest);
    EXPECT_EQ(mObject->mObjectScale, 2.0f);

    delete mObject;
    // Keeps TearDown from deleting the object again.
    mObject = nullptr;
    for (const auto &[name, callbacks] : mProps.mKeyCallbacks)
        EXPECT_EQ(callbacks.mCount, 0) << name << ": the destructor removes what Init added";
}

// Twelve names in total, together with a check that each expected name is there, rules out extra
// keys as well as absent ones.
TEST_F(RenderObjectMeshTest, PrototypeHoldsExactlyTheTwelveKeys) {
    {
        // The file system and its home directory live in this block alone, so they are gone before
        // the written file is looked up and read.
        FileSysBase fileSys;
        DirectoryWin32 home(fsfix::EnginePath(folder.Path(), true), true);
        fileSys.AddDirectory(&home);
        fileSys.SetHomeDirectory(&home);
        RenderObject_Mesh::CreateModuleProperties();
    }
    // Wherever the home directory's module folder resolves to.
    std::filesystem::path file;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.path().filename() == "module_renderable.prop")
            file = entry.path();
    ASSERT_FALSE(file.empty());
    PropertySet read;
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String(file.string().c_str()), MetaStream::eMode_Read));
    PerformMetaOperation(&read, Describe<PropertySet>(), nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                         &stream);
    Set<String> names;
    read.GetKeys(names, false);
    EXPECT_EQ(names.size(), 12u);
    for (const char *key : {"D3D Mesh", "Camera Facing", "Render Global Scale", "Render Axis Scale", "Render Layer",
                            "Render Depth Test", "Render Vertex Shader", "Render Pixel Shader",
                            "Render Texture Overrides", "Render Lighting Groups", "Show Normals",
                            "Show Tangent Normals"})
        EXPECT_EQ(names.count(String(key)), 1u) << key;
    d_bool depth;
    EXPECT_TRUE(read.GetKeyValue("Render Depth Test", depth, false));
    EXPECT_TRUE(depth);

    // The sample game's prototype, written by its scene tool, holds the same keys and values.
    auto body = [](const String &path) {
        MetaStream body;
        EXPECT_TRUE(body.Open(path, MetaStream::eMode_Read)) << path;
        // Takes what is left after Open, so the comparison covers the stream's body. It is byte
        // for byte, which makes the order of the keys count as well as their values.
        Bytes bytes(static_cast<size_t>(body.GetBytesLeft()));
        body.serialize_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    };
    EXPECT_EQ(body(String(SAMPLE_FOLDER "/module_renderable.prop")), body(String(file.string().c_str())));
}

// Easing starts from the present value, so repeated calls at weight 0.5 move on each time: 0 to
// 45, then 45 + (90 - 45) / 2 = 67.5.
TEST_F(RenderObjectMeshTest, PartialWeightsEaseTextureParametersAndARotationTurnsTheTextureMatrix) {
    mManager.AddCachedObject("skin.d3dtx", new D3DTexture(), Describe<D3DTexture>()); // the cache owns it
    AddSet(3).mhDiffuseMap = String("skin.d3dtx");
    Attach();
    ASSERT_EQ(mObject->mTextureInstances.mSize, 1);
    RenderObject_Mesh::TextureInstance &skin = mObject->mTextureInstances.mpStorage[0];
    KeyframedValue<float> rotate;
    // The texture's name stands before the colon and the parameter after it.
    rotate.mName = "skin.d3dtx:Rotate";
    rotate.mFlags = AnimationValueInterfaceBase::kMeshValue;
    rotate.SetValue(0.0f, 90.0f, d_bool(true));
    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(1.0f);
    controller->mContribution = 0.5f;
    controller->Play();
    mObject->AddTextureAnimationValue(controller, &rotate);
    ASSERT_EQ(mObject->mTextureAnimations.mCount, 1);

    // At half weight each application goes half the way from the present value.
    mObject->ApplyTextureAnimationValues();
    EXPECT_FLOAT_EQ(skin.mRotate, 45.0f);
    mObject->ApplyTextureAnimationValues();
    EXPECT_FLOAT_EQ(skin.mRotate, 67.5f);
    controller->mContribution = 1.0f;
    mObject->ApplyTextureAnimationValues();
    EXPECT_EQ(skin.mRotate, 90.0f) << "full weight takes the value as it is";
    controller->mContribution = 0.0f;
    skin.mRotate = 90.0f;
    mObject->ApplyTextureAnimationValues();
    EXPECT_EQ(skin.mRotate, 90.0f) << "no weight leaves it";

    // A quarter turn with a move along u: the texture matrix (transposed) turns u into -v.
    skin.mXlateU = 0.25f;
    mObject->Render(0);
    // Makes sure the rows read next come from an upload.
    ASSERT_GE(WritesTo(4), 1);
    const std::vector<float> &u = mDevice->constants[4], &v = mDevice->constants[5];
    ASSERT_EQ(u.size(), 4u);
    ASSERT_EQ(v.size(), 4u);
    // The fourth component carries the move. The point u = 1, v = 0 goes to u = 0.25 and v = 1.
    const float expectedU[] = {0.0f, -1.0f, 0.0f, 0.25f}, expectedV[] = {1.0f, 0.0f, 0.0f, 0.0f};
    // Compared with a tolerance because the cosine of a quarter turn is not exactly zero in
    // floats.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(u[i], expectedU[i], 1e-6f) << i;
        EXPECT_NEAR(v[i], expectedV[i], 1e-6f) << i;
    }
    mObject->RemoveTextureAnimationValues(controller);
    EXPECT_EQ(mObject->mTextureAnimations.mCount, 0);
    controller->Kill();
}

// Initialize must come before the animation is applied, since it installs the hook that finds a
// node's mesh object, and Shutdown clears that hook again.
TEST_F(RenderObjectMeshTest, AnimationManagerDrivesTextureParametersThroughTheSeam) {
    AddSet(3);
    Attach();
    Node *node = mAgent->GetNode();
    node->AddObjData(mObject, String());
    RenderObject_Mesh *object = mObject;
    mObject = nullptr; // the node owns it now
    RenderObject_Mesh::Initialize();
    EXPECT_EQ(MeshAnimationHooks::Get().findMesh(node), object);

    Animation animation;
    // The empty name before the colon in ":Move U" matches the set without a diffuse map. ":Spin"
    // names no texture parameter and "Glow" has no colon, so neither makes an entry.
    for (const char *name : {":Move U", ":Spin", "Glow"}) {
        auto *curve = new KeyframedValue<float>();
        curve->mName = name;
        curve->mFlags = AnimationValueInterfaceBase::kMeshValue;
        curve->SetValue(0.0f, 0.5f, d_bool(true));
        animation.AddValue(curve);
    }
    auto *manager = node->GetObjData<AnimationManager>(String(), true);
    manager->mpAgent = mAgent;
    Ptr<PlaybackController> controller = new PlaybackController;
    controller->SetLength(1.0f);
    controller->Play();
    manager->ApplyAnimation(controller, &animation, AnimationManager::kMesh);
    EXPECT_EQ(object->mTextureAnimations.mCount, 1) << "only the texture's \"Move U\" applies";
    manager->Update(AnimationManager::kMesh);
    EXPECT_EQ(object->mTextureInstances.mpStorage[0].mXlateU, 0.5f);

    // Another mesh: the entries go with the instances they named.
    D3DMesh other;
    // The new mesh has no sets and so no texture instances. The Update that follows must cope with
    // a playback whose entries on the object are gone.
    Handle<D3DMesh> handle(&other, "other.d3dmesh", 0);
    object->SetD3DMesh(handle);
    EXPECT_EQ(object->mTextureAnimations.mCount, 0);
    manager->Update(AnimationManager::kMesh);
    // Ends the playback while the animation and its curves, which are locals of this test, still
    // exist.
    PlaybackController::KillAll();
    RenderObject_Mesh::Shutdown();
    EXPECT_EQ(MeshAnimationHooks::Get().findMesh, nullptr);
}

} // namespace
