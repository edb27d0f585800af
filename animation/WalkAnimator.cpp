/*
 * Drives the idle, eyes and forward clips of an agent from its properties and its motion. SetAgent
 * registers property callbacks and fires them once, which starts the clips; later changes to a key
 * arrive by the same route. Each frame UpdateAll visits the global list, and Update turns the
 * node's displacement into the forward clip's time and contribution. The forward controller, its
 * animation and the recorded velocity value belong together and are replaced together in
 * SetForwardAnimation.
 */
#include "animation/WalkAnimator.h"

#include <algorithm>
#include <cmath>

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "core/ConsoleBase.h"
#include "core/Map.h"
#include "core/Random.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"

namespace {

// Speeds up to this, in units per second, count as standing.
constexpr float kMinSpeed = 0.0001f;
// Below this share of the recorded speed, as when stepping sideways, the forward clip runs on
// frame time instead.
constexpr float kMinRatio = 0.001f;
// Contribution gained or lost per second: at 10 a full fade takes a tenth of a second.
constexpr float kBlendRate = 10.0f;
constexpr float kMinTimeScale = 0.85f;
constexpr float kMaxTimeScale = 1.15f;
constexpr const char *kRelativeNodeName = "relativeNode";

LinkedList<WalkAnimator> &WalkAnimators() {
    static LinkedList<WalkAnimator> list;
    return list;
}

// The walker the update visits next; a destructor that removes it moves the walk on.
WalkAnimator *sNextToUpdate = nullptr;

float RandomWalkDraw() {
    return static_cast<float>(Random::Unit());
}

} // namespace

WalkAnimator::WalkAnimator() {
    WalkAnimators().AddTail(this);
}

WalkAnimator::~WalkAnimator() {
    // Must run while this walker is still linked, as mpNext is read here. If A is updating and
    // destroys B, the walk goes on with C.
    if (sNextToUpdate == this)
        sNextToUpdate = mpNext;
    WalkAnimators().Remove(this);
    KillControllers();
    // Takes the property callbacks off the agent; they hold this pointer and would otherwise
    // outlive the walker.
    SetAgent(nullptr);
    mpForwardAnimation = nullptr;
    mpRelativeNodeValue = nullptr;
}

const LinkedList<WalkAnimator> &WalkAnimator::GetList() {
    return WalkAnimators();
}

void WalkAnimator::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->GetNode() ||
        !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_WalkAnimator)))
        return;
    auto *walker = new WalkAnimator;
    // Binding fires the callbacks, so the clips are already set up when the walker is attached to
    // the node.
    walker->SetAgent(agent);
    agent->GetNode()->AddObjData(walker, String());
}

void WalkAnimator::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue(kIdleKey, AnimOrChore());
    set.SetKeyValue(kForwardKey, AnimOrChore());
    set.SetKeyValue(kEyesKey, AnimOrChore());
    set.SetKeyValue(kBlendKey, d_bool(true));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_WalkAnimator), set);
}

void WalkAnimator::AgentShown(Agent *agent, bool visible) {
    Node *node = agent ? agent->GetNode() : nullptr;
    WalkAnimator *walker = node ? node->GetObjData<WalkAnimator>(String(), false) : nullptr;
    if (!walker)
        return;
    // An empty value makes SetIdleAnimation kill the running clip and start none, which is how
    // hiding stops the idle. The eyes and forward clips are not touched here.
    AnimOrChore idle;
    if (visible)
        if (PropertySet *props = agent->GetProps().GetObject())
            props->GetKeyValue(kIdleKey, idle, true);
    walker->SetIdleAnimation(idle);
}

void WalkAnimator::UpdateAll(float dt) {
    for (WalkAnimator *walker = WalkAnimators().mpHead; walker; walker = sNextToUpdate) {
        // Taken before Update, since the walker may be destroyed in its own update. The variable
        // is shared, so UpdateAll must not be called from within an Update: the inner call leaves
        // it null and the outer walk would end early.
        sNextToUpdate = walker->mpNext;
        walker->Update(dt);
    }
    sNextToUpdate = nullptr;
}

void WalkAnimator::SetAgent(Ptr<Agent> agent) {
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    // Set before the callbacks fire, because the clip setters look up the node and the name
    // through mpAgent. Unbinding alone stops no clip; the destructor calls KillControllers for
    // that.
    mpAgent = agent;
    if (!agent)
        return;
    if (PropertySet *props = agent->GetProps().GetObject()) {
        props->AddCallback<AnimOrChore>(kIdleKey, this, &WalkAnimator::SetIdleAnimation);
        props->AddCallback<AnimOrChore>(kForwardKey, this, &WalkAnimator::SetForwardAnimation);
        props->AddCallback<AnimOrChore>(kEyesKey, this, &WalkAnimator::SetEyesAnimation);
        props->AddCallback<d_bool>(kBlendKey, this, &WalkAnimator::SetBlendAnimations);
        props->CallAllCallbacks(this);
    }
    // Makes the first Update measure from where the agent stands now, not from a former agent's
    // place or the initial position.
    RecordNodeTransform();
}

void WalkAnimator::RecordNodeTransform() {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (!node)
        return;
    const Transform &world = node->GetWorldTransform();
    mPrevPos = world.mTrans;
    mPrevQuat = world.mRot;
}

void WalkAnimator::ApplyToAgent(Ptr<PlaybackController> &controller, Animation *animation, int32_t targets) {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    AnimationManager *manager = node ? node->GetObjData<AnimationManager>(String(), true) : nullptr;
    if (!manager)
        return;
    manager->mpAgent = mpAgent;
    manager->ApplyAnimation(controller, animation, targets);
}

void WalkAnimator::StartLoopingClip(Ptr<PlaybackController> &controller, AnimOrChore &value, int32_t chorePriority) {
    // The old clip goes before the new value is looked at, so a value that holds nothing loadable
    // leaves the controller null.
    if (controller) {
        controller->Kill();
        controller = nullptr;
    }
    Animation *animation = value.mhAnim.GetObject();
    // An animation takes precedence; the chore is looked up only when there is none.
    Chore *chore = animation ? nullptr : value.mhChore.GetObject();
    if (!animation && !chore)
        return;
    controller = new PlaybackController;
    controller->SetPriority(kIdlePriority);
    controller->mFlags.mFlags |= PlaybackController::kLooping;
    const float length = value.GetLength();
    controller->SetLength(length);
    // Characters side by side do not idle in step.
    constexpr float kTimeScaleSpan = kMaxTimeScale - kMinTimeScale;
    // A draw of 0 gives 0.85 and a draw of 0.5 gives 1.0. The start point below uses a separate
    // draw: 0.25 on a clip of 4 seconds starts it at 1 second.
    controller->mTimeScale = kMinTimeScale + kTimeScaleSpan * RandomWalkDraw();
    controller->SetTime(length * RandomWalkDraw());
    if (animation)
        ApplyToAgent(controller, animation, AnimationManager::kAllTargets);
    else
        chore->CreateInstance(chorePriority, nullptr, controller);
    controller->Play();
}

void WalkAnimator::SetIdleAnimation(AnimOrChore &value) {
    StartLoopingClip(mpIdleController, value, kIdlePriority);
}

void WalkAnimator::SetEyesAnimation(AnimOrChore &value) {
    StartLoopingClip(mpEyeController, value, kEyesChorePriority);
}

void WalkAnimator::SetForwardAnimation(AnimOrChore &value) {
    // The velocity value belongs to the animation, so both pointers are dropped together before
    // the controller that played them is killed.
    mpForwardAnimation = nullptr;
    mpRelativeNodeValue = nullptr;
    if (mpForwardController) {
        mpForwardController->Kill();
        mpForwardController = nullptr;
    }
    Animation *animation = value.mhAnim.GetObject();
    Chore *chore = animation ? nullptr : value.mhChore.GetObject();
    if (!animation && !chore)
        return;
    mpForwardController = new PlaybackController;
    PlaybackController *controller = mpForwardController;
    controller->SetPriority(kForwardPriority);
    controller->mFlags.mFlags |= PlaybackController::kLooping;
    controller->SetLength(value.GetLength());
    const String agentName = mpAgent ? mpAgent->GetName() : String();
    if (animation) {
        // The walk animates everything but the mover: it follows the agent's motion, never makes it.
        ApplyToAgent(mpForwardController, animation, AnimationManager::kAllTargets & ~AnimationManager::kMover);
        mpForwardAnimation = animation;
    } else {
        // The chore's agent "default" walks as this agent.
        Map<String, String> remap;
        remap[String("default")] = agentName;
        ChoreInst *instance = chore->CreateInstance(kForwardPriority, &remap, controller);
        // Searched under the agent's own name, which the remap has put in place of "default".
        mpForwardAnimation = instance ? instance->FindAgentInst(agentName) : nullptr;
    }

    MetaClassDescription *vector3 = MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
    // Stops at the first match. The type is compared as well as the name because Update reads the
    // value through a cast to Vector3.
    for (int32_t i = 0; mpForwardAnimation && i < mpForwardAnimation->mValues.mSize && !mpRelativeNodeValue; ++i) {
        AnimationValueInterfaceBase *candidate = mpForwardAnimation->mValues.mpStorage[i];
        if (candidate && candidate->GetValueClassDescription() == vector3 && candidate->mName == kRelativeNodeName)
            mpRelativeNodeValue = candidate;
    }
    // The clip stays usable without the curve: Update then advances it by plain frame time.
    if (!mpRelativeNodeValue)
        if (ConsoleBase *console = ConsoleFor())
            *console << "SetForwardAnimation" << ": (" << agentName << ") Animation \"" << value.GetName()
                     << "\" has no relative position animation!\n";
    // Update fades in from here; nothing shows until the agent moves.
    controller->mContribution = 0.0f;
}

void WalkAnimator::SetPathing(bool on) {
    PlaybackController *controller = mpForwardController;
    if (!controller)
        return;
    // The activation callbacks may ask to ignore a move; sampling is no move.
    const bool ignoreNextMove = mbIgnoreNextMove;
    // Calls must come in pairs. A second call with on set would save the forced state, active at
    // 1, and the call with off would then restore that instead of the real one.
    if (on) {
        mbSavedForwardActive = controller->GetActive();
        mSavedForwardContribution = controller->GetContribution();
        controller->SetActive(true);
        controller->mContribution = 1.0f;
    } else {
        controller->SetActive(mbSavedForwardActive);
        controller->mContribution = mSavedForwardContribution;
    }
    mbIgnoreNextMove = ignoreNextMove;
}

void WalkAnimator::Update(float dt) {
    Node *node = mpAgent ? mpAgent->GetNode() : nullptr;
    if (!node) {
        // A request to ignore a move is used up even when there is no node to measure.
        mbIgnoreNextMove = false;
        return;
    }
    const Transform &world = node->GetWorldTransform();
    // The step since the last update in the node's own frame, per second.
    const Vector3 velocity = (world.mTrans - mPrevPos) * world.mRot.Conjugate() / dt;
    const bool moving = !mbIgnoreNextMove && Length(velocity) > kMinSpeed;

    if (PlaybackController *controller = mpForwardController) {
        if (moving) {
            // From here the clip's time is set by hand, from the distance covered.
            controller->Pause();
            const float current = controller->GetContribution();
            float contribution = current;
            // With blending on and a dt of 0.02 the contribution rises by 0.2 an update, reaching
            // 1 after five; with blending off it jumps to 1.
            if (!(current >= 1.0f))
                contribution = mbBlendAnimations ? std::min(1.0f, current + kBlendRate * dt) : 1.0f;
            bool clocked = false;
            if (AnimationValueInterfaceBase *recorded = mpRelativeNodeValue) {
                // The curve is sampled at full contribution. The faded value was computed from the
                // earlier reading and is written back at the end of this branch, so this line does
                // not disturb the fade.
                controller->mContribution = 1.0f;
                const float time = controller->GetTime();
                recorded->ComputeValue(time);
                const float speed = static_cast<const Vector3 *>(recorded->GetValue())->z;
                // Moving at 1.5 against a recorded 2 gives 0.75, so a dt of 0.02 advances the clip
                // by 0.015 and the feet keep pace with the ground. Walking backwards gives a
                // negative ratio and runs the clip in reverse.
                const float ratio = velocity.z / speed;
                // A recorded speed of zero yields infinity or NaN, which must not reach SetTime.
                if (std::isfinite(ratio) && std::fabs(ratio) > kMinRatio) {
                    controller->SetTime(time + dt * ratio);
                    clocked = true;
                }
            }
            if (!clocked)
                controller->SetTime(controller->GetTime() + dt);
            controller->mContribution = contribution;
        } else {
            const float current = controller->GetContribution();
            // Standing fades the clip out over several updates; the update after it reaches zero
            // rewinds and stops it. An ignored move skips the fade and stops at once, so a jump
            // does not trail walking steps.
            if (current > 0.0f && !mbIgnoreNextMove) {
                controller->mContribution =
                    mbBlendAnimations ? std::max(0.0f, current - std::min(1.0f, kBlendRate * dt)) : 0.0f;
            } else {
                controller->SetTime(0.0f);
                controller->Stop();
            }
        }
    }
    // The request covers one update only.
    mbIgnoreNextMove = false;
    // Recorded after an ignored move too, so the jump's distance is not counted as a step in the
    // next update.
    mPrevPos = node->GetWorldTransform().mTrans;
}

void WalkAnimator::KillControllers() {
    // The list holds the addresses of the members, so that clearing through them empties the
    // members themselves and a second call finds nothing to kill.
    for (Ptr<PlaybackController> *controller : {&mpEyeController, &mpIdleController, &mpForwardController}) {
        if (*controller) {
            (*controller)->Kill();
            *controller = nullptr;
        }
    }
}

MetaClassDescription *WalkAnimator::InternalGetMetaClassDescription() {
    using W = WalkAnimator;
    // Only the agent, the controllers and the previous placement are described; the blend switch,
    // the forward animation and the state saved by SetPathing are not visible through the
    // description.
    return MetaHelpers::Register<W>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<Ptr<PlaybackController>> idle, eyes, forward;
        static MetaHelpers::MemberStorage<Vector3> position;
        static MetaHelpers::MemberStorage<Quaternion> rotation;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<W>(&W::mpAgent));
        MetaHelpers::AddMember(description, idle, "mpIdleController", MetaHelpers::MemberOffset<W>(&W::mpIdleController));
        MetaHelpers::AddMember(description, eyes, "mpEyeController", MetaHelpers::MemberOffset<W>(&W::mpEyeController));
        MetaHelpers::AddMember(description, forward, "mpForwardController",
                               MetaHelpers::MemberOffset<W>(&W::mpForwardController));
        MetaHelpers::AddMember(description, position, "mPrevPos", MetaHelpers::MemberOffset<W>(&W::mPrevPos));
        MetaHelpers::AddMember(description, rotation, "mPrevQuat", MetaHelpers::MemberOffset<W>(&W::mPrevQuat));
    });
}
