// Fuzz target: the scene readers, picked by the first byte: a scene (".scene") loaded through its
// handle and cache, or walk boxes (".wbox") loaded likewise and then asked for paths between the
// corners of their triangles, whole and partial, as a walking agent asks.
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "scene/PathBase.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

// Deriving walk boxes takes time quadratic in their triangles (every pair is compared, and each
// interior edge scans all triangles), and a stored quad of 16 bytes becomes two of them: the largest
// inputs, all quads, would take a minute each. Inputs that would make more than this many triangles
// (about a second in this build) are read for their counts only.
constexpr int32_t kMaxDerivedTris = 1024;

// The triangles the load would derive over: the stored ones and two for each quad, counted by
// reading the members alone, before any derivation.
int32_t TrianglesToDerive(const fuzz::Choice &choice) {
    const String path = fuzz::WriteInput("count.wbox", choice.mpData, choice.mSize);
    MetaStream stream;
    if (!stream.Open(path, MetaStream::eMode_Read))
        return 0;
    WalkBoxes boxes;
    Meta::MetaOperation_Serialize(&boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(), nullptr,
                                  &stream);
    return boxes.mTris.mSize + 2 * boxes.mQuads.mSize;
}

void FindPaths(WalkBoxes &boxes) {
    const int32_t tris = boxes.mTris.mSize;
    if (tris < 1)
        return;
    const Vector3 first = boxes.Corner(boxes.mTris.mpStorage[0], 0);
    const Vector3 last = boxes.Corner(boxes.mTris.mpStorage[tris - 1], 1);
    const Vector3 middle = boxes.Corner(boxes.mTris.mpStorage[tris / 2], 2);
    WalkPath path;
    boxes.FindPath(first, last, 0.0f, &path, false);
    path.GetPositionAtDistance(path.GetTotalLength() * 0.5f);
    path.Clear();
    boxes.FindPath(middle, first + Vector3(100.0f, 0.0f, 100.0f), 0.25f, &path, true);
    path.GetPositionAtDistance(path.GetTotalLength() * 0.5f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Start();
    fuzz::DescribeKeyClasses();
    fuzz::StartDevice();
    const fuzz::Choice choice = fuzz::Choose(data, size, 2);
    fuzz::World world;
    if (choice.mReader == 0) {
        fuzz::Load<Scene>(world, choice, "scene");
    } else if (choice.mReader == 1 && TrianglesToDerive(choice) <= kMaxDerivedTris) {
        if (WalkBoxes *boxes = fuzz::Load<WalkBoxes>(world, choice, "wbox"))
            FindPaths(*boxes);
    }
    return 0;
}
