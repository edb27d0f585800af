#pragma once
// An agent's root motion: the mover values ("absoluteNode" positions and rotations, "relativeNode"
// velocities) that animations play on the agent, blended by priority and contribution and written
// into the agent node's local placement once a frame. It is the agent's unnamed object data; every
// live mover is on one global list.
#include <cstdint>

#include "animation/AnimationMixer.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Set.h"

class Agent;

class Mover : public ListNode<Mover> {
public:
    Mover();
    ~Mover();
    Mover(const Mover &) = delete;
    Mover &operator=(const Mover &) = delete;

    void SetAgent(Ptr<Agent> agent);
    // Hooks the mover on the controller's completion (once per controller) and records it.
    void AddController(Ptr<PlaybackController> controller);
    // Routes a mover value of the controller into the mixer of its name and type.
    void AddAnimatedValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase *value);
    // Drops the controller's values and its hook; also the completion callback.
    void RemoveController(PlaybackController *controller);
    void RemoveAllControllers();
    // Applies the mixers to the agent's node; relative motion only for a positive frame time.
    void Update(float frameTime);
    static void UpdateAll(float frameTime);

    // Gate every mover update (and, for the agents of cameras, the camera-mover switch too). Both
    // are on from start-up.
    static inline constinit bool sbMoversOn = true;
    static inline constinit bool sbCameraMoversOn = true;

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    bool mbEnabled = true;
    bool mbCamera = false;
    AnimationMixer<Vector3, true> mAbsolutePositionMixer;
    AnimationMixer<Quaternion, true> mAbsoluteRotationMixer;
    AnimationMixer<Vector3, false> mRelativePositionMixer;
    Set<Ptr<PlaybackController>> mControllers;
};
