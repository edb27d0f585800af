// Fuzz target: the animation readers, picked by the first byte: a skeleton (".skl"), an animation
// (".anm"), a chore (".chore") and a style guide (".style"), each loaded through its handle and cache,
// and the length of an animation or chore asked as the chore player asks it.
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/StyleGuide.h"
#include "chore/Chore.h"
#include "meta/PerformMetaOperation.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

template <class T> void AskLength(T *object) {
    float length = 0.0f;
    if (object)
        PerformMetaOperation(object, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                             MetaOp_GetLengthID, nullptr, &length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::StartDevice();
    const fuzz::Choice choice = fuzz::Choose(data, size, 4);
    fuzz::World world;
    switch (choice.mReader) {
    case 0:
        fuzz::Load<Skeleton>(world, choice, "skl");
        break;
    case 1:
        AskLength(fuzz::Load<Animation>(world, choice, "anm"));
        break;
    case 2:
        AskLength(fuzz::Load<Chore>(world, choice, "chore"));
        break;
    case 3:
        fuzz::Load<StyleGuide>(world, choice, "style");
        break;
    default:
        break;
    }
    return 0;
}
