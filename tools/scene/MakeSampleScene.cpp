// Writes the sample game's scene through the engine's own writers: the prototypes of the scene,
// path-to, camera, light, skeleton, renderable, footsteps, navigation-camera, walk-animator,
// selectable, text and dialog-choice modules, class property sets for the props, the walker, the
// room's mesh, the hero, the innkeeper, the camera, the subtitle line and the choice lines, the
// room's walk boxes "room.wbox" (a floor of unit squares with a hole where the table stands), and
// "room.scene" with its scene agent and its agents: the room's mesh, the hero and the innkeeper
// (skinned meshes on their skeletons, idling and walking through their walk animators; the hero's
// feet make footsteps), a light, a navigation camera that keeps the hero in view, the subtitle line
// and three choice lines that ride with the camera at the bottom of the picture, a few props (one
// standing on another) and a walker.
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
#include "dialog/DialogResource.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DMesh.h"
#include "render/Font.h"
#include "render/RenderObject_Text.h"
#include "render/TextAlignmentType.h"
#include "render/TextLayout.h"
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

// Attaches the agent to the other agent's own node when the scene opens.
void AttachTo(Scene &scene, const char *agent, const char *parent) {
    if (Scene::AgentInfo *info = scene.FindAgentInfo(agent)) {
        info->mAgentSceneProps.SetKeyValue("Scene: Attached", d_bool(true));
        info->mAgentSceneProps.SetKeyValue("Scene: Attach Agent", String(parent));
        info->mAgentSceneProps.SetKeyValue("Scene: Attach Node", String(parent));
    }
}

void AddParents(PropertySet &set, std::initializer_list<const char *> parents) {
    for (const char *parent : parents) {
        set.mParentList.emplace_back();
        set.mParentList.back() = String(parent);
    }
}

// An animation as a walk animator's clip.
AnimOrChore Clip(const char *animation) {
    AnimOrChore clip;
    clip.mhAnim = String(animation);
    return clip;
}

constexpr const char *kFont = "DejaVuSans_12.font";
constexpr int kChoiceLines = 3;
constexpr int kAlignMiddle = 16; // the vertical alignment between top and bottom

// The text module's keys with their defaults, as the engine's own prototype writer gives them; the
// font is the sample's own.
PropertySet TextModule() {
    PropertySet set = RenderObject_Text::ModuleProperties();
    set.SetKeyValue("Text Font", Handle<Font>(String(kFont)));
    return set;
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
    // The room's mesh. Meshes are named in class sets, so that the scene file itself holds only
    // values every program that reads scenes knows.
    PropertySet roomClass;
    roomClass.mParentList.emplace_back();
    roomClass.mParentList.back() = String("module_renderable.prop");
    roomClass.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("room.d3dmesh")));
    ok = Write(folder, "agent_room.prop", roomClass) && ok;
    PropertySet footStepsModule = FootStepsModule();
    ok = Write(folder, "module_footsteps.prop", footStepsModule) && ok;
    PropertySet navCamModule = NavCam::ModuleProperties();
    ok = Write(folder, "module_nav_cam.prop", navCamModule) && ok;
    PropertySet cameraClass = CameraClass();
    ok = Write(folder, "agent_camera.prop", cameraClass) && ok;
    PropertySet walkAnimatorModule;
    walkAnimatorModule.SetKeyValue("Walk Animation - Idle", AnimOrChore());
    walkAnimatorModule.SetKeyValue("Walk Animation - Forward", AnimOrChore());
    walkAnimatorModule.SetKeyValue("Walk Animation - Eyes", AnimOrChore());
    walkAnimatorModule.SetKeyValue("Walk Animation - Blend Animations", d_bool(true));
    ok = Write(folder, "module_walk_animator.prop", walkAnimatorModule) && ok;
    PropertySet selectableModule;
    selectableModule.SetKeyValue("Extents Min", Vector3(-0.5f, -0.5f, -0.5f));
    selectableModule.SetKeyValue("Extents Max", Vector3(0.5f, 0.5f, 0.5f));
    selectableModule.SetKeyValue("Selection Color", Color(1.0f, 1.0f, 0.0f, 1.0f));
    selectableModule.SetKeyValue("Game Selectable", d_bool(true));
    ok = Write(folder, "module_selectable.prop", selectableModule) && ok;
    PropertySet textModule = TextModule();
    ok = Write(folder, "module_text.prop", textModule) && ok;
    // A line of the dialog user interface's choices: a selectable text.
    PropertySet choiceModule;
    AddParents(choiceModule, {"module_selectable.prop", "module_text.prop"});
    choiceModule.SetKeyValue("Game Selectable", d_bool(true));
    choiceModule.SetKeyValue("Text Font", Handle<Font>(String(kFont)));
    choiceModule.SetKeyValue("Text String", String("Dialog Choice"));
    ok = Write(folder, "module_dialog_choice.prop", choiceModule) && ok;

    // The people, meshes skinned to their skeletons, who idle while they stand: the hero, a walker
    // who strides while his path mover walks him and whose feet make footsteps, and the innkeeper, a
    // stouter figure the player clicks to talk to.
    PropertySet heroClass;
    AddParents(heroClass, {"module_skeleton.prop", "module_renderable.prop", "module_walk_animator.prop",
                           "agent_walker.prop"});
    heroClass.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("hero.d3dmesh")));
    heroClass.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    heroClass.SetKeyValue("Walk Animation - Idle", Clip("hero_idle.anm"));
    heroClass.SetKeyValue("Walk Animation - Forward", Clip("hero_walk.anm"));
    AddFootSteps(heroClass);
    ok = Write(folder, "agent_hero.prop", heroClass) && ok;
    PropertySet innkeeperClass;
    AddParents(innkeeperClass,
               {"module_skeleton.prop", "module_renderable.prop", "module_walk_animator.prop", "module_selectable.prop"});
    innkeeperClass.SetKeyValue("D3D Mesh", Handle<D3DMesh>(String("hero.d3dmesh")));
    innkeeperClass.SetKeyValue("Skeleton File", Handle<Skeleton>(String("hero.skl")));
    innkeeperClass.SetKeyValue("Render Axis Scale", Vector3(1.25f, 0.92f, 1.25f));
    innkeeperClass.SetKeyValue("Walk Animation - Idle", Clip("hero_idle.anm"));
    innkeeperClass.SetKeyValue("Extents Min", Vector3(-0.4f, 0.0f, -0.3f));
    innkeeperClass.SetKeyValue("Extents Max", Vector3(0.4f, 2.1f, 0.3f));
    ok = Write(folder, "agent_innkeeper.prop", innkeeperClass) && ok;

    // The subtitle line, which a subtitle borrows to show its text: centred, wrapped at 600 pixels,
    // over a dark panel, drawn after everything else. Its own text is empty, so nothing shows
    // between lines. It stands on its place at the bottom of the picture (bottom-aligned), so that
    // the lines a long subtitle wraps to grow upward, into the window.
    PropertySet subtitleClass;
    AddParents(subtitleClass, {"module_text.prop"});
    subtitleClass.SetKeyValue("Text Alignment Vertical", TextAlignmentType(TextLayout::eAlign_Bottom));
    subtitleClass.SetKeyValue("Text Width", 6.0f);
    subtitleClass.SetKeyValue("Text Background", d_bool(true));
    subtitleClass.SetKeyValue("Text Background Color", Color(0.0f, 0.0f, 0.0f, 0.6f));
    subtitleClass.SetKeyValue("Text Extrude X", 8.0f);
    subtitleClass.SetKeyValue("Text Extrude Y", 4.0f);
    subtitleClass.SetKeyValue("Text Render Layer", 10);
    ok = Write(folder, "agent_subtitle.prop", subtitleClass) && ok;
    // A choice line: left-aligned, its selection box a band 0.85 wide to the right of it on the
    // screen (the camera's -x), so that a click on the line picks it. Empty and not selectable until
    // the conversation offers choices.
    PropertySet choiceClass;
    AddParents(choiceClass, {"module_dialog_choice.prop"});
    choiceClass.SetKeyValue("Game Selectable", d_bool(false));
    choiceClass.SetKeyValue("Text String", String());
    choiceClass.SetKeyValue("Text Color", Color(1.0f, 0.9f, 0.6f, 1.0f));
    choiceClass.SetKeyValue("Text Alignment Horizontal", TextAlignmentType(TextLayout::eAlign_Left));
    choiceClass.SetKeyValue("Text Alignment Vertical", TextAlignmentType(kAlignMiddle));
    choiceClass.SetKeyValue("Text Render Layer", 10);
    choiceClass.SetKeyValue("Extents Min", Vector3(-0.85f, -0.017f, -0.01f));
    choiceClass.SetKeyValue("Extents Max", Vector3(0.0f, 0.017f, 0.01f));
    ok = Write(folder, "agent_choice.prop", choiceClass) && ok;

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
    AttachTo(scene, "Cup", "Table");
    // The innkeeper stands to the right, where the camera sees him and the hero who comes to talk.
    scene.AddAgentInfo("Innkeeper", Handle<PropertySet>(String("agent_innkeeper.prop")), Vector3(1.5f, 0.0f, 0.0f),
                       Quaternion(), false);
    // The subtitle line and the choice lines ride with the camera, a unit in front of it, so that
    // they stay at the bottom of the picture wherever the camera looks: the choices from the left
    // (the camera's right is its -x), one under another, the subtitle centred below them, the foot
    // of its last line 34 pixels above the bottom of the 800 x 600 window.
    const Handle<PropertySet> choiceLine{String("agent_choice.prop")};
    for (int choice = 0; choice < kChoiceLines; ++choice) {
        const std::string name = "Choice " + std::to_string(choice + 1);
        scene.AddAgentInfo(name.c_str(), choiceLine, Vector3(0.45f, -0.2f - 0.04f * float(choice), 1.0f),
                           Quaternion(), false);
        AttachTo(scene, name.c_str(), "Camera");
    }
    scene.AddAgentInfo("Subtitles", Handle<PropertySet>(String("agent_subtitle.prop")),
                       Vector3(0.0f, -0.36761f, 1.0f), Quaternion(), false);
    AttachTo(scene, "Subtitles", "Camera");
    ok = Write(folder, "room.scene", scene) && ok;
    gpConsole = nullptr;
    return ok ? 0 : 1;
}
