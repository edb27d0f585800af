/*
 * Steers a camera by acting as an animation on its own agent: Update writes position, rotation and
 * field of view into three values, which a private looping controller plays through the node's
 * animation manager. SetAgent binds the property keys, whose callbacks store the settings and pick
 * the animation to follow. Each frame PeriodicCall lets just the camera that is active in its
 * scene update; the others stop and may ask for a reset. Update finds the target point, decides
 * whether the camera has to move, works out a goal pose for the mode and then eases toward it or
 * snaps. mbMoving carries an unfinished move into the next frame.
 */
#include "scene/NavCam.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimationManager.h"
#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Mover.h"
#include "scene/Scene.h"
#include "scene/SingleValue.h"
#include "script/FrameTime.h"

namespace {

// Compared with a squared length, so a home position counts once it is more than 0.01 from the
// origin.
constexpr float kHomeMinLengthSquared = 0.0001f;
constexpr double kDegreesPerRadian = 57.29578;
// Starting value for both the best time and the best error of the search, above what a real sample
// is expected to give.
constexpr float kNoSample = 9999999.0f;
constexpr int32_t kSearchPasses = 4;
const Vector3 kForward(0.0f, 0.0f, 1.0f);

LinkedList<NavCam> &NavCams() {
    static LinkedList<NavCam> list;
    return list;
}

using PresentSkipHook = void (*)();
constinit PresentSkipHook sPresentSkipHook = nullptr;

// Returns the node's unnamed manager and makes one when there is none, so callers can use the
// result without a test.
AnimationManager *ManagerOf(Node &node) {
    MetaClassDescription *description = MetaClassDescription_Typed<AnimationManager>::GetMetaClassDescription();
    if (ObjOwner::ObjData *record = node.FindRecord(description, String::EmptyString()))
        if (record->mpObject)
            return static_cast<AnimationManager *>(record->mpObject);
    return node.AddObjData(static_cast<AnimationManager *>(description->New()), String::EmptyString());
}

// The first value of the class and exactly the name, in the animation's value order.
template <class T> AnimatedValueInterface<T> *FindTypedValue(Animation &animation, const char *name) {
    MetaClassDescription *valueClass = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    for (int32_t i = 0; i < animation.mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation.mValues.mpStorage[i];
        // Position and rotation curves can share the name "absoluteNode", so the name alone is not
        // enough. The class test is also what makes the cast below valid.
        if (value && value->GetValueClassDescription() == valueClass && value->mName == name)
            return static_cast<AnimatedValueInterface<T> *>(value);
    }
    return nullptr;
}

// The cast is unchecked: T has to be the value's own class, which FindTypedValue ensures for the
// curves it returns.
template <class T> T ValueOf(AnimationValueInterfaceBase *value) { return *static_cast<const T *>(value->GetValue()); }

// Places the node so that its world position is the given one.
void SetWorldPosition(Node &node, const Vector3 &position) {
    Vector3 local = position;
    if (node.mpParent) {
        const Transform &parent = node.mpParent->GetWorldTransform();
        // Undoes the parent's translation first and its rotation second. With an unturned parent
        // at x = 1, a world x of 3 becomes a local x of 2.
        local = (position - parent.mTrans) * parent.mRot.Conjugate();
    }
    node.SetLocalPosition(local);
}

void Log(const String &text) {
    if (ConsoleBase *console = ConsoleFor())
        *console << text.c_str();
}

} // namespace

// ---- Construction and binding ----

NavCam::NavCam() {
    mpPositionValue = new SingleValue<Vector3>(Vector3(0.0f, 0.0f, 0.0f));
    mpRotationValue = new SingleValue<Quaternion>(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    mpFieldOfViewValue = new SingleValue<float>(0.0f);
    // The mover sorts values by these names and by class, so both placement values must be called
    // exactly "absoluteNode".
    mpPositionValue->mName = "absoluteNode";
    mpRotationValue->mName = "absoluteNode";
    mpFieldOfViewValue->mName = "Field of View";
    mpPositionValue->mFlags |= AnimationValueInterfaceBase::kMoverValue;
    mpRotationValue->mFlags |= AnimationValueInterfaceBase::kMoverValue;
    // The field of view starts disabled and is switched on by BindAnimation when an animation
    // brings its own curve, so otherwise the camera's own setting is not driven.
    mpFieldOfViewValue->mFlags |= AnimationValueInterfaceBase::kPropertyValue | AnimationValueInterfaceBase::kDisabled;
    AddValue(mpPositionValue);
    AddValue(mpRotationValue);
    AddValue(mpFieldOfViewValue);
    NavCams().AddTail(this);
}

NavCam::~NavCam() {
    // Unbinding comes first: it kills the controller that plays this object and drops the key
    // callbacks that point at it, while the members are still whole.
    SetAgent(nullptr);
    NavCams().Remove(this);
    mpPositionValue = nullptr;
    mpRotationValue = nullptr;
    mpFieldOfViewValue = nullptr;
    mpNavAnimation = nullptr;
    mpAnimPosition = nullptr;
    mpAnimRotation = nullptr;
    mpAnimFieldOfView = nullptr;
    mpController = nullptr;
    mpCamera = nullptr;
    mpTargetNode = nullptr;
    mpAgent = nullptr;
}

const LinkedList<NavCam> &NavCam::GetNavCamList() { return NavCams(); }

void NavCam::SetPresentSkipHook(void (*hook)()) { sPresentSkipHook = hook; }

void NavCam::SetupAgent(Ptr<Agent> &agent) {
    // Both prototypes are required, because the camera part supplies the Camera that SetAgent
    // looks up.
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_NavCam)) ||
        !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Camera)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    // The mover and the manager are put on the node before SetAgent, which starts playing the
    // camera's values there at once.
    node->GetObjData<Mover>(String::EmptyString(), true);
    ManagerOf(*node);
    auto *navCam = new NavCam;
    node->AddObjData(navCam, String::EmptyString());
    navCam->SetAgent(agent);
}

PropertySet NavCam::ModuleProperties() {
    PropertySet set;
    set.SetKeyValue("NavCam - Mode", EnumMode(eLookAt));
    set.SetKeyValue("NavCam - Home Position", Vector3(0.0f, 0.0f, 0.0f));
    set.SetKeyValue("NavCam - Trigger Horizontal Percentage", 0.4f);
    set.SetKeyValue("NavCam - Trigger Vertical Percentage", 0.4f);
    set.SetKeyValue("NavCam - Target Agent", String());
    set.SetKeyValue("NavCam - Target Offset", kForward * 0.5f);
    set.SetKeyValue("NavCam - Orbit Offset", Polar(1.0f, 0.0f, 0.0f));
    // The smallest radius stays just above zero, so an orbit never puts the camera exactly on the
    // target; the angle limits are wide enough to leave ordinary angles alone.
    set.SetKeyValue("NavCam - Orbit Min", Polar(0.0001f, -99999.0f, -99999.0f));
    set.SetKeyValue("NavCam - Orbit Max", Polar(9999.0f, 99999.0f, 99999.0f));
    set.SetKeyValue("NavCam - Animation", AnimOrChore());
    set.SetKeyValue("NavCam - Animation Time", 0.0f);
    set.SetKeyValue("NavCam - Dampen", 5.0f);
    set.SetKeyValue("NavCam - Interesting Agents", DCArray<String>());
    set.SetKeyValue("NavCam - Reset on Activate", d_bool(true));
    return set;
}

void NavCam::CreateModuleProperties() {
    PropertySet set = ModuleProperties();
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_NavCam), set);
}

void NavCam::SetAgent(Ptr<Agent> agent) {
    if (mpController) {
        Ptr<PlaybackController> controller = mpController;
        // The member is cleared before the kill, so whatever the kill calls back into finds no
        // controller here.
        mpController = nullptr;
        controller->Kill();
    }
    // The old agent's properties must let go of this object before mpAgent is replaced, as the old
    // set can't be reached from here afterwards.
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    mpAgent = agent;
    Node *node = agent ? agent->GetNode() : nullptr;
    if (!node)
        return;
    // The camera and the controller are set up before the keys run, because the animation
    // callbacks read both.
    mpCamera = node->GetObjData<Camera>(String::EmptyString(), false);
    mpController = new PlaybackController;
    mpController->SetName(agent->GetName() + " - Internal NavCam conroller");
    // Ranks the camera's own values below those of controllers with ordinary priorities, so an
    // animation played on the agent can take precedence.
    mpController->SetPriority(-1000);
    // A placeholder length; BindAnimation replaces it with the length of the animation that is
    // bound.
    mpController->SetLength(1.0f);
    mpController->mFlags.mFlags |= PlaybackController::kLooping;
    // Held until Update plays it for a mode that needs it.
    mpController->Stop();

    // The values start at the node's present world placement, so the first frame they are played
    // does not throw the camera to the origin.
    const Transform &world = node->GetWorldTransform();
    mpPositionValue->mValue = world.mTrans;
    mpRotationValue->mValue = world.mRot;
    if (mpAnimFieldOfView && mpCamera)
        mpFieldOfViewValue->mValue = mpCamera->mHFOV;

    if (PropertySet *props = agent->GetProps().GetObject()) {
        props->AddCallback<EnumMode>("NavCam - Mode", this, &NavCam::SetMode);
        props->AddCallback<Vector3>("NavCam - Home Position", this, &NavCam::SetHomePosition);
        props->AddCallback<float>("NavCam - Trigger Horizontal Percentage", this,
                                  &NavCam::SetHorizontalTriggerPercentage);
        props->AddCallback<float>("NavCam - Trigger Vertical Percentage", this, &NavCam::SetVerticalTriggerPercentage);
        props->AddCallback<String>("NavCam - Target Agent", this, &NavCam::SetTargetAgent);
        props->AddCallback<Vector3>("NavCam - Target Offset", this, &NavCam::SetTargetOffset);
        props->AddCallback<AnimOrChore>("NavCam - Animation", this, &NavCam::SetAnimation);
        props->AddCallback<float>("NavCam - Animation Time", this, &NavCam::SetAnimationTime);
        props->AddCallback<float>("NavCam - Dampen", this, &NavCam::SetDampenValue);
        props->AddCallback<DCArray<String>>("NavCam - Interesting Agents", this, &NavCam::SetInterestingAgents);
        props->AddCallback<d_bool>("NavCam - Reset on Activate", this, &NavCam::SetResetOnActivate);
        props->AddCallback<Polar>("NavCam - Orbit Offset", this, &NavCam::SetOrbitOffset);
        props->AddCallback<Polar>("NavCam - Orbit Min", this, &NavCam::SetOrbitMin);
        props->AddCallback<Polar>("NavCam - Orbit Max", this, &NavCam::SetOrbitMax);
        // Runs the callbacks with the values the keys hold now, so the settings are in place
        // before the first update.
        props->CallAllCallbacks(this);
    }

    // Applied last, when the values and the controller are ready. From here on the manager plays
    // this object like any other animation on the node.
    AnimationManager *manager = ManagerOf(*node);
    manager->mpAgent = agent;
    manager->ApplyAnimation(mpController, this, AnimationManager::kAllTargets);
}

// ---- Key callbacks ----

void NavCam::SetTargetAgent(const String &name) {
    // Only the name is kept. The agent is looked up in PeriodicCall once this camera is active, so
    // the target may be created after the key is set.
    mTargetAgentName = name;
    mbTargetResolved = false;
}

void NavCam::SetAnimationTime(const float &seconds) {
    // The stored time is what the eAnimation_Time mode goes by; Update clamps it to the
    // animation's length before use.
    mAnimationTime = seconds;
    if (mpController)
        mpController->SetTime(seconds);
}

void NavCam::SetResetOnActivate(const d_bool &reset) {
    mbResetOnActivate = reset;
    // Switching the key on also asks for a reset now, so the next update snaps instead of easing
    // from the old place.
    mbResetPending = reset;
}

void NavCam::SetOrbitOffset(const Polar &offset) {
    // The lower limit is applied first and the upper one second, so the upper one wins if they
    // cross. With limits 0.0001 and 9999, a radius of 0 becomes 0.0001.
    mOrbitPos.mR = std::min(std::max(offset.mR, mOrbitMin.mR), mOrbitMax.mR);
    mOrbitPos.mTheta = std::min(std::max(offset.mTheta, mOrbitMin.mTheta), mOrbitMax.mTheta);
    mOrbitPos.mPhi = std::min(std::max(offset.mPhi, mOrbitMin.mPhi), mOrbitMax.mPhi);
}

// Deletes the chore instance that SetAnimation stored on this object, if there is one. Pointers to
// its curves must be cleared beforehand.
void NavCam::DropChoreInstance() {
    MetaClassDescription *description = MetaClassDescription_Typed<ChoreAgentInst>::GetMetaClassDescription();
    ObjData *record = FindRecord(description, String::EmptyString());
    if (!record)
        return;
    // The record leaves the list before its object is deleted, so a lookup made during the
    // deletion can't find it.
    mObjDataList.Remove(record);
    NoteObjDataChanged();
    if (record->mpObject)
        record->mpClassDescription->Delete(record->mpObject);
    delete record;
}

void NavCam::SetAnimation(AnimOrChore animOrChore) {
    mhNavCamAnim = animOrChore;
    // Clears the curve pointers first, because they may lead into the chore instance that the next
    // line deletes.
    BindAnimation(nullptr, String());
    DropChoreInstance();
    // An animation takes precedence; the chore is looked at only when the handle gives no
    // animation.
    Animation *animation = animOrChore.mhAnim.GetObject();
    if (!animation) {
        Chore *chore = animOrChore.mhChore.GetObject();
        if (!chore || !mpAgent)
            return;
        // A chore can animate many agents, so the camera needs the entry with its own agent's
        // name. Without one it stays unbound and the miss is logged.
        const int32_t index = chore->FindAgent(mpAgent->GetName());
        if (index < 0) {
            Log("SetAnimation: \"" + chore->mName + "\" does not have an agent \"" + mpAgent->GetName() + "\".\n");
            return;
        }
        ChoreAgentInst *instance = chore->CreateAgentInstance(chore->GetAgent(index), mpAgent, mpController);
        // Kept as this object's own data, which is where DropChoreInstance looks for it when the
        // animation changes.
        AddObjData(instance, String::EmptyString());
        animation = instance;
    }
    BindAnimation(animation, animOrChore.GetName());
}

// Passing null just unbinds: the three curves are cleared and the controller's length stays as it
// was.
void NavCam::BindAnimation(Animation *animation, const String &name) {
    mpNavAnimation = animation;
    mpAnimPosition = nullptr;
    mpAnimRotation = nullptr;
    mpAnimFieldOfView = nullptr;
    if (!animation)
        return;
    if (mpController)
        mpController->SetLength(animation->mLength);
    mpAnimPosition = FindTypedValue<Vector3>(*animation, "absoluteNode");
    mpAnimRotation = FindTypedValue<Quaternion>(*animation, "absoluteNode");
    mpAnimFieldOfView = FindTypedValue<float>(*animation, "Field of View");
    // A missing curve is logged but does not undo the binding. Update tests each curve by itself
    // and uses the ones that are there.
    if (!mpAnimPosition || !mpAnimRotation)
        Log("SetAnimation:\"" + name + "\" does not have absoulte position and rotations data!\n");
    // The output takes over the camera's present angle before it is enabled, so switching it on
    // does not make the view jump.
    if (mpAnimFieldOfView) {
        if (mpCamera)
            mpFieldOfViewValue->mValue = mpCamera->mHFOV;
        mpFieldOfViewValue->mFlags &= ~AnimationValueInterfaceBase::kDisabled;
    } else {
        mpFieldOfViewValue->mFlags |= AnimationValueInterfaceBase::kDisabled;
    }
}

// ---- Resets ----

void NavCam::ResetAll() {
    // Only marks the cameras; each acts on the mark in its next update, and one that is not active
    // keeps it until it becomes so.
    for (NavCam *camera = NavCams().mpHead; camera; camera = camera->mpNext)
        camera->mbResetPending = true;
    if (sPresentSkipHook)
        sPresentSkipHook();
}

void NavCam::Settle(bool snap) {
    // Update reads the flag, so it is set before the call. It stays set afterwards until
    // PeriodicCall next finishes an update; passing false merely cancels a pending reset.
    mbResetPending = snap;
    if (snap)
        Update();
}

// ---- The frame's update ----

void NavCam::UpdateAll() {
    for (NavCam *camera = NavCams().mpHead; camera; camera = camera->mpNext)
        camera->PeriodicCall();
}

void NavCam::PeriodicCall() {
    Agent *agent = mpAgent;
    Ptr<Node> node = agent ? agent->GetNode() : nullptr;
    Scene *scene = agent ? agent->GetScene() : nullptr;
    Camera *current = scene ? scene->GetActiveCamera() : nullptr;
    if (!node || !current)
        return;
    // Another camera is on screen, so this one stops playing. With reset on activate it also marks
    // itself, and so snaps to its goal when it comes back instead of drifting in from a stale
    // pose.
    if (current->mpAgent.get() != agent) {
        if (mpController)
            mpController->Stop();
        if (mbResetOnActivate)
            mbResetPending = true;
        return;
    }
    if (!mbTargetResolved) {
        if (!mTargetAgentName.empty()) {
            mpTarget = Agent::FindAgent(mTargetAgentName).get();
            if (!mpTarget.mpObject)
                Log("PeriodicCall: Unable to find \"" + mTargetAgentName + "\"\n");
        }
        // One try per name: a failed lookup is logged once and not repeated each frame.
        // SetTargetAgent opens the way for another try.
        mbTargetResolved = true;
    }
    Update();
    // Cleared after the update, which needs the flag both to open the trigger gate and to skip the
    // easing.
    mbResetPending = false;
}

template <class T> bool NavCam::Evaluate(AnimatedValueInterface<T> *value, T &result, float &contribution) {
    PlaybackController *controller = mpController;
    // On failure the result and the contribution are left untouched, so callers set their fallback
    // beforehand.
    if (!value || !controller || !controller->GetActive())
        return false;
    value->ComputeValue(controller->GetTime());
    // The curve's weight and the controller's multiply: 0.5 and 0.5 give 0.25.
    contribution = value->GetContribution() * controller->GetContribution();
    result = ValueOf<T>(value);
    return true;
}

void NavCam::Update() {
    Agent *agent = mpAgent;
    Node *node = agent ? agent->GetNode() : nullptr;
    PlaybackController *controller = mpController;
    if (!node || !controller)
        return;
    Scene *scene = agent->GetScene();
    Camera *current = scene ? scene->GetActiveCamera() : nullptr;
    // Snapping needs both flags. A pending reset with reset on activate switched off still starts
    // a move, but an eased one.
    const bool easing = !(mbResetOnActivate && mbResetPending);
    // The averaged frame time makes the easing rate per second; a long frame or a large rate must
    // never carry the camera past its goal.
    const float ease = std::clamp(gAverageFrameTime * mDampenValue, 0.0f, 1.0f);

    // Target point: the target's placement this frame, its mover applied without time passing.
    Agent *target = mpTarget.Get();
    Node *targetNode = target ? target->GetNode() : nullptr;
    Vector3 targetPoint(0.0f, 0.0f, 0.0f);
    if (targetNode) {
        if (Mover *mover = targetNode->GetObjData<Mover>(String::EmptyString(), false))
            mover->Update(0.0f);
        const Transform &place = targetNode->GetWorldTransform();
        // The offset turns with the target: (0, 0, 0.5) is a point half a unit ahead of it,
        // whichever way it faces.
        targetPoint = place.mTrans + mTargetOffset * place.mRot;
    }
    bool triggered = mbResetPending;
    if (current) {
        // The target may move freely in the middle of the screen. With both percentages at 0.4
        // that middle runs from 0.4 to 0.6, so a target at x = 0.35 starts a move. From 0.5 upward
        // hardly a point is left that does not trigger.
        const Vector3 screen = current->WorldToScreen(targetPoint);
        triggered = triggered || screen.x < mHorizontalTriggerPercentage ||
                    screen.x > 1.0f - mHorizontalTriggerPercentage || screen.y < mVerticalTriggerPercentage ||
                    screen.y > 1.0f - mVerticalTriggerPercentage;
    }

    // Set by the one mode that follows its time every frame, wherever the target stands on screen.
    bool pastGate = false;
    switch (mMode.mVal) {
    case eNone:
        controller->Stop();
        break;
    case eLookAt:
    case eOrbit:
    case eScenePosition:
        controller->Play();
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProcedualLookAt:
        // Playing comes before the search, whose samples go through Evaluate, and that gives
        // nothing for an inactive controller.
        controller->Play();
        mAnimationTime = FindBestAnimationTime(targetPoint);
        // Also puts the controller back on a definite time, since the search leaves it on its last
        // sample.
        controller->SetTime(mAnimationTime);
        break;
    case eAnimation_Time:
        if (!mpNavAnimation)
            return;
        mAnimationTime = std::min(std::max(mAnimationTime, 0.0f), mpNavAnimation->mLength);
        controller->Play();
        controller->SetTime(mAnimationTime);
        pastGate = true;
        break;
    default:
        break;
    }
    // mbMoving keeps a started move going until it settles, even when the target is back in the
    // middle of the screen.
    if (!pastGate && !triggered && !mbMoving)
        return;

    // Goal field of view.
    float fieldOfView = mpCamera ? mpCamera->mHFOV : mpFieldOfViewValue->mValue;
    float animated = 0.0f;
    float weight = 0.0f;
    // A partly weighted curve is mixed with the camera's own angle: 60 toward 40 at weight 0.25
    // gives 55.
    if (Evaluate(mpAnimFieldOfView, animated, weight))
        fieldOfView = weight > AnimationValueInterfaceBase::kFullWeight
                          ? animated
                          : fieldOfView + (animated - fieldOfView) * weight;

    // Goal position.
    const Transform world = node->GetWorldTransform();
    // A home position at the origin means none is set, and the camera then starts from where it
    // stands.
    Vector3 position = LengthSquared(mHomePos) > kHomeMinLengthSquared ? mHomePos : world.mTrans;
    const bool animationTime = mMode.mVal == eAnimation_Time;
    const bool animationTrack = mMode.mVal == eAnimation_Track || mMode.mVal == eAnimation_Pos_ProcedualLookAt;
    switch (mMode.mVal) {
    case eOrbit:
        // The orbit offset is added along the world's axes, so the camera does not swing round
        // when the target turns.
        if (targetNode)
            position = targetNode->GetWorldTransform().mTrans + mOrbitPos.ToVector3();
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProcedualLookAt:
    case eAnimation_Time:
        // The tracking modes need a target to choose their time, whereas eAnimation_Time follows
        // the curve without one.
        if (mpNavAnimation && mpAnimPosition && (animationTime || (animationTrack && targetNode))) {
            mpAnimPosition->ComputeValue(controller->GetTime());
            position = ValueOf<Vector3>(mpAnimPosition);
        }
        break;
    case eScenePosition:
        if (PropertySet *sceneProps = agent->GetSceneProperties().GetObject())
            sceneProps->GetKeyValue("Scene: Start Position", position, true);
        break;
    default:
        break;
    }

    // Position easing, from where the camera stands in the world.
    bool positionSettled = true;
    if (easing) {
        const Vector3 goal = position;
        // With an averaged frame of 0.02 seconds and a dampen value of 5, ease is 0.1: from 10
        // units away the camera moves 1 and has 9 left. The move counts as settled once the rest
        // is below mMinMoveAmount.
        position = world.mTrans + (position - world.mTrans) * ease;
        positionSettled = mMinMoveAmount > Length(goal - position);
    }
    mpPositionValue->mValue = position;

    // Look point.
    Vector3 look = world.mTrans + kForward * world.mRot;
    switch (mMode.mVal) {
    case eLookAt:
        controller->Play();
        look = targetPoint;
        break;
    case eOrbit:
        if (targetNode) {
            // The eased position is already stored, so this affects the facing alone: it is worked
            // out from the full orbit point, not from the point reached this frame.
            position = targetNode->GetWorldTransform().mTrans + mOrbitPos.ToVector3();
            look = targetPoint;
        }
        break;
    case eAnimation_Track:
    case eAnimation_Time:
        if (mpNavAnimation && mpAnimRotation) {
            mpAnimRotation->ComputeValue(controller->GetTime());
            // The animated rotation is turned into a point ahead of the camera, so all modes can
            // share the facing step below.
            look = position + kForward * ValueOf<Quaternion>(mpAnimRotation);
        }
        break;
    case eAnimation_Pos_ProcedualLookAt:
        look = targetPoint;
        break;
    case eScenePosition: {
        Quaternion rotation;
        if (PropertySet *sceneProps = agent->GetSceneProperties().GetObject())
            sceneProps->GetKeyValue("Scene: Start Quaterion", rotation, true);
        look = position + kForward * rotation;
        break;
    }
    default:
        break;
    }

    // Goal rotation: the node tries the pose and is put back where it was.
    const Transform local = node->mLocalTransform;
    // The node must stand at the position before it turns, because the direction to the look point
    // depends on where it stands.
    SetWorldPosition(*node, position);
    node->FacePosition(look);
    Quaternion goalRotation = node->GetWorldTransform().mRot;
    node->SetLocalRotation(local.mRot);
    node->SetLocalPosition(local.mTrans);

    bool rotationSettled = true;
    if (easing) {
        Quaternion eased;
        world.mRot.Slerp(goalRotation, ease, eased);
        // Rounding can push the product of two unit quaternions slightly past 1, where acos gives
        // no number, hence the clamp.
        const double cosine =
            std::clamp(double(goalRotation.x) * eased.x + double(goalRotation.y) * eased.y +
                           double(goalRotation.z) * eased.z + double(goalRotation.w) * eased.w,
                       -1.0, 1.0);
        // The angle still left between the eased and the goal rotation, in degrees. Opposite
        // quaternions stand for the same rotation but measure 360 here, so values near 360 count
        // as settled too.
        const float angle = static_cast<float>(2.0 * std::acos(cosine) * kDegreesPerRadian);
        rotationSettled = mMinRotateAmount > angle || angle > 360.0f - mMinRotateAmount;
        goalRotation = eased;
        if (mpAnimFieldOfView)
            mpFieldOfViewValue->mValue = fieldOfView;
        if (Camera *view = agent->GetViewCamera()) {
            const float viewed = view->mHFOV;
            // Eases from the angle on screen now: from 60 toward 50 with an ease of 0.1 gives 59.
            fieldOfView = viewed + (fieldOfView - viewed) * ease;
            mpFieldOfViewValue->mValue = fieldOfView;
        }
    }
    mpRotationValue->mValue = goalRotation;

    bool fieldOfViewSettled = true;
    if (mpAnimFieldOfView && easing)
        if (Camera *view = agent->GetViewCamera()) {
            const float viewed = view->mHFOV;
            // Only nine tenths of the eased step is taken. Continuing from 60 and 59, the result
            // is 59.1; that step of 0.9 is not under 0.6, so the move goes on.
            fieldOfView = viewed + (fieldOfView - viewed) * 0.9f;
            fieldOfViewSettled = std::fabs(viewed - fieldOfView) < 0.6f;
        }
    mpFieldOfViewValue->mValue = fieldOfView;
    // The three flags start true and are cleared only while easing, so a snap finishes in a single
    // update.
    mbMoving = !(rotationSettled && positionSettled && fieldOfViewSettled);
}

// Finds the animation time whose camera pose has the target nearest the middle of its view, first
// in coarse steps and then in finer ones around the best hit. It moves the controller's time while
// sampling, so the caller has to set the returned time.
float NavCam::FindBestAnimationTime(const Vector3 &targetPoint) {
    Agent *target = mpTarget.Get();
    PlaybackController *controller = mpController;
    if (!target || !mpNavAnimation || !controller)
        return 0.0f;
    const float result = controller->GetTime();
    // Without a camera to frame in, or without a pose to sample, the time stays as it was.
    Camera *camera = target->GetViewCamera();
    if (!camera || !mpAnimPosition || !mpAnimRotation)
        return result;
    const float length = mpNavAnimation->mLength;
    float bestTime = kNoSample;
    float bestError = kNoSample;
    float time = 0.0f;
    float step = 0.1f;
    float end = length;
    for (int32_t pass = 0; pass < kSearchPasses; ++pass) {
        for (; time < end; time += step) {
            controller->SetTime(time);
            Vector3 position(0.0f, 0.0f, 0.0f);
            Quaternion rotation;
            float weight = 0.0f;
            // A partial weight draws the sampled position toward the origin, and the rotation
            // below is likewise drawn toward no rotation.
            if (Evaluate(mpAnimPosition, position, weight) &&
                !(weight > AnimationValueInterfaceBase::kFullWeight))
                position = position * weight;
            Quaternion sampled;
            if (Evaluate(mpAnimRotation, sampled, weight)) {
                if (weight > AnimationValueInterfaceBase::kFullWeight)
                    rotation = sampled;
                else
                    Quaternion().Slerp(sampled, weight, rotation);
            }
            // The target as the sampled pose would see it: x and y are its distances from the view
            // axis and z its depth.
            const Vector3 seen = (targetPoint - position) * rotation.Conjugate();
            // Poses that would not have the target in view are no candidates at all.
            if (!camera->IsInViewVolume(seen))
                continue;
            // The error is the distance from the view axis: a target seen at (0.3, 0.4, 5) scores
            // 0.5. One that is not in front scores about a million, so it loses to an ordinary hit
            // in front but still beats having no sample.
            const float across = seen.x * seen.x + seen.y * seen.y;
            const float error = seen.z > 0.0f ? std::sqrt(across) : std::sqrt(across + 1e12f);
            // Only a smaller error replaces the best, so among equal samples the first one tried
            // is kept.
            if (error < bestError) {
                bestTime = time;
                bestError = error;
            }
        }
        // The best time still holds its starting value, so no pose had the target in view and the
        // earlier time is kept. The limit sits a little below kNoSample, so the test needs no
        // exact float match.
        if (bestTime > 9999990.0f)
            return result;
        // The next pass searches around the best time, inside the animation.
        time = std::max(bestTime - 4.0f * step, 0.0f);
        // A first pass that finds 2.3 is followed by one from 1.9 to 2.7 in steps of 0.01. The
        // fourth pass steps by 0.0001.
        end = std::min(bestTime + 4.0f * step, length);
        step *= 0.1f;
    }
    return bestTime;
}

// ---- Reflection ----

MetaClassDescription *NavCam::GetMetaClassDescription() {
    return MetaClassDescription_Typed<NavCam>::GetMetaClassDescription();
}

void NavCam::EnumMode::MetaOperation_CreateKeyFramedValue(void *pObj, const MetaClassDescription *,
                                                          const MetaMemberDescription *, void *pArgs) {
    // The mode is animated as a plain integer curve, which starts with one key at time 0 holding
    // the object's present mode.
    auto *curve = new KeyframedValue<int>();
    if (pObj)
        curve->SetValue(0.0f, static_cast<const EnumMode *>(pObj)->mVal, d_bool(true));
    // The caller takes over the curve through pArgs; with nowhere to put it, it is deleted here.
    if (pArgs)
        *static_cast<AnimationValueInterfaceBase **>(pArgs) = curve;
    else
        delete curve;
}

MetaClassDescription *NavCam::EnumMode::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<EnumMode>([](MetaClassDescription &description) {
        description.mFlags |= 0x8008;
        static MetaOperationDescription createKeyFramedValue;
        createKeyFramedValue.mId = Meta_CreateKeyFramedValue;
        createKeyFramedValue.mpOpName = "\"Meta_CreateKeyFramedValue\"";
        createKeyFramedValue.mpOpFn = &EnumMode::MetaOperation_CreateKeyFramedValue;
        description.InstallMetaOperation(&createKeyFramedValue);
        static MetaHelpers::MemberStorage<int> value;
        MetaMemberDescription &member = MetaHelpers::AddEnumMember<Mode>(
            description, value, "mVal", MetaHelpers::MemberOffset<EnumMode>(&EnumMode::mVal));
        static MetaEnumDescription names[7];
        static const char *const kNames[7] = {"eNone",           "eLookAt",
                                              "eOrbit",          "eAnimation_Track",
                                              "eAnimation_Time", "eAnimation_Pos_ProcedualLookAt",
                                              "eScenePosition"};
        // Values count from 1, so "eNone" is 1 and "eScenePosition" is 7. The order of the names
        // decides their values and has to follow the Mode enum.
        for (int32_t i = 0; i < 7; ++i)
            MetaHelpers::AddEnumValue(member, names[i], kNames[i], i + 1);
    });
}

MetaClassDescription *NavCam::InternalGetMetaClassDescription() {
    // Settings and part of the motion state are listed here, but not the controller, the curves or
    // the reset flags, which SetAgent and the callbacks rebuild. A new member stays unknown to
    // reflection until it is added to this list.
    return MetaHelpers::Register<NavCam>([](MetaClassDescription &description) {
        using N = NavCam;
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<EnumMode> mode;
        static MetaHelpers::MemberStorage<Vector3> home, targetOffset;
        static MetaHelpers::MemberStorage<WeakPtr<Agent>> target;
        static MetaHelpers::MemberStorage<Ptr<Node>> targetNode;
        static MetaHelpers::MemberStorage<d_bool> moving;
        static MetaHelpers::MemberStorage<AnimOrChore> animation;
        static MetaHelpers::MemberStorage<float> animationTime, horizontal, vertical, dampen, minMove, minRotate;
        static MetaHelpers::MemberStorage<Polar> orbitPos, orbitMax, orbitMin;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<N>(&N::mpAgent));
        MetaHelpers::AddMember(description, mode, "mMode", MetaHelpers::MemberOffset<N>(&N::mMode));
        MetaHelpers::AddMember(description, home, "mHomePos", MetaHelpers::MemberOffset<N>(&N::mHomePos));
        MetaHelpers::AddMember(description, target, "mpTarget", MetaHelpers::MemberOffset<N>(&N::mpTarget));
        MetaHelpers::AddMember(description, targetNode, "mpTargetNode", MetaHelpers::MemberOffset<N>(&N::mpTargetNode));
        MetaHelpers::AddMember(description, targetOffset, "mTargetOffset",
                               MetaHelpers::MemberOffset<N>(&N::mTargetOffset));
        MetaHelpers::AddMember(description, moving, "mbMoving", MetaHelpers::MemberOffset<N>(&N::mbMoving));
        MetaHelpers::AddMember(description, animation, "mhNavCamAnim", MetaHelpers::MemberOffset<N>(&N::mhNavCamAnim));
        MetaHelpers::AddMember(description, animationTime, "mAnimationTime",
                               MetaHelpers::MemberOffset<N>(&N::mAnimationTime));
        MetaHelpers::AddMember(description, horizontal, "mHorizontalTriggerPercentage",
                               MetaHelpers::MemberOffset<N>(&N::mHorizontalTriggerPercentage));
        MetaHelpers::AddMember(description, vertical, "mVerticalTriggerPercentage",
                               MetaHelpers::MemberOffset<N>(&N::mVerticalTriggerPercentage));
        MetaHelpers::AddMember(description, dampen, "mDampenValue", MetaHelpers::MemberOffset<N>(&N::mDampenValue));
        MetaHelpers::AddMember(description, orbitPos, "mOrbitPos", MetaHelpers::MemberOffset<N>(&N::mOrbitPos));
        MetaHelpers::AddMember(description, orbitMax, "mOrbitMax", MetaHelpers::MemberOffset<N>(&N::mOrbitMax));
        MetaHelpers::AddMember(description, orbitMin, "mOrbitMin", MetaHelpers::MemberOffset<N>(&N::mOrbitMin));
        MetaHelpers::AddMember(description, minMove, "mMinMoveAmount", MetaHelpers::MemberOffset<N>(&N::mMinMoveAmount));
        MetaHelpers::AddMember(description, minRotate, "mMinRotateAmount",
                               MetaHelpers::MemberOffset<N>(&N::mMinRotateAmount));
    });
}
