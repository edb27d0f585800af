#pragma once
// The navigation camera of a camera agent whose properties inherit "module_nav_cam.prop" and
// "module_camera.prop": it keeps a target agent framed, orbits it, rides a camera animation, or
// holds a scene position, and eases toward each new pose. It is an animation of three constant
// values (an "absoluteNode" position and rotation for the agent's mover, and "Field of View" for
// the agent's key of that name) played on its own agent under an internal controller; once a frame
// the current camera's navigation camera writes its new pose into them. Every navigation camera
// stands on one global list. It is the agent's unnamed object data.
#include <cstdint>

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "chore/PlaybackController.h"
#include "core/DCArray.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Polar.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/NameTable.h"
#include "meta/d_bool.h"
#include "resource/PropertySet.h"
#include "resource/WeakPtr.h"
#include "scene/Node.h"
#include "scene/ObjOwner.h"

class Agent;
class Camera;
template <class T> class AnimatedValueInterface;
template <class T> class SingleValue;

// The data know the weak agent pointer with the capacity of the agent table in its name.
ENGINE_TYPE_NAME(WeakPtr<Agent>, "class WeakPtr<class Agent,4096>");

class NavCam : public Animation, public ListNode<NavCam>, public ObjOwner {
public:
    enum Mode : int32_t {
        eNone = 1,
        eLookAt = 2,
        eOrbit = 3,
        eAnimation_Track = 4,
        eAnimation_Time = 5,
        eAnimation_Pos_ProcedualLookAt = 6,
        eScenePosition = 7,
    };

    // The mode as a key value.
    struct EnumMode {
        EnumMode() = default;
        EnumMode(Mode mode) : mVal(mode) {}

        static MetaClassDescription *InternalGetMetaClassDescription();
        // A curve of int with one key at time 0 holding the object's mode (when one is given).
        static void MetaOperation_CreateKeyFramedValue(void *pObj, const MetaClassDescription *pClass,
                                                       const MetaMemberDescription *pMember, void *pArgs);

        Mode mVal = eLookAt;
    };

    NavCam();
    // Unbinds the agent (killing the controller), leaves the list; the owned chore instance goes
    // with the object data.
    ~NavCam() override;
    NavCam(const NavCam &) = delete;
    NavCam &operator=(const NavCam &) = delete;

    // The navigation-camera module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_nav_cam.prop" with the fourteen keys and their defaults.
    static void CreateModuleProperties();
    // The fourteen keys with their defaults, in their order.
    static PropertySet ModuleProperties();

    // Binds to the agent (null unbinds): a fresh internal controller, the key callbacks, and the
    // three values applied to the agent's animation manager.
    void SetAgent(Ptr<Agent> agent);

    // Key callbacks.
    void SetMode(const EnumMode &mode) { mMode = mode.mVal; }
    void SetHomePosition(const Vector3 &position) { mHomePos = position; }
    void SetHorizontalTriggerPercentage(const float &percentage) { mHorizontalTriggerPercentage = percentage; }
    void SetVerticalTriggerPercentage(const float &percentage) { mVerticalTriggerPercentage = percentage; }
    void SetTargetAgent(const String &name);
    void SetTargetOffset(const Vector3 &offset) { mTargetOffset = offset; }
    void SetAnimationTime(const float &seconds);
    void SetDampenValue(const float &dampen) { mDampenValue = dampen; }
    void SetInterestingAgents(const DCArray<String> &agents) { mInterestingAgents = agents; }
    void SetResetOnActivate(const d_bool &reset);
    // Clamped into [mOrbitMin, mOrbitMax] per component; the maximum wins when the limits cross.
    void SetOrbitOffset(const Polar &offset);
    void SetOrbitMin(const Polar &limit) { mOrbitMin = limit; }
    void SetOrbitMax(const Polar &limit) { mOrbitMax = limit; }
    // Binds the animation, or the instance for this agent of the chore, that the handles yield; the
    // instance made for a previous chore goes.
    void SetAnimation(AnimOrChore animOrChore);
    // Binds a navigation animation (null unbinds): the controller takes its length, and its
    // "absoluteNode" position and rotation and "Field of View" values are looked up. The name is
    // the one its messages give.
    void BindAnimation(Animation *animation, const String &name);

    // Every camera snaps at its next update (where it resets on activation); the next presented
    // frame is skipped.
    static void ResetAll();
    // Sets the pending reset to snap; a snap updates at once.
    void Settle(bool snap);
    bool IsSettled() const { return !mbMoving; }

    // The frame's update of every camera, head first.
    static void UpdateAll();
    // Updates the camera while it is its scene's current camera.
    void PeriodicCall();
    void Update();
    // The time at which the bound animation's pose frames the point best.
    float FindBestAnimationTime(const Vector3 &targetPoint);

    // Filled by the render device: skips the next present.
    static void SetPresentSkipHook(void (*hook)());

    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static const LinkedList<NavCam> &GetNavCamList();
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    EnumMode mMode;
    Vector3 mHomePos;
    bool mbTargetResolved = false;
    String mTargetAgentName;
    WeakPtr<Agent> mpTarget;
    Ptr<Node> mpTargetNode;
    Vector3 mTargetOffset;
    Camera *mpCamera = nullptr;
    Ptr<PlaybackController> mpController;
    SingleValue<Vector3> *mpPositionValue = nullptr;
    SingleValue<Quaternion> *mpRotationValue = nullptr;
    SingleValue<float> *mpFieldOfViewValue = nullptr;
    DCArray<String> mInterestingAgents;
    bool mbResetOnActivate = true;
    bool mbResetPending = true;
    d_bool mbMoving = false;
    AnimOrChore mhNavCamAnim;
    Animation *mpNavAnimation = nullptr;
    float mAnimationTime = 0.0f;
    AnimatedValueInterface<Vector3> *mpAnimPosition = nullptr;
    AnimatedValueInterface<Quaternion> *mpAnimRotation = nullptr;
    AnimatedValueInterface<float> *mpAnimFieldOfView = nullptr;
    float mHorizontalTriggerPercentage = 0.25f;
    float mVerticalTriggerPercentage = 0.25f;
    float mDampenValue = 5.0f;
    float mMinMoveAmount = 0.1f;
    float mMinRotateAmount = 1.5f;
    Polar mOrbitPos = Polar(1.0f, 0.0f, 0.0f);
    Polar mOrbitMax = Polar(1.0f, 0.0f, 0.0f);
    Polar mOrbitMin = Polar(1.0f, 0.0f, 0.0f);

private:
    // Deletes the chore agent instance this camera owns, if any.
    void DropChoreInstance();
    // The value at the internal controller: its time, weighted by both contributions.
    template <class T> bool Evaluate(AnimatedValueInterface<T> *value, T &result, float &contribution);
};
