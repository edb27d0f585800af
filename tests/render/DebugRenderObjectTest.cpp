// The selection-volume and light-marker render objects: what a selectable agent carries, and what
// they draw (nothing while their switches are off) on a recording device.
#include <cstring>

#include "render/D3DMesh.h"
#include "render/RenderDevice.h"
#include "render/RenderObject_Light.h"
#include "render/RenderObject_Selectable.h"
#include "scene/GameWindowHooks.h"
#include "scene/LightInstance.h"
#include "scene/Selectable.h"
#include "script/FrameTime.h"
#include "tests/render/RecordingDevice.h"
#include "tests/scene/ComponentTestSupport.h"

using Calls = std::vector<std::string>;

namespace {

class DebugRenderObjectTest : public ComponentTest {
protected:
    DebugRenderObjectTest() {
        mScene.mName = "debug.scene";
        AddAgents(mScene, {{"Cam", {"module_camera.prop"}, Vector3()},
                           {"Box", {"module_selectable.prop"}, Vector3(0, 0, 5)},
                           {"Lamp", {"module_light.prop"}, Vector3(0, 2, 5)}});
        SetStartKey(mScene, "Cam", "Camera Push", d_bool(true));
        mScene.Initialize();
        GameWindowHooks::Get().clientSize = &ClientSize;
        RenderDevice::mRenderStates.clear();
        RenderDevice::mpDevice = &device;
        mVolume = Component<RenderObject_Selectable>("Box");
        mSelectable = Component<Selectable>("Box");
    }
    ~DebugRenderObjectTest() override {
        RenderObject_Selectable::mbShowSelectionVolumes = false;
        RenderObject_Light::mbShowLightMarkers = false;
        RenderDevice::mpDevice = nullptr;
        RenderDevice::mRenderStates.clear();
        for (D3DTexture *&texture : RenderDevice::mTextures)
            texture = nullptr;
        GameWindowHooks::Get() = GameWindowHooks();
        gTotalTime = 0.0f;
        mScene.Shutdown();
        // The markers' wire spheres wait for a DrawLines that no test of this fixture makes.
        while (RenderDevice::mLines.mSize > 0)
            RenderDevice::mLines.RemoveElement(RenderDevice::mLines.mSize - 1);
    }
    // The colour of the first vertex of a DrawPrimitiveUP call of the last draws.
    D3DCOLOR FirstColor(size_t call) const {
        RenderDevice::DebugVertex vertex{};
        if (call < device.userVertices.size() && device.userVertices[call].size() >= sizeof(vertex))
            std::memcpy(&vertex, device.userVertices[call].data(), sizeof(vertex));
        return vertex.color;
    }
    void Draw() {
        device.Forget();
        device.userVertices.clear();
        mVolume->Render(0);
    }

    Scene mScene;
    RenderTest::RecordingDevice device;
    RenderObject_Selectable *mVolume = nullptr;
    Selectable *mSelectable = nullptr;
};

TEST_F(DebugRenderObjectTest, ASelectableAgentCarriesItsVolumeAfterItsSelectable) {
    ASSERT_NE(mVolume, nullptr);
    EXPECT_EQ(mVolume->mpSelectable, mSelectable);
    EXPECT_TRUE(mVolume->mbRender);
    EXPECT_EQ(mVolume->mRenderLayer, 1000);
    EXPECT_EQ(mVolume->mpAgent.get(), Agent::FindAgent("Box"));
    EXPECT_EQ(Component<RenderObject_Selectable>("Cam"), nullptr);
}

TEST_F(DebugRenderObjectTest, AVolumeDrawsOnlyWithItsSwitchesAndPulsesWhileSelected) {
    // Off by default, whatever the selectable holds.
    mSelectable->mbSelected = true;
    mSelectable->mbHighlighted = true;
    device.Forget();
    mVolume->Render(0);
    EXPECT_TRUE(device.calls.empty());

    RenderObject_Selectable::mbShowSelectionVolumes = true;
    mVolume->mbRender = false;
    mVolume->Render(1);
    EXPECT_TRUE(device.calls.empty());
    mVolume->mbRender = true;

    // Selected and highlighted at t = 0.5: the fill alpha is at its top, 0.4; the highlight is off
    // (sin 240 degrees is below 0): a solid box, then a white wire box.
    mSelectable->mSelectionColor = Color(1, 0, 0, 1);
    gTotalTime = 0.5f;
    Draw();
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"),
              (Calls{"DrawPrimitiveUP 4 12 16", "DrawPrimitiveUP 3 3 16", "DrawPrimitiveUP 3 3 16",
                     "DrawPrimitiveUP 3 3 16", "DrawPrimitiveUP 3 3 16"}));
    EXPECT_EQ(device.Matching("SetVertexShader"), Calls{"SetVertexShader 0x00000042"});
    EXPECT_EQ(FirstColor(0), 0x66FF0000u);
    EXPECT_EQ(FirstColor(1), 0xFFFFFFFFu);
    // Not selected: exactly 0.25.
    mSelectable->mbSelected = false;
    Draw();
    EXPECT_EQ(FirstColor(0), 0x3FFF0000u);

    // Highlighted at t = 0.1 (sin 48 degrees above 0): a grey outline and a disc at each corner.
    mSelectable->mbHighlighted = true;
    gTotalTime = 0.1f;
    Draw();
    EXPECT_EQ(device.Matching("DrawPrimitiveUP 6 32 16").size(), 8u);
    EXPECT_EQ(FirstColor(5), 0xCCCCCCCCu);

    // Not game-selectable: only a wire box in the selection colour.
    mSelectable->mbGameSelectable = false;
    mSelectable->mbHighlighted = false;
    Draw();
    EXPECT_EQ(device.Matching("DrawPrimitiveUP"), Calls(4, "DrawPrimitiveUP 3 3 16"));
    EXPECT_EQ(FirstColor(0), 0xFFFF0000u);

    // Without a window nothing is drawn.
    GameWindowHooks::Get().clientSize = nullptr;
    device.Forget();
    mVolume->Render(0);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(DebugRenderObjectTest, AnAgentKeptOutOfPickingShowsNoVolume) {
    RenderObject_Selectable::mbShowSelectionVolumes = true;
    Agent *box = mSelectable->mpAgent;
    ASSERT_NE(box, nullptr);
    box->mbPickExcluded = true;
    Draw();
    EXPECT_TRUE(device.calls.empty());
    box->mbPickExcluded = false;
    Draw();
    EXPECT_FALSE(device.Matching("DrawPrimitiveUP").empty());
}

TEST_F(DebugRenderObjectTest, ALightMarkerNeedsItsSwitchAPendingDrawAndAKnownKind) {
    LightInstance *light = Component<LightInstance>("Lamp");
    ASSERT_NE(light, nullptr);
    RenderObject_Light marker(&mScene);
    marker.Init(Agent::FindAgent("Lamp"));
    marker.SetLight(light);
    EXPECT_EQ(marker.mRenderLayer, 0);
    marker.mbDrawPending = true;
    device.Forget();
    marker.Render(0);
    EXPECT_TRUE(device.calls.empty());

    RenderObject_Light::mbShowLightMarkers = true;
    light->mLightType = LightType(2);
    marker.Render(0);
    // Without its marker mesh nothing is drawn and the draw stays pending.
    light->mLightType = LightType(LightType::ePoint);
    marker.Render(0);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_TRUE(marker.mbDrawPending);
}

TEST_F(DebugRenderObjectTest, ALightMarkerDrawsWithItsMeshNormalsOnTheNormalStream) {
    LightInstance *light = Component<LightInstance>("Lamp");
    ASSERT_NE(light, nullptr);
    light->mLightType = LightType(LightType::ePoint);
    // Normals and blend weights are told apart by their vertex sizes.
    auto *mesh = new D3DMesh;
    const int32_t sizes[] = {12, 24, 36};
    for (int32_t slot : {D3DMesh::eSlot_Position, D3DMesh::eSlot_Normal, D3DMesh::eSlot_BlendWeight}) {
        auto *buffer = new D3DVertexBuffer;
        buffer->mVertSize = sizes[slot];
        mesh->SetVertexBuffer(slot, buffer);
    }
    mManager.AddCachedObject("light_point.d3dmesh", mesh, MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription());
    RenderObject_Light marker(&mScene);
    marker.Init(Agent::FindAgent("Lamp"));
    marker.SetLight(light);
    RenderObject_Light::mbShowLightMarkers = true;
    marker.mbDrawPending = true;
    device.Forget();
    marker.Render(0);
    EXPECT_FALSE(marker.mbDrawPending);
    EXPECT_EQ(device.Matching("SetStreamSource 2 "), (Calls{"SetStreamSource 2 null 24", "SetStreamSource 2 null 0"}));
    mManager.RemoveCachedObject("light_point.d3dmesh");
}

} // namespace
