// Writes the sample game's skeleton and animation through the engine's own writers: "hero.skl", a
// three-joint spine, and "hero_nod.anm", a two-second nod of that spine built key by key and
// finalized as the animation script functions do.
//
//   MakeSampleAnimation FOLDER
#include <cstdio>

#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"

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

// A rotation of angle radians about x.
Quaternion Pitch(float angle) {
    Quaternion rotation;
    rotation.SetEuler(angle, 0.0f, 0.0f);
    return rotation;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleAnimation FOLDER\n");
        return 2;
    }
    NameTable::SetFileName(SAMPLE_ANIMATION_NAME_TABLE);
    NameTable::Enable();
    RegisterIntrinsicSerializers();
    ConsoleBase console;
    gpConsole = &console;
    String folder(argv[1]);
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';

    Skeleton skeleton;
    skeleton.AddEntry("hips", "", Vector3(0.0f, 1.0f, 0.0f), Quaternion());
    skeleton.AddEntry("spine", "hips", Vector3(0.0f, 0.5f, 0.0f), Quaternion());
    skeleton.AddEntry("head", "spine", Vector3(0.0f, 0.4f, 0.0f), Quaternion());
    skeleton.ComputeRestTransforms();
    bool ok = Write(folder, "hero.skl", skeleton);

    Animation nod;
    nod.mName = "hero_nod.anm";
    auto *head = new KeyframedValue<Quaternion>();
    head->mName = "head";
    for (const auto &[time, angle] : {std::pair{1.0f, 0.0f}, {1.5f, 0.35f}, {2.0f, -0.1f}, {3.0f, 0.0f}})
        head->SetValue(time, Pitch(angle), d_bool(true));
    nod.AddValue(head);
    auto *hips = new KeyframedValue<Vector3>();
    hips->mName = "hips";
    for (const auto &[time, height] : {std::pair{1.0f, 1.0f}, {2.0f, 0.95f}, {3.0f, 1.0f}})
        hips->SetValue(time, Vector3(0.0f, height, 0.0f), d_bool(true));
    nod.AddValue(hips);
    nod.Finalize();
    ok = Write(folder, "hero_nod.anm", nod) && ok;
    return ok ? 0 : 1;
}
