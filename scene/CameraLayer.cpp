/*
 * Keeps a scene layer's cameras as weak entries, the top one in front. Looking up the top drops
 * dead entries only as far as the first live one, so a dead entry further back still counts in the
 * list's size. Wherever entries leave, EntriesGone gets their number, which keeps the script
 * charge in step.
 */
#include "scene/CameraLayer.h"

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

Camera *CameraLayer::GetTopCamera() {
    while (!mCameras.empty()) {
        if (Camera *camera = mCameras.front().Get())
            return camera;
        mCameras.pop_front();
        EntriesGone(1);
    }
    return nullptr;
}

bool CameraLayer::PushCamera(Camera *camera) {
    // A camera further down can be pushed again and then stands in the list twice.
    if (!camera || GetTopCamera() == camera)
        return false;
    mCameras.emplace_front(camera);
    return true;
}

void CameraLayer::SetOnlyCamera(Camera *camera) {
    if (mCameras.size() == 1 && camera && GetTopCamera() == camera)
        return;
    EntriesGone(mCameras.size());
    mCameras.clear();
    PushCamera(camera);
}

void CameraLayer::RemoveCamera(Camera *camera) {
    if (!camera)
        return;
    const uint32_t id = camera->GetWeakPointerID();
    for (WeakPtr<Camera> &entry : mCameras) {
        if (entry.mpObject == camera && entry.mWeakPointerID == id) {
            const size_t before = mCameras.size();
            mCameras.remove_if([id](const WeakPtr<Camera> &other) { return other.mWeakPointerID == id; });
            EntriesGone(before - mCameras.size());
            // The removal has freed the node this loop stands on, so the walk must end here.
            return;
        }
    }
}

void CameraLayer::SetCameraAgent(const String &agentName) {
    Scene::AgentInfo *info = mpScene ? mpScene->FindAgentInfo(agentName) : nullptr;
    if (!info) {
        SetOnlyCamera(nullptr);
        return;
    }
    if (!info->mpAgent)
        return;
    Node *node = info->mpAgent->GetNode();
    // A missing node or camera passes null on, which empties the layer.
    SetOnlyCamera(node ? node->GetObjData<Camera>(String(), false) : nullptr);
}
