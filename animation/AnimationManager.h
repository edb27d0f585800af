#pragma once
// Plays animations on one agent: each value of an applied animation goes, by its value flags, to
// the agent's skeleton instance, mover, mesh texture animation or runtime property keys, under the
// playback controller that plays it, and leaves again when that controller completes. Once a frame
// the managers pose their skeletons, apply mesh values and write property keys. It is the agent's
// unnamed object data; every live manager is on one global list, updated oldest first.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Set.h"
#include "core/String.h"
#include "chore/PlaybackController.h"
#include "meta/MetaClassDescription_Typed.h"

class Agent;
class Animation;
class AnimationValueInterfaceBase;
class Node;
class PropertyKeyFunction;
class SkeletonInstance;

class AnimationManager : public ListNode<AnimationManager> {
public:
    // Targets: the flags of ApplyAnimation and the mask of the frame update.
    enum : int32_t {
        kSkeleton = 0x1,
        kMover = 0x2,
        kMesh = 0x4,
        kProperties = 0x8,
        kAllTargets = -1,
    };

    // One property value being played: it writes the agent's key of its name each frame.
    class AnimatedProperty : public ListNode<AnimatedProperty> {
    public:
        AnimatedProperty() = default;
        ~AnimatedProperty();
        AnimatedProperty(const AnimatedProperty &) = delete;
        AnimatedProperty &operator=(const AnimatedProperty &) = delete;

        String mKeyName;
        Ptr<PlaybackController> mpController;
        AnimationValueInterfaceBase *mpValue = nullptr; // owned by its animation
        PropertyKeyFunction *mpKeyFunction = nullptr;   // owned
    };

    AnimationManager();
    // Kills the controllers it plays and unhooks itself from any that stay (UI-owned ones).
    ~AnimationManager();
    AnimationManager(const AnimationManager &) = delete;
    AnimationManager &operator=(const AnimationManager &) = delete;

    // Routes the animation's values to the targets of flags under the controller; the caller plays
    // the controller. The animation and its values must outlive the controller's play.
    void ApplyAnimation(Ptr<PlaybackController> controller, Ptr<Animation> animation, int32_t flags);
    // The completion callback: takes the controller's values out again.
    void RemoveController(PlaybackController *controller);
    // Kills every controller; gives up with a console line when controllers do not go.
    void RemoveAllAnimations();
    void Update(int32_t mask);
    static void UpdateAll(int32_t mask);

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    int32_t mNumAnimations = 0;
    Set<Ptr<PlaybackController>> mpControllers;
    LinkedList<AnimatedProperty> mAnimatedProperties;

private:
    // What the frame update works on, found on the agent's node and kept while that node and its
    // object data stay the same (the hook that finds the mesh too), so that a frame does not search
    // the node's records for them.
    struct UpdateTargets {
        const Node *mpNode = nullptr;
        uint32_t mObjDataVersion = 0;
        void *(*mpFindMesh)(Node *) = nullptr;
        SkeletonInstance *mpSkeleton = nullptr;
        void *mpMesh = nullptr;
    };

    const UpdateTargets &FindUpdateTargets(Node *node);
    void UpdateProperties();

    UpdateTargets mUpdateTargets;
};
