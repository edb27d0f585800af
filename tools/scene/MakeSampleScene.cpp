// Writes the sample game's scene through the engine's own writers: the prototypes of the scene,
// path-to, camera, light, skeleton, renderable, footsteps and navigation-camera modules, class
// property sets for the props, the walker, the room's mesh, the hero and the camera, the room's walk
// boxes "room.wbox" (a floor of unit squares with a hole where the table stands), and "room.scene"
// with its scene agent and its agents: the room's mesh, the hero (a skinned mesh on its skeleton,
// whose feet make footsteps), a light, a navigation camera that keeps the hero in view, a few props
// (one standing on another) and a walker.
//
//   MakeSampleScene FOLDER
#include <cstdio>
#include <string>

#include "animation/AnimOrChore.h"
#include "animation/Skeleton.h"
#include "core/Color.h"
#include "core/ConsoleBase.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Polar.h"
#include "core/Set.h"
#include "dialog/AudioData.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DMesh.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "scene/LightType.h"
#include "scene/NavCam.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "tools/SampleToolSetup.h"

namespace {

template <class T> bool Write(const String &folder, const char *name, T &object) {
    MetaStream stream;
    if (!stream.Open(folder + name, MetaStream::eMode_Write))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    const bool written = stream.Close();
    std::printf("%s %s\n", written ? "wrote" : "could not write", name);
    return written;
}

// The floor: unit squares centred on whole x in [-3, 3] and z in [-1, 5], each split on its
// diagonal, except the square under the table at (0, 2).
WalkBoxes MakeFloor() {
    WalkBoxes floor;
    floor.mName = "room.wbox";
    for (int z = -1; z <= 5; ++z)
        for (int x = -3; x <= 3; ++x) {
            if (x == 0 && z == 2)
                continue;
            const float x0 = float(x) - 0.5f, x1 = float(x) + 0.5f;
            const float z0 = float(z) - 0.5f, z1 = float(z) + 0.5f;
            floor.AddTri(Vector3(x0, 0.0f, z0), Vector3(x0, 0.0f, z1), Vector3(x1, 0.0f, z0), false);
            floor.AddTri(Vector3(x1, 0.0f, z1), Vector3(x1, 0.0f, z0), Vector3(x0, 0.0f, z1), false);
        }
    return floor;
}

// The footsteps module's five keys with their defaults, in the order the engine's own prototype
// writer gives them.
PropertySet FootStepsModule() {
    PropertySet module;
    module.SetKeyValue("Footsteps - Foot Nodes", DCArray<String>());
    module.SetKeyValue("Footsteps - Sound files", DCArray<Handle<AudioData>>());
    module.SetKeyValue("Footsteps - Volume Adjust", 0.9f);
    module.SetKeyValue("Footsteps - Min Height", 0.05f);
    module.SetKeyValue("Footsteps - Max Height", 0.075f);
    return module;
}

// The hero's steps: his two feet (joints of "hero.skl" that the walk lifts and sets down) and the
// two footstep sounds of the game's archive, taken in turn.
void AddFootSteps(PropertySet &heroClass) {
    heroClass.mParentList.emplace_back();
    heroClass.mParentList.back() = String("module_footsteps.prop");
    DCArray<String> feet;
    feet.Push_Back() = "right_foot";
    feet.Push_Back() = "left_foot";
    heroClass.SetKeyValue("Footsteps - Foot Nodes", feet);
    DCArray<Handle<AudioData>> sounds;
    sounds.Push_Back() = Handle<AudioData>(String("footstep_1.aud"));
    sounds.Push_Back() = Handle<AudioData>(String("footstep_2.aud"));
    heroClass.SetKeyValue("Footsteps - Sound files", sounds);
}

// The navigation-camera module's fourteen keys with their defaults, in the order the engine's own
// prototype writer gives them.
PropertySet NavCamModule() {
    PropertySet module;
    module.SetKeyValue("NavCam - Mode", NavCam::EnumMode(NavCam::eLookAt));
    module.SetKeyValue("NavCam - Home Position", Vector3(0.0f, 0.0f, 0.0f));
    module.SetKeyValue("NavCam - Trigger Horizontal Percentage", 0.4f);
    module.SetKeyValue("NavCam - Trigger Vertical Percentage", 0.4f);
    module.SetKeyValue("NavCam - Target Agent", String());
    module.SetKeyValue("NavCam - Target Offset", Vector3(0.0f, 0.0f, 0.5f));
    module.SetKeyValue("NavCam - Orbit Offset", Polar(1.0f, 0.0f, 0.0f));
    module.SetKeyValue("NavCam - Orbit Min", Polar(0.0001f, -99999.0f, -99999.0f));
    module.SetKeyValue("NavCam - Orbit Max", Polar(9999.0f, 99999.0f, 99999.0f));
    module.SetKeyValue("NavCam - Animation", AnimOrChore());
    module.SetKeyValue("NavCam - Animation Time", 0.0f);
    module.SetKeyValue("NavCam - Dampen", 5.0f);
    module.SetKeyValue("NavCam - Interesting Agents", DCArray<String>());
    module.SetKeyValue("NavCam - Reset on Activate", d_bool(true));
    return module;
}

// The room's camera: a navigation camera that stays where it stands and turns to keep the hero's
// chest in the middle of the picture, easing round whenever he walks out of the middle fifth.
PropertySet CameraClass() {
    PropertySet cameraClass;
    for (const char *parent : {"module_camera.prop", "module_nav_cam.prop"}) {
        cameraClass.mParentList.emplace_back();
        cameraClass.mParentList.back() = String(parent);
    }
    cameraClass.SetKeyValue("NavCam - Mode", NavCam::EnumMode(NavCam::eLookAt));
    cameraClass.SetKeyValue("NavCam - Target Agent", String("Hero"));
    cameraClass.SetKeyValue("NavCam - Target Offset", Vector3(0.0f, 1.3f, 0.0f));
    return cameraClass;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleScene FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_SCENE_NAME_TABLE);

    String folder(argv[1]);
    String::ForwardSlashesToBackslashes(folder);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    ResourceCaches caches;
    ObjCacheMgr manager;
    caches.RegisterCaches(manager);
    FileSysBase fileSystem;
    DirectoryWin32 data(folder, true);
    fileSystem.AddDirectory(&data);
    fileSystem.SetHomeDirectory(&data);

    bool ok = true;
    PropertySet sceneModule;
    sceneModule.SetKeyValue("Ambient Color", Color(0.2f, 0.2f, 0.25f, 1.0f));
    sceneModule.SetKeyValue("Active Camera", String());
    sceneModule.SetKeyValue("Walk Boxes", Handle<WalkBoxes>());
    sceneModule.SetKeyValue("Scene Render Priority", 0);
    ok = Write(folder, "module_scene.prop", sceneModule) && ok;
    PropertySet propClass;
    ok = Write(folder, "agent_prop.prop", propClass) && ok;
    PropertySet pathToModule;
    pathToModule.SetKeyValue("Max Path Length", 1000.0f);
    pathToModule.SetKeyValue("Walk Radius", 0.0f);
    pathToModule.SetKeyValue("Use Direction", Vector3(0.0f, 0.0f, 1.0f));
    ok = Write(folder, "module_path_to.prop", pathToModule) && ok;
    PropertySet walkerClass;
    walkerClass.mParentList.emplace_back();
    walkerClass.mParentList.back() = String("module_path_to.prop");
    ok = Write(folder, "agent_walker.prop", walkerClass) && ok;
    PropertySet cameraModule;
    cameraModule.SetKeyValue("Field of View", 60.0f);
    cameraModule.SetKeyValue("Clip Plane - Near", 0.01f);
    cameraModule.SetKeyValue("Clip Plane - Far", 200.0f);
    cameraModule.SetKeyValue("Camera Push", d_bool(false));
    ok = Write(folder, "module_camera.prop", cameraModule) && ok;
    PropertySet lightModule;
    lightModule.SetKeyValue("Light Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    lightModule.SetKeyValue("Light Intensity", 1.0f);
    lightModule.SetKeyValue("Light Bump Intensity", 1.0f);
    lightModule.SetKeyValue("Light Max Distance", 2.0f);
    lightModule.SetKeyValue("Light Dimmer", 1.0f);
    lightModule.SetKeyValue("Light Type", LightType(LightType::ePoint));
    lightModule.SetKeyValue("Light Bump Light", d_bool(true));
    Set<String> lightGroups;
    lightGroups.insert(String("default"));
    lightModule.SetKeyValue("Light Groups", lightGroups);
    ok = Write(folder, "module_light.prop", lightModule) && ok;
    PropertySet skeletonModule;
    skeletonModule.SetKeyValue("Skeleton File", Handle<Skeleton>());
    ok = Write(folder, "module_skeleton.prop", skeletonModule) && ok;
    // The renderable module's twelve keys with their defaults, in the order the engine's own
    // prototype writer gives them.
    PropertySet renderableModule;
    renderableModule.SetKeyValue("D3D Mesh", Handle<D3DMesh>());
    renderableModule.SetKeyValue("Camera Facing", d_bool(false));
    renderableModule.SetKeyValue("Render Global Scale", 1.0f);
    renderableModule.SetKeyValue("Render Axis Scale", Vector3(1.0f, 1.0f, 1.0f));
    renderableModule.SetKeyValue("Render Layer", 0);
    renderableModule.SetKeyValue("Render Depth Test", d_bool(true));
    renderableModule.SetKeyValue("Render Vertex Shader", String());
    renderableModule.SetKeyValue("Render Pixel Shader", String());
    renderableModule.SetKeyValue("Render Texture Overrides", Map<String, String>());
    renderableModule.SetKeyValue("Render Lighting Groups", Map<String, String>());
    renderableModule.SetKeyValue("Show Normals", d_bool(false));
    renderableModule.SetKeyValue("Show Tangent Normals", d_bool(false));
    ok = Write(folder, "module_renderable.prop", renderableModule) && ok;
    // The hero: a walker whose mesh is skinned to its skeleton.
    PropertySet heroClass;
    for (const char *parent : {"module_skeleton.prop", "module_renderable.prop", "agent_walker.prop"}) {
        heroClass.mParentList.emplace_back();
        heroClass.mParentList.back() = String(parent);
    }
    heroClass.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("hero.d3dmesh")));
    heroClass.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    AddFootSteps(heroClass);
    ok = Write(folder, "agent_hero.prop", heroClass) && ok;
    // The room's mesh. Meshes are named in class sets, so that the scene file itself holds only
    // values every program that reads scenes knows.
    PropertySet roomClass;
    roomClass.mParentList.emplace_back();
    roomClass.mParentList.back() = String("module_renderable.prop");
    roomClass.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("room.d3dmesh")));
    ok = Write(folder, "agent_room.prop", roomClass) && ok;
    PropertySet footStepsModule = FootStepsModule();
    ok = Write(folder, "module_footsteps.prop", footStepsModule) && ok;
    PropertySet navCamModule = NavCamModule();
    ok = Write(folder, "module_nav_cam.prop", navCamModule) && ok;
    PropertySet cameraClass = CameraClass();
    ok = Write(folder, "agent_camera.prop", cameraClass) && ok;
    WalkBoxes floor = MakeFloor();
    ok = Write(folder, "room.wbox", floor) && ok;

    Scene scene;
    scene.mName = "room.scene";
    const Handle<PropertySet> sceneClass{String("module_scene.prop")};
    const Handle<PropertySet> props{String("agent_prop.prop")};
    scene.AddAgentInfo("room.scene", sceneClass, Vector3(), Quaternion(), false);
    scene.AddAgentInfo("Table", props, Vector3(0.0f, 0.0f, 2.0f), Quaternion(), false);
    scene.AddAgentInfo("Cup", props, Vector3(0.0f, 0.8f, 0.0f), Quaternion(), false);
    scene.AddAgentInfo("Lamp", props, Vector3(1.5f, 0.0f, 2.5f), Quaternion(), false);
    scene.AddAgentInfo("Walker", Handle<PropertySet>(String("agent_walker.prop")), Vector3(0.0f, 0.0f, 0.0f),
                       Quaternion(), false);
    scene.AddAgentInfo("Room", Handle<PropertySet>(String("agent_room.prop")), Vector3(), Quaternion(), false);
    scene.AddAgentInfo("Hero", Handle<PropertySet>(String("agent_hero.prop")), Vector3(0.0f, 0.0f, 0.0f),
                       Quaternion(), false);
    // A warm directional light from above the camera's shoulder.
    Quaternion fromAbove;
    fromAbove.SetEuler(-0.7f, -0.35f, 0.0f);
    scene.AddAgentInfo("Light", Handle<PropertySet>(String("module_light.prop")), Vector3(0.0f, 2.9f, 3.0f),
                       fromAbove, false);
    if (Scene::AgentInfo *light = scene.FindAgentInfo("Light")) {
        light->mAgentSceneProps.SetKeyValue("Light Type", LightType(LightType::eDirectional));
        light->mAgentSceneProps.SetKeyValue("Light Color", Color(1.0f, 0.95f, 0.85f, 1.0f));
    }
    // The camera stands back from the room's open side, above eye height, and looks at the back
    // wall; from there, turning to follow the hero, it keeps the floor in view wherever he walks.
    Quaternion facingBack;
    facingBack.SetEuler(0.0f, 3.14159265f, 0.0f);
    scene.AddAgentInfo("Camera", Handle<PropertySet>(String("agent_camera.prop")), Vector3(0.0f, 2.2f, 8.0f),
                       facingBack, false);
    if (Scene::AgentInfo *camera = scene.FindAgentInfo("Camera"))
        camera->mAgentSceneProps.SetKeyValue("Camera Push", d_bool(true));
    if (Scene::AgentInfo *room = scene.FindAgentInfo("room.scene"))
        room->mAgentSceneProps.SetKeyValue("Walk Boxes", Handle<WalkBoxes>(String("room.wbox")));
    if (Scene::AgentInfo *cup = scene.FindAgentInfo("Cup")) {
        cup->mAgentSceneProps.SetKeyValue("Scene: Attached", d_bool(true));
        cup->mAgentSceneProps.SetKeyValue("Scene: Attach Agent", String("Table"));
        cup->mAgentSceneProps.SetKeyValue("Scene: Attach Node", String("Table"));
    }
    ok = Write(folder, "room.scene", scene) && ok;
    gpConsole = nullptr;
    return ok ? 0 : 1;
}
