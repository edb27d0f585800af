// The shader and light-group functions on a statue that draws a mesh and on a light.
#include <string>
#include <vector>

#include "core/Map.h"
#include "core/Quaternion.h"
#include "scene/LightInstance.h"
#include "tests/scriptapi/RenderFunctionTestSupport.h"

namespace {

using LuaShaderTest = RenderFunctionTest;
using Results = std::vector<std::string>;

// Amounts are scaled by nearness to the given point, reaching the full amount at the point and
// nothing from the radius on. The statue has four vertices, and those out of reach keep the alpha
// they had.
TEST_F(LuaShaderTest, AlphaFallsOffWithTheSquareOfTheDistanceAroundAPointOfTheAgent) {
    // The agent moved and turned: the point is taken relative to it.
    Place("Statue", Vector3(10, 0, 0));
    Quaternion turn;
    // 1.5707964 is half of pi, a quarter turn in radians, so a point used without undoing the
    // agent's rotation would lie in the wrong direction.
    turn.SetEuler(0.0f, 1.5707964f, 0.0f);
    Agent::FindAgent("Statue")->GetNode()->SetLocalRotation(turn);
    // The world position of the agent's own origin. Passing it to the function puts the centre of
    // the change at the local origin of the mesh, wherever the agent stands.
    const Vector3 origin = Agent::FindAgent("Statue")->GetNode()->GetWorldTransform().Apply(Vector3(0, 0, 0));
    // No alpha buffer exists yet. The first adjustment creates it, and vertices it does not reach
    // come out as 1.
    EXPECT_TRUE(Alphas().empty());
    Run(("ShaderAdjustAlphaBuffer('Statue', {x=" + std::to_string(origin.x) + ",y=0,z=" +
         std::to_string(origin.z) + "}, 2, -1)")
            .c_str());
    const std::vector<float> alphas = Alphas();
    ASSERT_EQ(alphas.size(), 4u);
    // Starting from 1 with an amount of -1, the first vertex takes the full change and ends at 1 -
    // 1 = 0. The second takes a quarter of it, 1 - 0.25 = 0.75, and the last two take none.
    EXPECT_FLOAT_EQ(alphas[0], 0.0f);
    EXPECT_NEAR(alphas[1], 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(alphas[2], 1.0f);
    EXPECT_FLOAT_EQ(alphas[3], 1.0f);

    // Raising clamps at 1; a radius of 0 changes nothing.
    Run(("ShaderAdjustAlphaBuffer('Statue', {x=" + std::to_string(origin.x) + ",y=0,z=" +
         std::to_string(origin.z) + "}, 2, 5)")
            .c_str());
    Run("ShaderAdjustAlphaBuffer('Statue', {x=0,y=0,z=0}, 0, -1)");
    // With the amount 5 the first vertex would reach 0 + 5 = 5 and the second 0.75 + 0.25 * 5 = 2,
    // but both stop at 1. The call with radius 0 and amount -1 would have lowered something if it
    // had any effect.
    for (float alpha : Alphas())
        EXPECT_FLOAT_EQ(alpha, 1.0f);
}

TEST_F(LuaShaderTest, AverageAndSetAlpha) {
    // Nothing has set an alpha in this test yet, and a mesh in that state counts as fully opaque.
    EXPECT_EQ(Run("return ShaderGetAverageAlphaBuffer('Statue')"), Results{"1"});
    // Without an agent or a mesh object the answer is 0.9, not the 1 of an untouched mesh. The
    // long number is 0.9 held as a float and printed by Lua with 14 digits.
    EXPECT_EQ(Run("return ShaderGetAverageAlphaBuffer('Nobody'), ShaderGetAverageAlphaBuffer('Plain')"),
              (Results{"0.89999997615814", "0.89999997615814"}));
    // Setting stores the value as given: 2 stays 2, while the adjusting function clamps at 1.
    Run("ShaderSetAlphaBuffer('Statue', 2)");
    EXPECT_EQ(Alphas(), std::vector<float>(4, 2.0f));
    EXPECT_EQ(Run("return ShaderGetAverageAlphaBuffer('Statue')"), Results{"2"});

    // A mesh without vertices averages 1.
    mMesh->SetVertexBuffer(D3DMesh::eSlot_Position, nullptr);
    // Rebuilds the buffer now that the position stream is gone, so the average cannot come from
    // the four values of 2 stored above.
    mMesh->CreateAlphaBuffer();
    EXPECT_EQ(Run("return ShaderGetAverageAlphaBuffer('Statue')"), Results{"1"});
    Take("ScriptError");
    // Both calls are one argument short. A wrong count is reported without stopping the script, so
    // the second call still runs and two errors arrive.
    Run("ShaderSetAlphaBuffer('Statue') ShaderAdjustAlphaBuffer('Statue', {x=0,y=0,z=0}, 1)");
    const std::vector<std::string> errors = Take("ScriptError");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("(ShaderAdjustAlphaBuffer)Expected 4 arguments, but received 3 arguments"),
              std::string::npos);
}

TEST_F(LuaShaderTest, TextureInstancesAreFoundByWhatTheyDrawNow) {
    D3DTexture *a = Texture("a.d3dtx");
    D3DTexture *b = Texture("b.d3dtx");
    D3DTexture *c = Texture("c.d3dtx");
    // The texture to look for may be given without its extension, and so may the new one in later
    // calls.
    Run("ShaderSwapTexture('Statue', 'a', 'c.d3dtx')");
    EXPECT_EQ(Instance(0).mhTexture.GetObject(), c);
    // The first instance draws c now, so looking for 'a' finds nothing and its offset stays 0.
    Run("ShaderSetMoveU('Statue', 'a', 0.5)");
    EXPECT_EQ(Instance(0).mXlateU, 0.0f);
    // A numeric string such as '3' is taken as a number, and a rotation of 450 is stored as it is,
    // not wrapped to 90.
    Run("ShaderSetMoveU('Statue', 'c', 0.5) ShaderSetMoveV('Statue', 'c', 0.25) ShaderSetScaleU('Statue', 'c', 2)"
        "ShaderSetScaleV('Statue', 'c', '3') ShaderSetRotate('Statue', 'c', 450)");
    EXPECT_EQ(Instance(0).mXlateU, 0.5f);
    EXPECT_EQ(Instance(0).mXlateV, 0.25f);
    EXPECT_EQ(Instance(0).mScaleU, 2.0f);
    EXPECT_EQ(Instance(0).mScaleV, 3.0f);
    EXPECT_EQ(Instance(0).mRotate, 450.0f);
    // Swapping changes only the texture: the offset set while c was drawn stays with the instance.
    Run("ShaderSwapTexture('Statue', 'c', 'a')");
    EXPECT_EQ(Instance(0).mhTexture.GetObject(), a);
    EXPECT_EQ(Instance(0).mXlateU, 0.5f);

    // Overriding goes by the mesh's own names, whatever the instance draws.
    Run("ShaderSwapTexture('Statue', 'b', 'c')");
    // The second instance draws c at this point, yet 'b' still finds it, because b is the mesh's
    // own name for that place. Overriding b with b therefore restores the original.
    Run("ShaderOverrideTexture('Statue', 'b', 'a')");
    EXPECT_EQ(Instance(1).mhTexture.GetObject(), a);
    Run("ShaderOverrideTexture('Statue', 'b', 'b')");
    EXPECT_EQ(Instance(1).mhTexture.GetObject(), b);
    // The mesh has no texture of its own called c, so neither instance changes.
    Run("ShaderOverrideTexture('Statue', 'c', 'a')");
    EXPECT_EQ(Instance(0).mhTexture.GetObject(), a);
    EXPECT_EQ(Instance(1).mhTexture.GetObject(), b);

    // Two instances drawing the same texture: only the first changes. 0 is true in Lua.
    Run("ShaderSwapTexture('Statue', 'b', 'a') ShaderHideTexture('Statue', 'a', 0)");
    EXPECT_TRUE(Instance(0).mbHidden);
    EXPECT_FALSE(Instance(1).mbHidden);
    Run("ShaderHideTexture('Statue', 'a', nil)");
    EXPECT_FALSE(Instance(0).mbHidden);

    // A texture that no cache serves, and agents without a mesh object, change nothing.
    Run("ShaderSwapTexture('Statue', 'a', 'missing') ShaderSwapTexture('Statue', 'missing', 'c')"
        "ShaderHideTexture('Plain', 'a', true) ShaderSetRotate('Nobody', 'a', 5)");
    EXPECT_EQ(Instance(0).mhTexture.GetObject(), a);
    EXPECT_FALSE(Instance(0).mbHidden);
    EXPECT_EQ(Instance(0).mRotate, 450.0f);
}

// The group is stored in the scene's properties, keyed by texture file name, and reaches the
// texture instances from there.
TEST_F(LuaShaderTest, LightGroupOfEveryTextureOfTheMesh) {
    Take("ScriptOutput");
    Run("ShaderSetLightGroup('Statue', 'Hall')");
    EXPECT_EQ(Take("ScriptOutput"),
              (Results{"numDiffuseMaps: 2", "texture name : a.d3dtx", "texture name : b.d3dtx"}));
    Handle<PropertySet> sceneProps = Agent::FindAgent("Statue")->GetSceneProperties();
    const Map<String, String> *groups =
        sceneProps.GetObject()->GetKeyValue<Map<String, String>>("Render Lighting Groups", false);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(*groups, (Map<String, String>{{String("a.d3dtx"), String("Hall")}, {String("b.d3dtx"), String("Hall")}}));
    // The instances take their group from the changed key when the pending callbacks run, so they
    // are checked only after this call.
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Instance(0).mLightingGroup, "Hall");
    EXPECT_EQ(Instance(1).mLightingGroup, "Hall");

    // A second call replaces the group stored for a texture; 'default' is written like any other
    // name.
    Run("ShaderSetLightGroup('Statue', 'default')");
    PropertySet::CallPendingCallbacks();
    EXPECT_EQ(Instance(1).mLightingGroup, "default");
    // Without a mesh object nothing is written, not even the lines.
    Take("ScriptOutput");
    Run("ShaderSetLightGroup('Plain', 'Hall') ShaderSetLightGroup('Nobody', 'Hall')");
    EXPECT_TRUE(Take("ScriptOutput").empty());
}

TEST_F(LuaShaderTest, LightGroupsOfALight) {
    Take("ScriptOutput");
    Run("LightAddGroup('Lamp', 'Hall')");
    // The texts are compared exactly, including their double spaces.
    EXPECT_EQ(Take("ScriptOutput"), (Results{"light agent name in  LightAddGroup  is: Lamp",
                                             "light group name in  LightAddGroup  is: Hall"}));
    PropertySet::CallPendingCallbacks();
    LightInstance *light = Component<LightInstance>("Lamp");
    ASSERT_NE(light, nullptr);
    // The new group joins 'default' and does not replace it.
    EXPECT_EQ(light->mGroups, (Set<String>{String("Hall"), String("default")}));

    // Adding Hall again leaves one entry, since the groups form a set, and nil is stored as an
    // empty name.
    Run("LightAddGroup('Lamp', 'Hall') LightAddGroup('Lamp', nil)");
    Handle<PropertySet> sceneProps = Agent::FindAgent("Lamp")->GetSceneProperties();
    const Set<String> *groups = sceneProps.GetObject()->GetKeyValue<Set<String>>("Light Groups", false);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(*groups, (Set<String>{String(), String("Hall"), String("default")}));

    Take("ScriptOutput");
    Run("LightRemoveGroup('Lamp', 'Elsewhere') LightRemoveGroup('Lamp', 'default') LightRemoveGroup('Nobody', 'x')");
    // Removing a group the light does not have still writes its two lines but changes nothing. An
    // agent that does not exist writes none, so three calls give four lines.
    EXPECT_EQ(Take("ScriptOutput"), (Results{"light agent name in  LightRemoveGroup is: Lamp",
                                             "light group name in  LightRemoveGroup is: Elsewhere",
                                             "light agent name in  LightRemoveGroup is: Lamp",
                                             "light group name in  LightRemoveGroup is: default"}));
    PropertySet::CallPendingCallbacks();
    // 'default' can be removed like any other group, and the light holds the new set once the
    // callbacks have run.
    EXPECT_EQ(light->mGroups, (Set<String>{String(), String("Hall")}));
}

} // namespace
