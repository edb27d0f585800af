#pragma once
// The camera component: it makes its agent a point of view. The agent's node places it: the camera
// looks along the node's +z, +y is up and +x points to the left of the window. The camera adds the
// horizontal field of view, the clip distances and the four side planes of its view volume, and
// converts between world positions and positions in the game window's client area (fractions, or
// pixels with y growing downward). Camera layers refer to cameras weakly, through the weak id every
// camera takes from WeakPointerDB<Camera> while it lives.
#include <cstdint>

#include "core/Plane.h"
#include "core/Ptr.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"
#include "resource/WeakPointerID.h"

class Agent;
class MetaClassDescription;

class Camera : public WeakPointerID {
public:
    // The game window's client size in pixels; false while there is no game window. The layer that
    // owns the window installs it when it starts and clears it when it stops.
    using ClientSizeFunction = bool (*)(int32_t &width, int32_t &height);
    static void SetClientSizeSource(ClientSizeFunction function);

    // The side planes, in the order of mFrustumPlanes.
    enum : int32_t { ePlanePosX, ePlaneNegX, ePlanePosY, ePlaneNegY, kPlaneCount };

    Camera();
    // The copy takes a weak-pointer slot of its own; every other field is copied.
    Camera(const Camera &other);
    virtual ~Camera();
    Camera &operator=(const Camera &) = delete;

    // The camera module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_camera.prop" with the four keys and their defaults.
    static void CreateModuleProperties();

    // Binds the camera to the agent's keys and runs their callbacks at once.
    void SetAgent(Ptr<Agent> agent);
    // Key callbacks.
    void SetFOV(float degrees);
    void SetNearClip(float distance) { mNearClip = distance; }
    void SetFarClip(float distance) { mFarClip = distance; }
    void SetPush(d_bool pushed);
    // The camera becomes the only camera of its scene's own layer.
    void Activate();

    // Camera space is the space of the agent's node.
    Vector3 WorldToCamera(const Vector3 &world) const;
    Vector3 CameraToWorld(const Vector3 &camera) const;
    // A camera-space point within the clip distances (both included) and on the inner side of
    // every side plane.
    bool IsInViewVolume(const Vector3 &camera) const;
    // Window fractions (x to the right, y downward) and the camera-space depth as z; (0, 0, 0)
    // without a usable client area.
    Vector3 WorldToScreen(const Vector3 &world) const;
    // The world point under a client pixel at the depth of the world point (0, 0, worldZ).
    // (0, 0, 0) without a game window, (0, 0, 1) for an empty client area.
    Vector3 ScreenToWorldPos(int32_t x, int32_t y, float worldZ) const;
    Vector3 ScreenToWorldOnNearPlane(int32_t x, int32_t y) const;
    // The unit world direction of the ray through a client pixel; (0, 0, 0) without a game window,
    // (0, 0, 1) for an empty client area.
    Vector3 ScreenToWorldDirection(int32_t x, int32_t y) const;
    // Perspective scale at a world position, measured with the horizontal field of view.
    float GetPixelScale(const Vector3 &world) const;
    // The depth at which one world unit spans that many pixels across the window; 0 without a
    // usable client area or for no pixels.
    float GetDepthForPixelSize(int32_t pixels) const;

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    float mHFOV = 60.0f;
    float mNearClip = 0.01f;
    float mFarClip = 200.0f;
    Plane mFrustumPlanes[kPlaneCount];
    d_bool mbPushed = false;

private:
    enum class ClientArea { eNone, eEmpty, eUsable };
    // The client size and the focal length in pixels, (H / 2) / tan(vFOV / 2) with
    // vFOV = mHFOV / (W / H). An area of no width or height, or a field of view that gives no
    // finite positive focal length, is empty: nothing may be divided by it.
    ClientArea GetClientArea(float &width, float &height, float &focal) const;
};
