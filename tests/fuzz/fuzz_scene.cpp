// Fuzz target: the scene readers, picked by the first byte: a scene (".scene") loaded through its
// handle and cache, or walk boxes (".wbox") loaded likewise and then asked for paths between the
// corners of their triangles, whole and partial, as a walking agent asks.
#include "scene/PathBase.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "tests/fuzz/FuzzWorld.h"

namespace {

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
    } else if (choice.mReader == 1) {
        if (WalkBoxes *boxes = fuzz::Load<WalkBoxes>(world, choice, "wbox"))
            FindPaths(*boxes);
    }
    return 0;
}
