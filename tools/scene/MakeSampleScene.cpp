// Writes the sample game's scene through the engine's own writers: the scene and path-to modules'
// prototypes, class property sets for the props and the walker, the room's walk boxes "room.wbox"
// (a floor of unit squares with a hole where the table stands), and "room.scene" with its scene
// agent and a few agents, one of them standing on another.
//
//   MakeSampleScene FOLDER
#include <cstdio>
#include <string>

#include "core/ConsoleBase.h"
#include "core/Color.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "resource/DirectoryWin32.h"
#include "resource/FileSysBase.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceCaches.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"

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

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleScene FOLDER\n");
        return 2;
    }
    NameTable::SetFileName(SAMPLE_SCENE_NAME_TABLE);
    NameTable::Enable();
    RegisterIntrinsicSerializers();
    ConsoleBase console;
    gpConsole = &console;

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
