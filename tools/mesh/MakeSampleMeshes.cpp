// Writes the sample game's meshes from geometry made here: the working meshes "room.wmesh" (a floor
// and three walls, the floor cut into tiles so that its triangles strip) and "hero.wmesh" (hips,
// torso and head as boxes, each skinned to its joint of "hero.skl"), then reads each back and
// converts it into "room.d3dmesh" and "hero.d3dmesh" through the engine's conversion. The same
// run always writes the same bytes.
//
//   MakeSampleMeshes FOLDER
#include <cstdio>

#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
#include "render/D3DMesh.h"
#include "render/WorkingMesh.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceCaches.h"
#include "tools/SampleToolSetup.h"
#include "tools/content/ContentImport.h"

namespace {

template <class T> bool Serialize(const String &path, T &object, MetaStream::Mode mode) {
    MetaStream stream;
    if (!stream.Open(path, mode))
        return false;
    PerformMetaOperation(&object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                         MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    const bool failed = stream.HasFailed();
    return stream.Close() && !failed;
}

template <class T> bool Write(const String &folder, const char *name, T &object) {
    const bool written = Serialize(folder + name, object, MetaStream::eMode_Write);
    std::printf("%s %s\n", written ? "wrote" : "could not write", name);
    return written;
}

WorkingMesh::Shader Material(const char *name, const Color &ambient) {
    WorkingMesh::Shader shader;
    shader.mName = name;
    shader.mAmbientColor = ambient;
    shader.mAlphaMode = 0;
    // Seen from both sides: the room from inside, the boxes whichever way their corners turn.
    shader.mbDoubleSided = d_bool(true);
    return shader;
}

int32_t AddVertex(WorkingMesh &mesh, const Vector3 &pos, const Vector3 &normal, float u, float v, int32_t bone) {
    WorkingMesh::Vertex &vertex = mesh.mVerts.Push_Back();
    vertex.pos = pos;
    vertex.normal = normal;
    vertex.uv.Push_Back(Vector2(u, v));
    if (bone >= 0) {
        vertex.bone1 = bone;
        vertex.weight1 = 1.0f;
    }
    return mesh.mVerts.mSize - 1;
}

void AddTriangle(WorkingMesh &mesh, int32_t shader, int32_t a, int32_t b, int32_t c) {
    WorkingMesh::Triangle &triangle = mesh.mTriangles.Push_Back();
    triangle.shader = shader;
    triangle.p1_index = a;
    triangle.p2_index = b;
    triangle.p3_index = c;
}

// A flat grid of cells x cells quads from the corner along two edges, facing its normal; the
// corners repeat where cells meet, so consolidation welds them.
void AddGrid(WorkingMesh &mesh, int32_t shader, const Vector3 &corner, const Vector3 &edgeU, const Vector3 &edgeV,
             const Vector3 &normal, int32_t cells, int32_t bone = -1) {
    for (int32_t j = 0; j < cells; ++j) {
        for (int32_t i = 0; i < cells; ++i) {
            auto at = [&](int32_t di, int32_t dj) {
                const float fu = static_cast<float>(i + di) / static_cast<float>(cells);
                const float fv = static_cast<float>(j + dj) / static_cast<float>(cells);
                return AddVertex(mesh, corner + edgeU * fu + edgeV * fv, normal, fu, fv, bone);
            };
            const int32_t a = at(0, 0), b = at(1, 0), c = at(0, 1), d = at(1, 1);
            AddTriangle(mesh, shader, a, c, b);
            AddTriangle(mesh, shader, b, c, d);
        }
    }
}

// A box from min to max, its faces outward, every vertex on the bone.
void AddBox(WorkingMesh &mesh, int32_t shader, const Vector3 &min, const Vector3 &max, int32_t bone) {
    const Vector3 size = max - min;
    const Vector3 x(size.x, 0.0f, 0.0f), y(0.0f, size.y, 0.0f), z(0.0f, 0.0f, size.z);
    AddGrid(mesh, shader, min, z, x, Vector3(0.0f, -1.0f, 0.0f), 1, bone);
    AddGrid(mesh, shader, min + y, x, z, Vector3(0.0f, 1.0f, 0.0f), 1, bone);
    AddGrid(mesh, shader, min, x, y, Vector3(0.0f, 0.0f, -1.0f), 1, bone);
    AddGrid(mesh, shader, min + z, y, x, Vector3(0.0f, 0.0f, 1.0f), 1, bone);
    AddGrid(mesh, shader, min, y, z, Vector3(-1.0f, 0.0f, 0.0f), 1, bone);
    AddGrid(mesh, shader, min + x, z, y, Vector3(1.0f, 0.0f, 0.0f), 1, bone);
}

WorkingMesh MakeRoom() {
    WorkingMesh room;
    room.mName = "room";
    // The floor boards and the walls' bricks are the textures of "MakeSampleTexture".
    WorkingMesh::Shader boards = Material("floor", Color(0.35f, 0.3f, 0.25f, 1.0f));
    boards.mDiffuseTexture = "floor.d3dtx";
    const int32_t floor = room.AddShader(boards);
    WorkingMesh::Shader bricks = Material("wall", Color(0.3f, 0.3f, 0.35f, 1.0f));
    bricks.mDiffuseTexture = "brick.d3dtx";
    const int32_t wall = room.AddShader(bricks);
    AddGrid(room, floor, Vector3(-4.0f, 0.0f, -4.0f), Vector3(0.0f, 0.0f, 8.0f), Vector3(8.0f, 0.0f, 0.0f),
            Vector3(0.0f, 1.0f, 0.0f), 8);
    AddGrid(room, wall, Vector3(-4.0f, 0.0f, -4.0f), Vector3(8.0f, 0.0f, 0.0f), Vector3(0.0f, 3.0f, 0.0f),
            Vector3(0.0f, 0.0f, 1.0f), 4);
    AddGrid(room, wall, Vector3(-4.0f, 0.0f, 4.0f), Vector3(0.0f, 0.0f, -8.0f), Vector3(0.0f, 3.0f, 0.0f),
            Vector3(1.0f, 0.0f, 0.0f), 4);
    AddGrid(room, wall, Vector3(4.0f, 0.0f, -4.0f), Vector3(0.0f, 0.0f, 8.0f), Vector3(0.0f, 3.0f, 0.0f),
            Vector3(-1.0f, 0.0f, 0.0f), 4);
    return room;
}

// The joints of "hero.skl": hips at 1.0, spine at 1.5, head at 1.9.
WorkingMesh MakeHero() {
    WorkingMesh hero;
    hero.mName = "hero";
    hero.mbDeformable = d_bool(true);
    // Cloth and skin are the textures of "MakeSampleTexture".
    WorkingMesh::Shader cloth = Material("body", Color(0.4f, 0.2f, 0.2f, 1.0f));
    cloth.mDiffuseTexture = "cloth.d3dtx";
    WorkingMesh::Shader face = Material("skin", Color(0.5f, 0.4f, 0.3f, 1.0f));
    face.mDiffuseTexture = "skin.d3dtx";
    const int32_t body = hero.AddShader(cloth);
    const int32_t skin = hero.AddShader(face);
    const int32_t hips = hero.AddBone("hips"), spine = hero.AddBone("spine"), head = hero.AddBone("head");
    AddBox(hero, body, Vector3(-0.25f, 0.0f, -0.15f), Vector3(0.25f, 1.05f, 0.15f), hips);
    AddBox(hero, body, Vector3(-0.3f, 1.05f, -0.17f), Vector3(0.3f, 1.85f, 0.17f), spine);
    AddBox(hero, skin, Vector3(-0.15f, 1.9f, -0.15f), Vector3(0.15f, 2.25f, 0.15f), head);
    return hero;
}

// Writes the working mesh, reads it back as a script would, and converts what was read.
bool Convert(const String &folder, WorkingMesh source, const char *workingName, const char *meshName) {
    if (!Write(folder, workingName, source))
        return false;
    return ContentImport::ConvertMesh((folder + workingName).c_str(), (folder + meshName).c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleMeshes FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_MESHES_NAME_TABLE);
    const String folder(SampleToolSetup::Folder(argv[1]).c_str());
    // Texture handles keep their names only through the resource caches.
    ResourceCaches caches;
    ObjCacheMgr manager;
    caches.RegisterCaches(manager);

    bool ok = false;
    {
        // The buffers live in a device's memory: a device without a window holds them.
        const ContentImport::ContentDevice device(64);
        ok = Convert(folder, MakeRoom(), "room.wmesh", "room.d3dmesh");
        ok = Convert(folder, MakeHero(), "hero.wmesh", "hero.d3dmesh") && ok;
    }
    gpConsole = nullptr;
    return ok ? 0 : 1;
}
