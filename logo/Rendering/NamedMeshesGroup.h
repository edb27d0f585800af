#pragma once
// Meshes filed by object name; meshes of one name keep their order of arrival. The group owns its
// meshes.
#include "logo/Core/BaseString.h"
#include "logo/Core/TypedMap.h"
#include "logo/Rendering/ImportModelTargetProtocol.h"

class StaticMesh;

class NamedMeshesGroup : public Tovik::ImportModelTargetProtocol {
public:
    NamedMeshesGroup() = default;
    ~NamedMeshesGroup() override;
    NamedMeshesGroup(const NamedMeshesGroup &) = delete;
    NamedMeshesGroup &operator=(const NamedMeshesGroup &) = delete;

    void AddObject(StaticMesh *mesh, const Tovik::String_ &name) override;
    // Draws every mesh of the name, the first first; nothing for an unknown name.
    void Draw(const char *name);
    // Mesh n of the name, or null.
    StaticMesh *GetMesh(const char *name, uint32_t n);
    // Clears the drawn marks.
    void BeginFrame();

private:
    struct MeshList {
        Tovik::TypedArray<StaticMesh *> meshes;
        int32_t drawn = 0;
    };
    Tovik::TypedMap<Tovik::String_, MeshList *> mNames;
};
