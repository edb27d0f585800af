// Writes the sample game's skeleton and animations through the engine's own writers: "hero.skl", a
// three-joint spine with two feet on the floor beside it, and three animations of it, each built key
// by key and finalized as the animation script functions do: "hero_nod.anm", a two-second nod;
// "hero_idle.anm", a four-second breath that ends as it starts, for looping, the feet planted;
// "hero_walk.anm", one 1.2-second stride cycle (each foot lifts, swings forward and sets down, the
// hips bob at each step and sway, the chest turns against them, the walker's pace in
// "relativeNode") that also loops. The feet are what the hero's footsteps watch: a foot that sets
// down is a step.
//
//   MakeSampleAnimation FOLDER
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "animation/Animation.h"
#include "animation/KeyframedValue.h"
#include "animation/Skeleton.h"
#include "core/ConsoleBase.h"
#include "meta/IntrinsicOperations.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/NameTable.h"
#include "meta/PerformMetaOperation.h"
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

// A rotation of angle radians about x.
Quaternion Pitch(float angle) {
    Quaternion rotation;
    rotation.SetEuler(angle, 0.0f, 0.0f);
    return rotation;
}

// A rotation of angle radians about y.
Quaternion Yaw(float angle) {
    Quaternion rotation;
    rotation.SetEuler(0.0f, angle, 0.0f);
    return rotation;
}

template <class T> KeyframedValue<T> *AddCurve(Animation &animation, const char *joint,
                                               std::initializer_list<std::pair<float, T>> keys) {
    auto *curve = new KeyframedValue<T>();
    curve->mName = joint;
    for (const auto &[time, value] : keys)
        curve->SetValue(time, value, d_bool(true));
    animation.AddValue(curve);
    return curve;
}

// The feet: joints of their own below the skeleton's root, on the floor either side of the hips.
constexpr float kFootSide = 0.12f;

// A planted foot, for clips that keep the hero standing.
void AddPlantedFeet(Animation &animation, float length) {
    for (const auto &[joint, side] : {std::pair{"right_foot", kFootSide}, {"left_foot", -kFootSide}})
        AddCurve<Vector3>(animation, joint, {{0.0f, Vector3(side, 0.0f, 0.0f)}, {length, Vector3(side, 0.0f, 0.0f)}});
}

// The feet of one stride, at the path mover's walking pace of 1 m/s: each foot stands for 0.6 s
// while the body passes over it (it slides from 0.3 m ahead to 0.3 m behind), then lifts, swings
// forward and sets down 0.3 m ahead. The right foot sets down at 0.3 s, the left at 0.9 s, where
// the hips drop; each comes below the footsteps' touch-down height about 0.1 s before.
void AddStridingFeet(Animation &walk) {
    AddCurve<Vector3>(walk, "right_foot",
                      {{0.0f, Vector3(kFootSide, 0.09f, 0.0f)}, {0.15f, Vector3(kFootSide, 0.08f, 0.15f)},
                       {0.3f, Vector3(kFootSide, 0.0f, 0.3f)}, {0.9f, Vector3(kFootSide, 0.0f, -0.3f)},
                       {1.05f, Vector3(kFootSide, 0.1f, -0.15f)}, {1.2f, Vector3(kFootSide, 0.09f, 0.0f)}});
    AddCurve<Vector3>(walk, "left_foot",
                      {{0.0f, Vector3(-kFootSide, 0.0f, 0.0f)}, {0.3f, Vector3(-kFootSide, 0.0f, -0.3f)},
                       {0.45f, Vector3(-kFootSide, 0.1f, -0.15f)}, {0.75f, Vector3(-kFootSide, 0.08f, 0.15f)},
                       {0.9f, Vector3(-kFootSide, 0.0f, 0.3f)}, {1.2f, Vector3(-kFootSide, 0.0f, 0.0f)}});
}

// A breath: the chest rises and leans back a little, the head follows late.
void MakeIdle(Animation &idle) {
    idle.mName = "hero_idle.anm";
    AddCurve<Vector3>(idle, "hips", {{0.0f, Vector3(0.0f, 1.0f, 0.0f)}, {2.0f, Vector3(0.0f, 1.01f, 0.0f)},
                                     {4.0f, Vector3(0.0f, 1.0f, 0.0f)}});
    AddCurve<Quaternion>(idle, "spine", {{0.0f, Pitch(0.0f)}, {2.0f, Pitch(-0.04f)}, {4.0f, Pitch(0.0f)}});
    AddCurve<Quaternion>(idle, "head", {{0.0f, Pitch(0.0f)}, {2.5f, Pitch(0.06f)}, {4.0f, Pitch(0.0f)}});
    AddPlantedFeet(idle, 4.0f);
    idle.Finalize();
}

// One stride cycle: the hips drop at each step and swing from side to side, the chest turns the
// other way, the head leans into the walk.
void MakeWalk(Animation &walk) {
    walk.mName = "hero_walk.anm";
    AddCurve<Vector3>(walk, "hips", {{0.0f, Vector3(0.0f, 1.0f, 0.0f)}, {0.3f, Vector3(0.04f, 0.95f, 0.0f)},
                                     {0.6f, Vector3(0.0f, 1.0f, 0.0f)}, {0.9f, Vector3(-0.04f, 0.95f, 0.0f)},
                                     {1.2f, Vector3(0.0f, 1.0f, 0.0f)}});
    AddCurve<Quaternion>(walk, "hips", {{0.0f, Yaw(0.15f)}, {0.6f, Yaw(-0.15f)}, {1.2f, Yaw(0.15f)}});
    AddCurve<Quaternion>(walk, "spine", {{0.0f, Yaw(-0.25f)}, {0.6f, Yaw(0.25f)}, {1.2f, Yaw(-0.25f)}});
    AddCurve<Quaternion>(walk, "head", {{0.0f, Pitch(0.12f)}, {0.6f, Pitch(0.08f)}, {1.2f, Pitch(0.12f)}});
    AddStridingFeet(walk);
    // The ground the stride covers, 1.2 units straight ahead: a unit a second, which the walk
    // animator clocks the cycle by against the hero's real speed and the path mover walks him at.
    AddCurve<Vector3>(walk, "relativeNode", {{0.0f, Vector3(0.0f, 0.0f, 0.0f)}, {1.2f, Vector3(0.0f, 0.0f, 1.2f)}})
        ->mFlags |= AnimationValueInterfaceBase::kMoverValue;
    walk.Finalize();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSampleAnimation FOLDER\n");
        return 2;
    }
    const SampleToolSetup setup(SAMPLE_ANIMATION_NAME_TABLE);
    const String folder(SampleToolSetup::Folder(argv[1]).c_str());

    Skeleton skeleton;
    skeleton.AddEntry("hips", "", Vector3(0.0f, 1.0f, 0.0f), Quaternion());
    skeleton.AddEntry("spine", "hips", Vector3(0.0f, 0.5f, 0.0f), Quaternion());
    skeleton.AddEntry("head", "spine", Vector3(0.0f, 0.4f, 0.0f), Quaternion());
    skeleton.AddEntry("right_foot", "", Vector3(kFootSide, 0.0f, 0.0f), Quaternion());
    skeleton.AddEntry("left_foot", "", Vector3(-kFootSide, 0.0f, 0.0f), Quaternion());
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
    Animation idle;
    MakeIdle(idle);
    ok = Write(folder, "hero_idle.anm", idle) && ok;
    Animation walk;
    MakeWalk(walk);
    ok = Write(folder, "hero_walk.anm", walk) && ok;
    return ok ? 0 : 1;
}
