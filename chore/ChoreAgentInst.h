#pragma once
// What a running chore plays on one agent: an animation whose values are mixers, one per value
// name and type, that blend the values of every resource of the agent under the resources'
// controllers. The agent's animation manager plays it under the chore's controller. Its controls
// drive the resources' controllers from their control curves, and its handlers on the chore's
// controller attach and detach the agent.
#include <cstdint>

#include "animation/Animation.h"
#include "chore/ChoreControl.h"
#include "chore/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"

class Agent;
class AnimationValueInterfaceBase;
class ChoreAgent;
class ChoreInst;
class ChoreResource;
class Skeleton;

class ChoreAgentInst : public Animation, public ListNode<ChoreAgentInst> {
public:
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCreation;

    ChoreAgentInst() = default;
    ~ChoreAgentInst() override;
    ChoreAgentInst(const ChoreAgentInst &) = delete;
    ChoreAgentInst &operator=(const ChoreAgentInst &) = delete;

    // Stores both; the scene's own agent gets a camera layer named after the chore, and an agent
    // with a skeleton lends it for resource-group weights.
    void SetAgent(ChoreAgent *choreAgent, Agent *agent);
    // Moves the handlers from the held controller to the new one and updates the controls.
    void SetController(PlaybackController *controller);
    // Each control's resource controller takes the curve's value at the chore's time.
    void UpdateControls();
    // Adds the value to the mixer of its name and type, weighed by the resource's groups.
    void AddAnimatedValue(PlaybackController *resourceController, AnimationValueInterfaceBase *value);
    // A control for the curve when it is a float curve; false when there is none.
    bool AddControl(int32_t kind, PlaybackController *resourceController, AnimationValueInterfaceBase *curve);

    void OnChoreCompleted(PlaybackController *controller);
    void OnChoreActivation(PlaybackController *controller);

    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }
    static MetaClassDescription *InternalGetMetaClassDescription();

    ChoreInst *mpChoreInst = nullptr;
    Ptr<ChoreAgent> mpChoreAgent;
    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    Handle<Skeleton> mhSkeleton;
    // The resource being added and its controller, set only while the chore builds the instance.
    Ptr<ChoreResource> mpResource;
    Ptr<PlaybackController> mpResourceController;
    LinkedList<ChoreControl> mControls;

private:
    void DeleteControls();
    // The weight of a value by the current resource's group includes; 0 leaves it out.
    float GroupWeight(const AnimationValueInterfaceBase &value) const;
};
