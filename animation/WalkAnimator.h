#pragma once
// The agent component that keeps a character alive while something else moves it: a looping idle
// clip and eyes clip, and a forward (walk) clip whose time is not clocked by the frame but by how
// far the agent's node really moved, measured against the clip's own recorded speed (its
// "relativeNode" velocity curve). The forward clip fades in while the agent moves and out when it
// stands. It is the agent's unnamed object data; every walk animator is on one global list that
// the frame update walks once, oldest first.
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"

class Agent;
class Animation;
class AnimationValueInterfaceBase;

class WalkAnimator : public ListNode<WalkAnimator> {
public:
    static constexpr const char *kIdleKey = "Walk Animation - Idle";
    static constexpr const char *kForwardKey = "Walk Animation - Forward";
    static constexpr const char *kEyesKey = "Walk Animation - Eyes";
    static constexpr const char *kBlendKey = "Walk Animation - Blend Animations";

    static constexpr int32_t kIdlePriority = -1000;
    static constexpr int32_t kForwardPriority = -999;

    WalkAnimator();
    ~WalkAnimator();
    WalkAnimator(const WalkAnimator &) = delete;
    WalkAnimator &operator=(const WalkAnimator &) = delete;

    // Attaches a walk animator to an agent whose properties inherit "module_walk_animator.prop".
    static void SetupAgent(Ptr<Agent> &agent);
    // Update on every walk animator, oldest first.
    static void UpdateAll(float dt);
    static const LinkedList<WalkAnimator> &GetList();

    // Binds to the agent (or to none), registers the key callbacks and applies the keys.
    void SetAgent(Ptr<Agent> agent);

    // The clips, given as the animation a clip value holds (null for none). Each call starts over:
    // the idle and eyes clips loop at a random time scale from a random point, the forward clip
    // waits, inactive, for the first move. The name is the clip's resource name for messages.
    void SetIdleAnimation(Animation *animation);
    void SetEyesAnimation(Animation *animation);
    void SetForwardAnimation(Animation *animation, const String &name);
    void SetBlendAnimations(d_bool blend) { mbBlendAnimations = blend; }

    // A path mover samples its speed between on and off with the forward clip fully active.
    void SetPathing(bool on);
    // The next update takes the agent as standing (a jump is no walk).
    void IgnoreNextMove() { mbIgnoreNextMove = true; }
    // Measures the node's motion since the last update and clocks and blends the forward clip.
    void Update(float dt);
    // Kills and releases the eyes, idle and forward controllers.
    void KillControllers();

    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::NoCopy;
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpEyeController;
    Animation *mpForwardAnimation = nullptr;                 // not owned
    Ptr<PlaybackController> mpForwardController;
    AnimationValueInterfaceBase *mpRelativeNodeValue = nullptr; // owned by the forward animation
    bool mbIgnoreNextMove = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbBlendAnimations = true;
    bool mbSavedForwardActive = false;
    float mSavedForwardContribution = 0.0f;

private:
    // A new looping idle or eyes clip on the member's controller.
    void StartLoopingClip(Ptr<PlaybackController> &controller, Animation *animation);
    // Plays the animation on the agent through its unnamed animation manager.
    void ApplyToAgent(Ptr<PlaybackController> &controller, Animation *animation, int32_t targets);
    void RecordNodeTransform();
};
