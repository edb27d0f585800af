/*
 * Files meshes under their object names, one heap-allocated list per name, and frees both the
 * lists and the meshes in the destructor. A mesh passed to AddObject must therefore not be deleted
 * elsewhere.
 */
#include "logo/Rendering/NamedMeshesGroup.h"

#include "logo/Rendering/StaticMesh.h"

NamedMeshesGroup::~NamedMeshesGroup() {
    for (auto &entry : mNames) {
        for (auto &mesh : entry.second->meshes)
            delete mesh.second;
        delete entry.second;
    }
}

void NamedMeshesGroup::AddObject(StaticMesh *mesh, const Tovik::String_ &name) {
    // A reference into the map, so the list created below is stored under the name by the
    // assignment itself.
    MeshList *&list = mNames[name];
    if (!list)
        list = new MeshList;
    list->meshes.Append(mesh);
}

void NamedMeshesGroup::Draw(const char *name) {
    MeshList **list = mNames.Find(name);
    if (!list)
        return;
    (*list)->drawn = 1;
    for (auto &mesh : (*list)->meshes)
        if (mesh.second)
            mesh.second->Draw();
}

StaticMesh *NamedMeshesGroup::GetMesh(const char *name, uint32_t n) {
    MeshList **list = mNames.Find(name);
    if (!list || n >= (*list)->meshes.Count())
        return nullptr;
    StaticMesh **mesh = (*list)->meshes.Find(Tovik::Int_(static_cast<int32_t>(n)));
    return mesh ? *mesh : nullptr;
}

// The mark belongs to a name's whole list: Draw sets it once for the name, not per mesh.
void NamedMeshesGroup::BeginFrame() {
    for (auto &entry : mNames)
        entry.second->drawn = 0;
}
