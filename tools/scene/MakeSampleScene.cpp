// Writes the sample game's scene through the engine's own writers: the scene module's prototype,
// a class property set for the props, and "room.scene" with its scene agent and a few agents, one
// of them standing on another.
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
    sceneModule.SetKeyValue("Scene Render Priority", 0);
    ok = Write(folder, "module_scene.prop", sceneModule) && ok;
    PropertySet propClass;
    ok = Write(folder, "agent_prop.prop", propClass) && ok;

    Scene scene;
    scene.mName = "room.scene";
    const Handle<PropertySet> sceneClass{String("module_scene.prop")};
    const Handle<PropertySet> props{String("agent_prop.prop")};
    scene.AddAgentInfo("room.scene", sceneClass, Vector3(), Quaternion(), false);
    scene.AddAgentInfo("Table", props, Vector3(0.0f, 0.0f, 2.0f), Quaternion(), false);
    scene.AddAgentInfo("Cup", props, Vector3(0.0f, 0.8f, 0.0f), Quaternion(), false);
    scene.AddAgentInfo("Lamp", props, Vector3(1.5f, 0.0f, 2.5f), Quaternion(), false);
    if (Scene::AgentInfo *cup = scene.FindAgentInfo("Cup")) {
        cup->mAgentSceneProps.SetKeyValue("Scene: Attached", d_bool(true));
        cup->mAgentSceneProps.SetKeyValue("Scene: Attach Agent", String("Table"));
        cup->mAgentSceneProps.SetKeyValue("Scene: Attach Node", String("Table"));
    }
    ok = Write(folder, "room.scene", scene) && ok;
    gpConsole = nullptr;
    return ok ? 0 : 1;
}
