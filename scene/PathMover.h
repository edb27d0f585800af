#pragma once
// Walks an agent along a walk path. It is an animation of two "absoluteNode" mover values, a
// position and a rotation, that the agent's mover applies under the path controller; once a frame
// (as a Periodic object) it advances the distance walked at the speed of the walk animation and
// writes the path's point at that distance, facing along the path, into the two values. It is the
// agent's unnamed object data.
#include "animation/Animation.h"
#include "chore/PlaybackController.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"
#include "script/Periodic.h"

class Agent;
class WalkPath;
template <class T> class AnimatedValueInterface;
template <class T> class SingleValue;

class PathMover : public Animation, public Periodic {
public:
    PathMover();
    // Ends the path first, so the mover drops the two values while they exist.
    ~PathMover() override;
    PathMover(const PathMover &) = delete;
    PathMover &operator=(const PathMover &) = delete;

    // Binds the path mover to the agent and gives the agent an animation manager.
    void SetAgent(Ptr<Agent> agent);
    // Ends any path and starts one to the world position over the scene's walk boxes. The path
    // controller with a new reference for the caller; null when the scene has no walk boxes.
    Ptr<PlaybackController> PathTo(const Vector3 &target);
    // Replaces the path (the path mover owns it from now on); null ends the path and kills the path
    // controller.
    void SetPath(Ptr<WalkPath> path);
    // The animation whose root velocity gives the walking speed; null walks at one unit a second.
    void SetForwardAnimation(Animation *animation);
    void Update() override;

    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    Ptr<WalkPath> mpPath;
    Animation *mpForwardAnimation = nullptr;
    Ptr<PlaybackController> mpController;
    d_bool mbRun = false;
    float mScale = 1.0f;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = 100000.0f;
    SingleValue<Vector3> *mpPositionValue = nullptr;
    SingleValue<Quaternion> *mpRotationValue = nullptr;
    Ptr<PlaybackController> mpForwardVelocityController;
    AnimatedValueInterface<Vector3> *mpForwardVelocityValue = nullptr;

private:
    // The walking speed of this frame, from the forward animation's velocity.
    float SampleForwardSpeed();
};
