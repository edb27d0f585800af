#pragma once
// One named level of a scene's camera stack: cameras referred to weakly, the front entry on top.
// A destroyed camera's entries are dropped the next time the top is asked for.
#include <cstddef>

#include "core/HeldForScripts.h"
#include "core/List.h"
#include "core/ListNode.h"
#include "core/String.h"
#include "resource/WeakPtr.h"

class Camera;
class Scene;

class CameraLayer : public ListNode<CameraLayer> {
public:
    CameraLayer() = default;
    CameraLayer(const CameraLayer &) = delete;
    CameraLayer &operator=(const CameraLayer &) = delete;

    // The front live camera; dead entries in front of it are removed. Null for an empty layer.
    Camera *GetTopCamera();
    // Nothing for null or for the camera already on top; true when an entry was added.
    bool PushCamera(Camera *camera);
    // The camera becomes the layer's only entry; null empties the layer.
    void SetOnlyCamera(Camera *camera);
    // Every entry of the camera.
    void RemoveCamera(Camera *camera);
    // The only camera becomes the nameless camera of the scene's agent of that name; no such
    // record empties the layer, a record without agent changes nothing.
    void SetCameraAgent(const String &agentName);

    Scene *mpScene = nullptr;
    String mName;
    List<WeakPtr<Camera>> mCameras;
    // What one entry holds (the list's node).
    static constexpr size_t kEntryBytes = sizeof(WeakPtr<Camera>) + 2 * sizeof(void *);
    // The entries a script pushed, charged to the scripts' memory limit: each entry that goes gives
    // an entry's charge back (never more than was charged), the rest goes with the layer.
    HeldForScripts::Holding mHeldForScripts;

private:
    void EntriesGone(size_t count) {
        if (mHeldForScripts.Bytes()) [[unlikely]]
            mHeldForScripts.Drop(count * kEntryBytes);
    }
};
