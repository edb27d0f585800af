// Lights, the material and the material sources as GL calls.
#include "tests/Shared/DirectXCompat/dx8/DeviceFixture.h"

#include <cstring>

using LightingTest = DeviceFixture;

namespace {

// Type and a white diffuse colour are set here; the braces zero everything else, so a test sets
// just the fields it looks at.
D3DLIGHT8 Light(D3DLIGHTTYPE type) {
    D3DLIGHT8 light{};
    light.Type = type;
    light.Diffuse = {1, 1, 1, 1};
    return light;
}

} // namespace

TEST_F(LightingTest, ADirectionalLightShinesFromTheOppositeDirection) {
    D3DLIGHT8 light = Light(D3DLIGHT_DIRECTIONAL);
    // Direct3D gives the way the light travels, GL the way towards it, so (0,-1,0) becomes
    // (0,1,0). The fourth component 0 tells GL that the light is directional.
    light.Direction = {0, -1, 0};
    EXPECT_EQ(device->SetLight(0, &light), 0);
    EXPECT_TRUE(trace.Has("glLightfv(0x4000,0x1203,[0,1,0,0])")) << trace.Joined();
    EXPECT_EQ(trace.Count("glLightf(0x4000,0x1206"), 0u) << "no spot cut-off for a directional light";
}

TEST_F(LightingTest, SpotAndPointCutOffs) {
    D3DLIGHT8 spot = Light(D3DLIGHT_SPOT);
    spot.Theta = 0.5f;
    spot.Phi = 1.0f;
    spot.Attenuation1 = std::numeric_limits<float>::quiet_NaN();
    device->SetLight(3, &spot);
    // 50.1338 degrees is 0.875 radians, which lies between Theta at 0.5 and Phi at 1.0.
    EXPECT_TRUE(trace.Has("glLightf(0x4003,0x1206,50.1338)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glLightf(0x4003,0x1208,0)")) << "a NaN attenuation becomes 0";
    trace.Clear();
    D3DLIGHT8 point = Light(D3DLIGHT_POINT);
    point.Position = {1, 2, 3};
    device->SetLight(7, &point);
    EXPECT_TRUE(trace.Has("glLightf(0x4007,0x1206,180)"));
    EXPECT_TRUE(trace.Has("glLightfv(0x4007,0x1203,[1,2,3,1])"));
    // Lights 0 to 7 are accepted, so 8 is the first index that SetLight and LightEnable refuse.
    EXPECT_EQ(device->SetLight(8, &point), Windows::kGenericFailure);
    EXPECT_EQ(device->LightEnable(8, 1), Windows::kGenericFailure);
    EXPECT_EQ(device->LightEnable(7, 1), 0);
    EXPECT_TRUE(trace.Has("glEnable(0x4007)"));
}

TEST_F(LightingTest, ShininessStopsAt128AndIsSentOnlyWhenItChanges) {
    D3DMATERIAL8 material{};
    material.Power = 200.0f;
    device->SetMaterial(&material);
    EXPECT_TRUE(trace.Has("glMaterialf(0x408,0x1601,128)"));
    trace.Clear();
    // 150 is also cut to 128, the value already sent, so no glMaterialf follows. The four
    // glMaterialfv calls go out again regardless.
    material.Power = 150.0f;
    device->SetMaterial(&material);
    EXPECT_EQ(trace.Count("glMaterialf("), 0u);
    EXPECT_EQ(trace.Count("glMaterialfv("), 4u);
}

TEST_F(LightingTest, MaterialSources) {
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, 1);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, 1);
    trace.Clear();
    device->SyncGLState(false, true);
    EXPECT_TRUE(trace.Has("glColorMaterial(0x408,0x1602)")) << trace.Joined();
    EXPECT_TRUE(trace.Has("glEnable(0xB57)"));

    D3DMATERIAL8 material{};
    material.Emissive = {0.5f, 0.5f, 0.5f, 1};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, 1);
    // Choosing an emissive source must leave the stored material as the caller gave it, byte for
    // byte.
    EXPECT_EQ(std::memcmp(&device->Lighting().Material(), &material, sizeof(material)), 0);
    Windows::DWORD value = 0;
    device->GetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, &value);
    EXPECT_EQ(value, 1u);
}

TEST_F(LightingTest, TheDefaultSourcesTrackTheDiffuseColour) {
    device->Lighting().UpdateMaterialSource();
    // The whole list is compared, so the order counts: enabling first would let GL's default mode
    // overwrite the ambient colour as well.
    EXPECT_EQ(trace.Calls(), (std::vector<std::string>{"glColorMaterial(0x408,0x1201)", "glEnable(0xB57)"}));
    EXPECT_TRUE(Logged("DEBUG [dxLighting] Specular source of Color2 unsupported"));
    EXPECT_TRUE(Logged("DEBUG [dxLighting] Ambient source of Color2 unsupported"));
}
