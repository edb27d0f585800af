/*
 * Gives an agent a view: lens values from its properties, and conversions between world, camera
 * and screen space. SetupAgent creates the camera, SetAgent binds the property callbacks, and
 * those feed SetFOV, the clip distances and SetPush. Position and rotation are not stored here but
 * read from the agent's node at each conversion. Screen conversions also need the client size from
 * the installed source. Camera space looks along +z, with +x towards the left of the screen and +y
 * towards the top.
 */
#include "scene/Camera.h"

#include <cmath>

#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "resource/WeakPointerDB.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"

namespace {

// While null, GetClientArea answers eNone and SetFOV builds no planes.
Camera::ClientSizeFunction sClientSize = nullptr;

} // namespace

void Camera::SetClientSizeSource(ClientSizeFunction function) {
    sClientSize = function;
}

Camera::Camera() {
    mWeakPointerID = WeakPointerDB<Camera>::Instance().Allocate(this);
}

// The copy takes a weak id of its own, so a WeakPtr to the original never resolves to it. It
// shares the agent and the present values but registers no callbacks, so later property changes
// reach only the original.
Camera::Camera(const Camera &other)
    : WeakPointerID(), mpAgent(other.mpAgent), mHFOV(other.mHFOV), mNearClip(other.mNearClip),
      mFarClip(other.mFarClip), mbPushed(other.mbPushed) {
    for (int32_t i = 0; i < kPlaneCount; ++i)
        mFrustumPlanes[i] = other.mFrustumPlanes[i];
    mWeakPointerID = WeakPointerDB<Camera>::Instance().Allocate(this);
}

Camera::~Camera() {
    // The pop comes first because the scene is reached through mpAgent, which is cleared below.
    // This relies on the agent releasing its components while it still has its scene and runtime
    // set.
    if (mbPushed) {
        if (Scene *scene = mpAgent ? mpAgent->GetScene() : nullptr)
            scene->PopCamera(this);
        mbPushed = false;
    }
    if (mpAgent) {
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
        mpAgent = nullptr;
    }
    if (mWeakPointerID != 0)
        WeakPointerDB<Camera>::Instance().Release(mWeakPointerID, this);
}

// Agents that do not inherit the camera prototype are left unchanged. SetAgent runs before the
// node receives the camera, so the property values are already applied, and a "Camera Push"
// already made, when it is attached.
void Camera::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Camera)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    auto *camera = new Camera;
    camera->SetAgent(agent);
    node->AddObjData(camera, String());
}

// These four keys are the ones SetAgent listens to; a renamed key must change in both places.
void Camera::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue("Field of View", 60.0f);
    set.SetKeyValue("Clip Plane - Near", 0.01f);
    set.SetKeyValue("Clip Plane - Far", 200.0f);
    set.SetKeyValue("Camera Push", d_bool(false));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Camera), set);
}

void Camera::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    props->AddCallback<float>("Field of View", this, &Camera::SetFOV);
    props->AddCallback<float>("Clip Plane - Near", this, &Camera::SetNearClip);
    props->AddCallback<float>("Clip Plane - Far", this, &Camera::SetFarClip);
    props->AddCallback<d_bool>("Camera Push", this, &Camera::SetPush);
    // Without this call the camera would keep its constructed values until a key next changed.
    props->CallAllCallbacks(this);
}

// Width and height are set unless the answer is eNone; focal may be relied on only with eUsable.
// The field of view is horizontal, and the angle itself is divided by the aspect ratio: 60 degrees
// at 1280x720 gives 33.75 vertically, and focal = 360 / tan(16.875 degrees), about 1187 pixels.
Camera::ClientArea Camera::GetClientArea(float &width, float &height, float &focal) const {
    int32_t w = 0, h = 0;
    if (!sClientSize || !sClientSize(w, h))
        return ClientArea::eNone;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    if (w <= 0 || h <= 0)
        return ClientArea::eEmpty;
    const float verticalFOV = mHFOV / (width / height);
    const float halfTan = std::tan(verticalFOV * kDegreesToRadians * 0.5f);
    focal = height * 0.5f / halfTan;
    // Written as a negated test so that NaN fails too. A zero angle, or a vertical angle of 180
    // degrees up to 360, is also refused.
    if (!(halfTan > 0.0f) || !std::isfinite(focal))
        return ClientArea::eEmpty;
    return ClientArea::eUsable;
}

// The angle is kept even without a usable client area, but the side planes then stay as they were.
// They are built from the client size at this call, while GetClientArea asks for it anew each
// time.
void Camera::SetFOV(float degrees) {
    mHFOV = degrees;
    int32_t w = 0, h = 0;
    if (!sClientSize || !sClientSize(w, h) || w <= 0 || h <= 0)
        return;
    const float horizontal = mHFOV * kDegreesToRadians;
    const float vertical = mHFOV / (static_cast<float>(w) / static_cast<float>(h)) * kDegreesToRadians;
    const float ch = std::cos(horizontal * 0.5f), sh = std::sin(horizontal * 0.5f);
    const float cv = std::cos(vertical * 0.5f), sv = std::sin(vertical * 0.5f);
    // Each side plane passes through the camera's origin, its normal pointing into the volume.
    mFrustumPlanes[ePlanePosX] = Plane(-ch, 0.0f, sh, 0.0f);
    // At 60 degrees this normal is (0.866, 0, 0.5), so at depth 10 a point passes down to x =
    // -5.77; the plane above mirrors it at +5.77.
    mFrustumPlanes[ePlaneNegX] = Plane(ch, 0.0f, sh, 0.0f);
    mFrustumPlanes[ePlanePosY] = Plane(0.0f, -cv, sv, 0.0f);
    mFrustumPlanes[ePlaneNegY] = Plane(0.0f, cv, sv, 0.0f);
}

void Camera::SetPush(d_bool pushed) {
    // Ignoring an unchanged value pairs each push with one pop, however often the callback fires.
    if (static_cast<bool>(pushed) == static_cast<bool>(mbPushed))
        return;
    mbPushed = pushed;
    Scene *scene = mpAgent ? mpAgent->GetScene() : nullptr;
    if (!scene)
        return;
    if (pushed)
        scene->PushCamera(this);
    else
        scene->PopCamera(this);
}

void Camera::Activate() {
    if (Scene *scene = mpAgent ? mpAgent->GetScene() : nullptr)
        scene->ActivateCamera(this);
}

// Without an agent or node, the camera space is taken to be the world space.
Vector3 Camera::WorldToCamera(const Vector3 &world) const {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    return node ? node->GetWorldTransform().ApplyInverse(world) : world;
}

Vector3 Camera::CameraToWorld(const Vector3 &camera) const {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    return node ? node->GetWorldTransform().Apply(camera) : camera;
}

// The point must already be in camera space. The clip distances are tested on z directly, and a
// point exactly on a boundary counts as inside.
bool Camera::IsInViewVolume(const Vector3 &v) const {
    if (v.z < mNearClip || v.z > mFarClip)
        return false;
    for (const Plane &plane : mFrustumPlanes)
        if (plane.x * v.x + plane.y * v.y + plane.z * v.z + plane.d < 0.0f)
            return false;
    return true;
}

// Returns x and y as fractions of the client area, from the top left, and the camera depth in z.
// At 1280x720 and 60 degrees, camera point (1, 0, 10) gives x = (640 - 118.7) / 1280, about 0.41,
// and y = 0.5. Points behind the camera are projected too, so callers must check for a negative z.
Vector3 Camera::WorldToScreen(const Vector3 &world) const {
    float width = 0.0f, height = 0.0f, focal = 0.0f;
    if (GetClientArea(width, height, focal) != ClientArea::eUsable)
        return Vector3();
    const Vector3 c = WorldToCamera(world);
    // A point in the camera's own plane would divide by 0.
    const float z = c.z == 0.0f ? -1e-6f : c.z;
    return Vector3((width * 0.5f - focal * c.x / z) / width, (height * 0.5f - focal * c.y / z) / height, z);
}

// Takes pixels, not the fractions WorldToScreen returns. For an unrotated camera at (0, 0, -5) and
// worldZ 0 the depth is 5, so pixel (0, 360) at 1280x720 and 60 degrees lands at x = 640 * 5 /
// 1187, about 2.7.
Vector3 Camera::ScreenToWorldPos(int32_t x, int32_t y, float worldZ) const {
    float width = 0.0f, height = 0.0f, focal = 0.0f;
    switch (GetClientArea(width, height, focal)) {
    case ClientArea::eNone:
        return Vector3();
    case ClientArea::eEmpty:
        return Vector3(0.0f, 0.0f, 1.0f);
    case ClientArea::eUsable:
        break;
    }
    // The depth is that of the world point (0, 0, worldZ), so the results for all pixels lie in
    // the plane through it that is parallel to the view plane.
    const float depth = WorldToCamera(Vector3(0.0f, 0.0f, worldZ)).z;
    const float scale = depth / focal;
    return CameraToWorld(Vector3((width * 0.5f - static_cast<float>(x)) * scale,
                                 (height * 0.5f - static_cast<float>(y)) * scale, depth));
}

Vector3 Camera::ScreenToWorldOnNearPlane(int32_t x, int32_t y) const {
    return ScreenToWorldPos(x, y, CameraToWorld(Vector3(0.0f, 0.0f, mNearClip)).z);
}

Vector3 Camera::ScreenToWorldDirection(int32_t x, int32_t y) const {
    float width = 0.0f, height = 0.0f, focal = 0.0f;
    switch (GetClientArea(width, height, focal)) {
    case ClientArea::eNone:
        return Vector3();
    case ClientArea::eEmpty:
        return Vector3(0.0f, 0.0f, 1.0f);
    case ClientArea::eUsable:
        break;
    }
    // Only the rotation is applied, as a direction has no position. The centre pixel gives (0, 0,
    // focal), the camera's forward axis. The division below cannot meet a zero length, because
    // eUsable guarantees a positive focal.
    Vector3 direction(width * 0.5f - static_cast<float>(x), height * 0.5f - static_cast<float>(y), focal);
    if (Node *node = mpAgent ? mpAgent->GetNode() : nullptr)
        direction = direction * node->GetWorldTransform().mRot;
    return direction / Length(direction);
}

// Grows in proportion to depth, so a size multiplied by it keeps its share of the view: at 60
// degrees and depth 10 it is 0.577 * 10 * 0.2, about 1.15. It is negative behind the camera.
float Camera::GetPixelScale(const Vector3 &world) const {
    return std::tan(mHFOV * kDegreesToRadians * 0.5f) * WorldToCamera(world).z * 0.2f;
}

// The depth at which one world unit spans that many pixels across: for 64 pixels at width 1280 and
// 60 degrees, 1.732 / (64 / 640) = 17.3. A result of 0 means there is no answer.
float Camera::GetDepthForPixelSize(int32_t pixels) const {
    float width = 0.0f, height = 0.0f, focal = 0.0f;
    if (pixels <= 0 || GetClientArea(width, height, focal) != ClientArea::eUsable)
        return 0.0f;
    return (1.0f / std::tan(mHFOV * kDegreesToRadians * 0.5f)) /
           (static_cast<float>(pixels) / (width * 0.5f));
}

// The planes and mbPushed are not registered; the planes are derived by SetFOV, and a value
// written to mHFOV through its description does not rebuild them.
MetaClassDescription *Camera::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Camera>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<float> fov, nearClip, farClip;
        MetaHelpers::AddMember(description, agent, "mpAgent",
                               MetaHelpers::MemberOffset<Camera>(&Camera::mpAgent));
        MetaHelpers::AddMember(description, fov, "mHFOV", MetaHelpers::MemberOffset<Camera>(&Camera::mHFOV));
        MetaHelpers::AddMember(description, nearClip, "mNearClip",
                               MetaHelpers::MemberOffset<Camera>(&Camera::mNearClip));
        MetaHelpers::AddMember(description, farClip, "mFarClip",
                               MetaHelpers::MemberOffset<Camera>(&Camera::mFarClip));
    });
}
