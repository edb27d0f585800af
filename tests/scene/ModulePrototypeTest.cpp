/*
 * Checks the property set prototypes of the component modules: which keys each one holds, which
 * default values it gives them and, for the trigger, which set it inherits from. Load opens a
 * prototype by name and hands back its own keys with the set, and Value then reads single typed
 * values from that set. The first test compares the key lists for the whole table before it looks
 * at defaults, so the later reads can rely on the sets being there. The second test compares whole
 * files as bytes against those in the sample folder.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/D3DMesh.h"
#include "render/D3DTexture.h"
#include "scene/LightType.h"
#include "scene/WalkBoxes.h"
#include "tests/scene/ComponentTestSupport.h"

namespace {

class ModulePrototypeTest : public ComponentTest {
protected:
    // The own keys of the written prototype, and the prototype itself.
    PropertySet *Load(const char *name, std::vector<std::string> &keys) {
        // The returned pointer comes from mHandle, and the next Load points that handle at another
        // prototype. Callers therefore take a new pointer from each call and do not go on using
        // the old one.
        mHandle = String(name);
        PropertySet *set = mHandle.GetObject();
        // Cleared before the null check, so a prototype that fails to load leaves an empty list
        // and not the keys of the one before.
        keys.clear();
        if (!set)
            return nullptr;
        Set<String> names;
        set->GetKeys(names, false);
        for (const String &key : names)
            keys.emplace_back(key.c_str());
        return set;
    }
    template <class T> static T Value(PropertySet &set, const char *key) {
        // Value-initialized, so a missing key yields a zero or empty value instead of an
        // indeterminate one. The check below is an EXPECT because an ASSERT returns without a
        // value and cannot stand in a function that returns one.
        T value{};
        EXPECT_TRUE(set.GetKeyValue(key, value, false)) << key;
        return value;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> keys) {
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // A member and not a local of Load, so that the handle outlives the call that returns its
    // object.
    Handle<PropertySet> mHandle;
};

TEST_F(ModulePrototypeTest, EachComponentWritesItsKeysAndDefaults) {
    struct Module {
        const char *file;
        std::vector<std::string> keys; // in the order they are written
    };
    const Module modules[] = {
        {"module_camera.prop", {"Field of View", "Clip Plane - Near", "Clip Plane - Far", "Camera Push"}},
        {"module_light.prop",
         {"Light Color", "Light Intensity", "Light Bump Intensity", "Light Max Distance", "Light Dimmer",
          "Light Type", "Light Bump Light", "Light Groups"}},
        {"module_selectable.prop", {"Extents Min", "Extents Max", "Selection Color", "Game Selectable"}},
        {"module_trigger.prop",
         {"Game Selectable", "Selection Color", "Extents Max", "Extents Min", "Trigger Entered Callback",
          "Trigger Exited Callback", "Trigger Target Name", "Trigger Enabled"}},
        {"module_rollover.prop",
         {"Rollover Cursor Props", "Rollover Mesh", "Rollover Text", "Rollover Text Color",
          "Rollover Text Background Color"}},
        {"module_cursor.prop", {"Cursor Size", "Cursor Offset X", "Cursor Offset Y", "Cursor Color", "Cursor Texture"}},
        {"module_path_to.prop", {"Max Path Length", "Walk Radius", "Use Direction"}},
        {"module_nav_cam.prop",
         {"NavCam - Mode", "NavCam - Home Position", "NavCam - Trigger Horizontal Percentage",
          "NavCam - Trigger Vertical Percentage", "NavCam - Target Agent", "NavCam - Target Offset",
          "NavCam - Orbit Offset", "NavCam - Orbit Min", "NavCam - Orbit Max", "NavCam - Animation",
          "NavCam - Animation Time",
          "NavCam - Dampen", "NavCam - Interesting Agents", "NavCam - Reset on Activate"}},
        {"module_scene.prop", {"Ambient Color", "Active Camera", "Walk Boxes", "Scene Render Priority"}},
    };
    std::vector<std::string> keys;
    for (const Module &module : modules) {
        // Stops the test on a missing prototype. Every file whose set is dereferenced further down
        // is in this table, so those loads need no null check of their own.
        ASSERT_NE(Load(module.file, keys), nullptr) << module.file;
        // The names come out of a set in ascending order, so the expected list is sorted before
        // the comparison. For the camera that gives Camera Push, Clip Plane - Far, Clip Plane -
        // Near, Field of View. The order in which the keys were written is thus not tested here.
        EXPECT_EQ(keys, Sorted(module.keys)) << module.file;
    }

    PropertySet *set = Load("module_camera.prop", keys);
    EXPECT_EQ(Value<float>(*set, "Field of View"), 60.0f);
    EXPECT_EQ(Value<float>(*set, "Clip Plane - Near"), 0.01f);
    EXPECT_EQ(Value<float>(*set, "Clip Plane - Far"), 200.0f);
    EXPECT_FALSE(Value<d_bool>(*set, "Camera Push"));

    set = Load("module_light.prop", keys);
    const Color white(1, 1, 1, 1);
    EXPECT_EQ(Value<Color>(*set, "Light Color").g, white.g);
    EXPECT_EQ(Value<float>(*set, "Light Intensity"), 1.0f);
    EXPECT_EQ(Value<float>(*set, "Light Bump Intensity"), 1.0f);
    EXPECT_EQ(Value<float>(*set, "Light Max Distance"), 2.0f);
    EXPECT_EQ(Value<float>(*set, "Light Dimmer"), 1.0f);
    EXPECT_EQ(Value<LightType>(*set, "Light Type").mLightType, LightType::ePoint);
    EXPECT_TRUE(Value<d_bool>(*set, "Light Bump Light"));
    EXPECT_EQ(Value<Set<String>>(*set, "Light Groups"), Set<String>{String("default")});

    set = Load("module_path_to.prop", keys);
    EXPECT_EQ(Value<float>(*set, "Max Path Length"), 1000.0f);
    EXPECT_EQ(Value<float>(*set, "Walk Radius"), 0.0f);
    EXPECT_EQ(Value<Vector3>(*set, "Use Direction"), Vector3(0, 0, 1));
    // This inner Load moves mHandle on to the scene prototype, so set is not read again until the
    // next line that assigns it.
    EXPECT_TRUE(Value<Handle<WalkBoxes>>(*Load("module_scene.prop", keys), "Walk Boxes").IsEmpty());

    set = Load("module_selectable.prop", keys);
    EXPECT_EQ(Value<Vector3>(*set, "Extents Min"), Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(Value<Vector3>(*set, "Extents Max"), Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Value<Color>(*set, "Selection Color").b, 0.0f);
    EXPECT_TRUE(Value<d_bool>(*set, "Game Selectable"));

    set = Load("module_trigger.prop", keys);
    // The trigger inherits from the selectable prototype but writes the same four keys itself. Its
    // own values must win: not selectable, and a box from 0 to 1 in y where the parent's runs from
    // -0.5 to 0.5.
    EXPECT_TRUE(set->IsMyParent(Handle<PropertySet>(String("module_selectable.prop")), false));
    EXPECT_FALSE(Value<d_bool>(*set, "Game Selectable"));
    EXPECT_EQ(Value<Color>(*set, "Selection Color").g, 0.25f);
    EXPECT_EQ(Value<Vector3>(*set, "Extents Max"), Vector3(0.5f, 1, 0.5f));
    EXPECT_EQ(Value<Vector3>(*set, "Extents Min"), Vector3(-0.5f, 0, -0.5f));
    EXPECT_EQ(Value<String>(*set, "Trigger Target Name"), "");
    EXPECT_TRUE(Value<d_bool>(*set, "Trigger Enabled"));

    set = Load("module_rollover.prop", keys);
    EXPECT_EQ(Value<Handle<PropertySet>>(*set, "Rollover Cursor Props").GetObjectName(), "");
    EXPECT_EQ(Value<Handle<D3DMesh>>(*set, "Rollover Mesh").GetObjectName(), "");
    EXPECT_EQ(Value<Color>(*set, "Rollover Text Color").a, 1.0f);
    EXPECT_EQ(Value<Color>(*set, "Rollover Text Background Color").r, 0.0f);

    set = Load("module_cursor.prop", keys);
    EXPECT_EQ(Value<float>(*set, "Cursor Size"), 32.0f);
    EXPECT_EQ(Value<float>(*set, "Cursor Offset Y"), 0.0f);
    EXPECT_EQ(Value<Color>(*set, "Cursor Color").b, 1.0f);
    EXPECT_EQ(Value<Handle<D3DTexture>>(*set, "Cursor Texture").GetObjectName(), "");
}

// The sample game's prototypes, written by its scene tool, are the bytes the engine's own writers
// give (after the stream header).
TEST_F(ModulePrototypeTest, TheSampleGamesPrototypesAreTheWritersOwn) {
    auto body = [](const std::string &name) {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(String(name.c_str()), MetaStream::eMode_Read)) << name;
        // The size is taken after Open, so the buffer holds just what follows the header.
        std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetBytesLeft()));
        stream.serialize_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    };
    // The loop variable is a std::string, which turns the literals into strings that can be joined
    // with the prefix below.
    for (const std::string name : {"module_nav_cam.prop", "module_camera.prop", "module_path_to.prop"}) {
        // The prefix keeps the sample's copy apart from the prototype of the same name. Without
        // options copy_file throws when the source is missing or the target already exists, which
        // fails the test.
        std::filesystem::copy_file(std::filesystem::path(SAMPLE_FOLDER) / name, mFolder.Path() / ("sample_" + name));
        EXPECT_EQ(body("sample_" + name), body(name)) << name;
    }
}

} // namespace
