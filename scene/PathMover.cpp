/*
 * Walks an agent along a path by playing an animation of two constant values, a position and a
 * rotation, on the agent's animation manager. PathTo finds the path, creates the controller and
 * hands the path to SetPath; each Update then advances the distance travelled and writes the pose
 * for it into the two values. The pace comes from the forward motion of the walk animator's clip,
 * sampled under a second controller. SetAgent has to come first, because PathTo needs the agent's
 * node and scene. Reaching the end, or asking for a new path, goes through SetPath(nullptr), which
 * deletes the path and kills the controller.
 */
#include "scene/PathMover.h"

#include "animation/AnimationManager.h"
#include "animation/WalkAnimator.h"
#include "meta/MetaHelpers.h"
#include "scene/Agent.h"
#include "scene/PathTo.h"
#include "scene/Scene.h"
#include "scene/SingleValue.h"
#include "scene/WalkBoxes.h"
#include "scene/WalkPath.h"
#include "script/FrameTime.h"

namespace {

// How far ahead of the walked point the facing looks.
constexpr float kLookAhead = 0.01f;

} // namespace

PathMover::PathMover() {
    mpPositionValue = new SingleValue<Vector3>(Vector3(0.0f, 0.0f, 0.0f));
    mpRotationValue = new SingleValue<Quaternion>(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    // Position and rotation share this name and differ only in value type.
    mpPositionValue->mName = "absoluteNode";
    mpRotationValue->mName = "absoluteNode";
    mpPositionValue->mFlags |= AnimationValueInterfaceBase::kMoverValue;
    mpRotationValue->mFlags |= AnimationValueInterfaceBase::kMoverValue;
    AddValue(mpPositionValue);
    AddValue(mpRotationValue);
}

PathMover::~PathMover() {
    // Comes first because killing the controller takes the two values out of the mover, so they
    // must still exist.
    SetPath(nullptr);
    mpPositionValue = nullptr;
    mpRotationValue = nullptr;
    mpForwardVelocityValue = nullptr;
    mpForwardAnimation = nullptr;
    mpWalkAnimator = nullptr;
    // Not killed: the playback update deletes it once nothing holds it.
    mpForwardVelocityController = nullptr;
    mpController = nullptr;
    mpAgent = nullptr;
}

void PathMover::SetAgent(Ptr<Agent> agent) {
    if (agent.get() == mpAgent.get())
        return;
    mpAgent = agent;
    Node *node = agent ? agent->GetNode() : nullptr;
    if (!node)
        return;
    // Created here when absent, because PathTo looks the manager up without creating it and would
    // otherwise have nothing to apply the animation to.
    if (AnimationManager *manager = node->GetObjData<AnimationManager>(String::EmptyString(), true))
        manager->mpAgent = agent;
    // Only looked up, not created. Without a walk animator no forward animation is set by Update,
    // and the walk runs at the default speed of 1.
    mpWalkAnimator = node->GetObjData<WalkAnimator>(String::EmptyString(), false);
}

// The mover owns the path: it is deleted when another replaces it or when null is passed. A new
// path restarts the distance at zero; null also ends the controller.
void PathMover::SetPath(Ptr<WalkPath> path) {
    if (mpPath) {
        delete mpPath.get();
        mpPath = nullptr;
        if (mpController)
            mpController->Stop();
    }
    mpPath = path;
    if (path) {
        mDistanceAlongPath = 0.0f;
    } else if (mpController) {
        // Its completion takes the two values out of the mover and wakes the scripts waiting.
        Ptr<PlaybackController> controller = mpController;
        // Cleared before Kill, so code that runs during the kill already sees the mover without a
        // controller.
        mpController = nullptr;
        controller->Kill();
    }
}

Ptr<PlaybackController> PathMover::PathTo(const Vector3 &target) {
    // Ends the walk in progress even if no new one can start below. It also drops the old
    // controller, so each walk gets its own and whoever waits on the earlier one is not tied to
    // the new walk.
    SetPath(nullptr);
    Agent *agent = mpAgent;
    Scene *scene = agent ? agent->GetScene() : nullptr;
    Node *node = agent ? agent->GetNode() : nullptr;
    WalkBoxes *walkBoxes = scene ? scene->GetWalkBoxes().GetObject() : nullptr;
    if (!walkBoxes || !node)
        return nullptr;
    if (!mpController) {
        mpController = new PlaybackController;
        mpController->SetName(agent->GetName() + " - Path mover controller");
    }
    mpController->Stop();
    mpController->SetLength(1.0f);
    // Looping keeps the one-second controller from running out during a longer walk; the end comes
    // from SetPath(nullptr). It stays stopped until the next Update, which starts it in the same
    // call that writes the first pose.
    mpController->mFlags.mFlags |= PlaybackController::kLooping;
    if (AnimationManager *manager = node->GetObjData<AnimationManager>(String::EmptyString(), false))
        manager->ApplyAnimation(mpController, this, AnimationManager::kAllTargets);

    auto *path = new WalkPath;
    // The leading :: is needed because inside this class the plain name means the method. Without
    // such settings the distance limit keeps its previous value.
    if (const ::PathTo *settings = node->GetObjData<::PathTo>(String::EmptyString(), false))
        mMaxDistanceToTravel = settings->mMaxPathLength;
    Vector3 start = node->GetWorldTransform().mTrans;
    Vector3 goal = target;
    walkBoxes->GetPosOnWalkBoxes(start, 0.0f, &start);
    walkBoxes->GetPosOnWalkBoxes(goal, 0.0f, &goal);
    walkBoxes->FindPath(start, goal, 0.0f, path, true);
    SetPath(path);
    return mpController;
}

// Update calls this every time, so an unchanged animation returns at once and its controller keeps
// its place in the walk cycle. For a new one the old controller is killed and the first Vector3
// value named "relativeNode" is taken as the velocity; if there is none, the value stays null.
void PathMover::SetForwardAnimation(Animation *animation) {
    if (animation == mpForwardAnimation)
        return;
    if (mpForwardVelocityController) {
        Ptr<PlaybackController> controller = mpForwardVelocityController;
        mpForwardVelocityController = nullptr;
        controller->Kill();
    }
    mpForwardVelocityValue = nullptr;
    mpForwardAnimation = animation;
    if (!animation)
        return;
    mpForwardVelocityController = new PlaybackController;
    mpForwardVelocityController->SetName((mpAgent ? mpAgent->GetName() : String()) +
                                         " - Path mover forward velocity controller");
    mpForwardVelocityController->mFlags.mFlags |= PlaybackController::kLooping;
    mpForwardVelocityController->SetLength(animation->mLength);
    mpForwardVelocityController->Play();
    MetaClassDescription *vector3 = MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
    for (int32_t i = 0; i < animation->mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation->mValues.mpStorage[i];
        if (value && value->GetValueClassDescription() == vector3 && value->mName == "relativeNode") {
            mpForwardVelocityValue = static_cast<AnimatedValueInterface<Vector3> *>(value);
            break;
        }
    }
}

// The forward-velocity controller, active and looping, is advanced by the frame's playback update
// alone: advancing it here as well would sample the walk cycle at twice its pace.
float PathMover::SampleForwardSpeed() {
    // With no velocity to sample, the agent moves one unit per second before mScale; a velocity
    // without a controller gives no movement.
    if (!mpForwardVelocityValue)
        return 1.0f;
    PlaybackController *controller = mpForwardVelocityController;
    if (!controller)
        return 0.0f;
    // The walk animator's own clip plays fully while the speed is sampled.
    if (mpWalkAnimator)
        mpWalkAnimator->SetPathing(true);
    float speed = 0.0f;
    if (controller->GetActive()) {
        mpForwardVelocityValue->ComputeValue(controller->GetTime());
        const float contribution = controller->GetContribution() * mpForwardVelocityValue->GetContribution();
        const float forward = static_cast<const Vector3 *>(mpForwardVelocityValue->GetValue())->z;
        // Only z counts as forward. Above kFullWeight the value is used unscaled; otherwise it is
        // weighted, so a z of 2 at a contribution of 0.25 would give 0.5.
        speed = contribution > AnimationValueInterfaceBase::kFullWeight ? forward : contribution * forward;
    }
    // Must undo the SetPathing(true) above on every way out, so a return added between the two has
    // to reset it as well.
    if (mpWalkAnimator)
        mpWalkAnimator->SetPathing(false);
    return speed;
}

void PathMover::Update() {
    if (mpWalkAnimator)
        SetForwardAnimation(mpWalkAnimator->mpForwardAnimation);
    WalkPath *path = mpPath;
    if (!path)
        return;
    // A path whose end was written in the previous update ends now, after the mover has placed
    // the agent there: ending it in that update would drop the last step.
    const float total = path->GetTotalLength();
    // A path of zero length meets this test at its first Update and ends without moving the agent.
    if (mDistanceAlongPath >= total || mDistanceAlongPath >= mMaxDistanceToTravel) {
        SetPath(nullptr);
        return;
    }
    // Not checked for null: a path must always come with a controller, which PathTo ensures by
    // creating it before calling SetPath.
    mpController->Play();
    mSpeed = SampleForwardSpeed();
    // A speed of 1.5 over a 0.04 second frame at scale 1 adds 0.06. With a limit of 10, a distance
    // of 9.98 becomes 10.04, is cut to 10 below, and the next Update ends the walk.
    mDistanceAlongPath += mSpeed * gFrameTime * mScale;
    if (mDistanceAlongPath > mMaxDistanceToTravel)
        mDistanceAlongPath = mMaxDistanceToTravel;
    // A clip moving backward gives a negative speed, which can take the agent back to the start
    // but not past it.
    if (mDistanceAlongPath < 0.0f)
        mDistanceAlongPath = 0.0f;
    const Vector3 position = path->GetPositionAtDistance(mDistanceAlongPath);
    Vector3 direction = path->GetPositionAtDistance(mDistanceAlongPath + kLookAhead) - position;
    const float length = Length(direction);
    if (!(length < 1e-20f))
        direction /= length;
    // The direction now has length 1, or almost 0 when both points coincide, so this only tells
    // those two cases apart. In the second the previous rotation stays, and the agent keeps its
    // facing.
    if (Length(direction) > kLookAhead)
        mpRotationValue->mValue.SetDirection(direction);
    mpPositionValue->mValue = position;
}

MetaClassDescription *PathMover::GetMetaClassDescription() {
    return MetaClassDescription_Typed<PathMover>::GetMetaClassDescription();
}

// Describes the base class, the agent, the path, its controller and the travel numbers. The walk
// animator and the sampled velocity with its controller are left out; SetAgent and
// SetForwardAnimation set those up at run time.
MetaClassDescription *PathMover::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<PathMover>([](MetaClassDescription &description) {
        using P = PathMover;
        static MetaHelpers::MemberStorage<Animation> animation;
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<Ptr<WalkPath>> path;
        static MetaHelpers::MemberStorage<Ptr<PlaybackController>> controller;
        static MetaHelpers::MemberStorage<d_bool> run;
        static MetaHelpers::MemberStorage<float> scale, speed, distance, maxDistance;
        MetaHelpers::AddBaseClassMember(description, animation, "Baseclass_Animation",
                                        MetaHelpers::BaseClassOffset<P, Animation>());
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<P>(&P::mpAgent));
        MetaHelpers::AddMember(description, path, "mpPath", MetaHelpers::MemberOffset<P>(&P::mpPath));
        MetaHelpers::AddMember(description, controller, "mpController", MetaHelpers::MemberOffset<P>(&P::mpController));
        MetaHelpers::AddMember(description, run, "mbRun", MetaHelpers::MemberOffset<P>(&P::mbRun));
        MetaHelpers::AddMember(description, scale, "mScale", MetaHelpers::MemberOffset<P>(&P::mScale));
        MetaHelpers::AddMember(description, speed, "mSpeed", MetaHelpers::MemberOffset<P>(&P::mSpeed));
        MetaHelpers::AddMember(description, distance, "mDistanceAlongPath",
                               MetaHelpers::MemberOffset<P>(&P::mDistanceAlongPath));
        MetaHelpers::AddMember(description, maxDistance, "mMaxDistanceToTravel",
                               MetaHelpers::MemberOffset<P>(&P::mMaxDistanceToTravel));
    });
}
