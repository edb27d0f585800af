/*
 * Blends the animated values of an agent's resources into one mixer per name and type, and links
 * the result to the chore's playback. SetAgent comes first, since the mover filter and the
 * skeleton it stores decide which values AddAnimatedValue lets in and at what weight.
 * SetController then hooks up the callbacks, after which UpdateControls carries the chore's time
 * through the control curves into the resources' controllers. Activation attaches or detaches the
 * agent's node. Completion drops the controller, the agent and the controls, while the mixers
 * stay.
 */
#include "chore/ChoreAgentInst.h"

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "animation/WalkAnimator.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "meta/MetaHelpers.h"
#include "meta/PerformMetaOperation.h"
#include "resource/Method.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"

namespace {

using AgentInstMethod = Method<ChoreAgentInst, PlaybackController, Ptr<ChoreAgentInst>>;

// Both the weight of a value that no group restricts and the cap on a sum of groups.
constexpr float kFullGroupWeight = 1.0f;
// Sums below this count as nothing, so the value gets no place in a mixer.
constexpr float kLeastGroupWeight = 0.001f;

bool IsSceneAgent(const Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node && node->GetObjData<SceneInstData>(String::EmptyString(), false) && agent->GetScene();
}

// The same name adds the camera layer in SetAgent and removes it in OnChoreCompleted, so the chore
// must keep its name in between.
const String &ChoreName(const ChoreAgent *choreAgent) {
    return choreAgent && choreAgent->mpChore ? choreAgent->mpChore->mName : String::EmptyString();
}

} // namespace

// The callbacks go first, so that the controller is not left calling into a destroyed instance.
ChoreAgentInst::~ChoreAgentInst() {
    SetController(nullptr);
    mpResourceController = nullptr;
    mhSkeleton.ClearHandle();
    DeleteControls();
}

// Deletes the controls but not their curves, which belong to the resources' control animations.
void ChoreAgentInst::DeleteControls() {
    while (ChoreControl *control = mControls.RemoveHead())
        delete control;
}

void ChoreAgentInst::SetAgent(ChoreAgent *choreAgent, Agent *agent) {
    mpChoreAgent = choreAgent;
    mpAgent = agent;
    if (IsSceneAgent(agent))
        agent->GetScene()->AddCameraLayer(ChoreName(choreAgent));
    // An agent without a node or skeleton leaves mhSkeleton as it was; with no skeleton there,
    // GroupWeight gives full weight.
    Node *node = agent ? agent->GetNode() : nullptr;
    if (SkeletonInstance *skeleton =
            node ? node->GetObjData<SkeletonInstance>(String::EmptyString(), false) : nullptr)
        mhSkeleton = skeleton->mhSkeleton;
}

void ChoreAgentInst::SetController(PlaybackController *controller) {
    // The callbacks are removed while mpController still refers to the controller, because held is
    // a plain pointer and does not keep it alive.
    if (PlaybackController *held = mpController) {
        held->mActivationCallbacks.RemoveCallback(this, &ChoreAgentInst::OnChoreActivation);
        held->mCompletedCallbacks.RemoveCallback(this, &ChoreAgentInst::OnChoreCompleted);
        mpController = nullptr;
    }
    mpController = controller;
    if (!controller)
        return;
    controller->mCompletedCallbacks.AddCallback(new AgentInstMethod(this, &ChoreAgentInst::OnChoreCompleted));
    controller->mActivationCallbacks.AddCallback(new AgentInstMethod(this, &ChoreAgentInst::OnChoreActivation));
    // Applied at once, so the resources' controllers do not wait for the next frame update to get
    // their times and weights.
    UpdateControls();
}

bool ChoreAgentInst::AddControl(int32_t kind, PlaybackController *resourceController,
                                AnimationValueInterfaceBase *curve) {
    // UpdateControls reads the result through a float pointer, so curves of other value types are
    // turned away here.
    if (!curve || curve->GetValueClassDescription() != MetaClassDescription_Typed<float>::GetMetaClassDescription())
        return false;
    auto *control = new ChoreControl();
    control->mKind = kind;
    control->mpController = resourceController;
    control->mpCurve = curve;
    mControls.AddTail(control);
    return true;
}

void ChoreAgentInst::UpdateControls() {
    if (!mpController)
        return;
    for (ChoreControl *control = mControls.mpHead; control; control = control->mpNext) {
        PlaybackController *resourceController = control->mpController;
        if (!resourceController || !control->mpCurve)
            continue;
        control->mpCurve->ComputeValue(mpController->GetTime());
        // The cast relies on the type check in AddControl.
        const float value = *static_cast<const float *>(control->mpCurve->GetValue());
        // SetBlockKeys puts 0 at a block's start and 1 at its end, so the curve yields a fraction
        // of the resource and not seconds.
        if (control->mKind == ChoreControl::eTime)
            resourceController->SetTimePercent(value);
        else if (control->mKind == ChoreControl::eContribution)
            resourceController->mContribution = value;
    }
}

float ChoreAgentInst::GroupWeight(const AnimationValueInterfaceBase &value) const {
    const ChoreResource *resource = mpResource;
    Skeleton *skeleton = resource && !resource->mResourceGroupInclude.empty() ? mhSkeleton.GetObject() : nullptr;
    if (!skeleton)
        return kFullGroupWeight;
    const int32_t entry = skeleton->FindEntry(value.mName);
    // With groups in force, a value that matches no skeleton entry belongs to no group and is left
    // out.
    if (entry < 0)
        return 0.0f;
    const Map<String, float> &membership = skeleton->mEntries.mpStorage[entry].mResourceGroupMembership;
    float sum = 0.0f;
    for (const auto &[group, amount] : resource->mResourceGroupInclude) {
        const auto found = membership.find(group);
        if (found != membership.end())
            sum += amount * found->second;
    }
    // Written as a negation so that a sum that is not a number also ends up as 0.
    if (!(sum > 0.0f))
        return 0.0f;
    if (sum >= kFullGroupWeight)
        return kFullGroupWeight;
    return sum < kLeastGroupWeight ? 0.0f : sum;
}

void ChoreAgentInst::AddAnimatedValue(PlaybackController *resourceController, AnimationValueInterfaceBase *value) {
    if (!resourceController || !value)
        return;
    // Both sides must agree: the agent filters mover data and the value is flagged as such.
    if (mpChoreAgent && (mpChoreAgent->mFlags.mFlags & ChoreAgent::kFilterMoverData) &&
        (value->mFlags & AnimationValueInterfaceBase::kMoverValue))
        return;
    // These two names are control curves, which steer a resource's controller and are not played
    // on the agent.
    if (value->mName == "time" || value->mName == "contribution")
        return;
    const float weight = GroupWeight(*value);
    if (!(weight > 0.0f))
        return;
    MetaClassDescription *valueClass = value->GetValueClassDescription();
    AnimationValueInterfaceBase *mixer = nullptr;
    for (int32_t i = 0; i < mValues.mSize && !mixer; ++i) {
        AnimationValueInterfaceBase *candidate = mValues.mpStorage[i];
        // Name and type must both match, so one name used with two value types gets two mixers.
        if (candidate && candidate->GetValueClassDescription() == valueClass && candidate->mName == value->mName)
            mixer = candidate;
    }
    if (!mixer) {
        // The value's class makes its own mixer. If the pointer is still null afterwards, the
        // class offers none and the value is skipped.
        PerformMetaOperation(nullptr, valueClass, nullptr, MetaOp_CreateAnimMixer, nullptr, &mixer);
        if (!mixer)
            return;
        mixer->mName = value->mName;
        mixer->mFlags |= value->mFlags;
        // Once it is among mValues, the search above finds the mixer for the next value of this
        // name and type.
        AddValue(mixer);
    }
    mixer->AddValue(resourceController, value, weight);
}

// Runs when the controller starts and when it stops; GetActive tells which of the two it is.
void ChoreAgentInst::OnChoreActivation(PlaybackController *controller) {
    if (!controller || !mpChoreAgent || !mpAgent)
        return;
    Node *node = mpAgent->GetNode();
    if (!node)
        return;
    // The chore moves the agent itself: its walk animator must not take that for walking.
    if (controller->GetActive())
        if (WalkAnimator *walker = node->GetObjData<WalkAnimator>(String::EmptyString(), false))
            walker->IgnoreNextMove();
    const ChoreAgent::Attachment &attachment = mpChoreAgent->mAttachment;
    if (!attachment.mbDoAttach)
        return;
    if (!controller->GetActive()) {
        if (!attachment.mbLeaveAttachedWhenComplete)
            node->Detach(true);
        return;
    }
    // The attachment names a chore agent, which may be playing on a scene agent of another name.
    const String target = mpChoreInst ? mpChoreInst->RemapAgentName(attachment.mAttachTo) : attachment.mAttachTo;
    Agent *targetAgent = Agent::FindAgent(target);
    Node *parent = targetAgent ? targetAgent->GetNode() : nullptr;
    if (!parent)
        return;
    // A named joint replaces the target's own node as parent. If the target has no skeleton, or
    // the joint is unknown or has no node, the agent is attached to the target's node instead.
    if (!attachment.mAttachToNode.empty()) {
        SkeletonInstance *skeleton = parent->GetObjData<SkeletonInstance>(String::EmptyString(), false);
        Skeleton *joints = skeleton ? skeleton->mhSkeleton.GetObject() : nullptr;
        const int32_t entry = joints ? joints->FindEntry(attachment.mAttachToNode) : -1;
        // The skeleton's entry number also indexes the instance's nodes, whose count is checked
        // separately.
        if (entry >= 0 && entry < skeleton->mNodes.mSize && skeleton->mNodes.mpStorage[entry].mNode)
            parent = skeleton->mNodes.mpStorage[entry].mNode;
    }
    node->AttachTo(parent, bool(attachment.mbAttachPreserveWorldPos));
    // The stored position and rotation are relative to the new parent, so they are set after
    // AttachTo.
    if (!attachment.mbAttachPreserveWorldPos) {
        node->SetLocalPosition(attachment.mAttachPos);
        node->SetLocalRotation(attachment.mAttachQuat);
    }
}

void ChoreAgentInst::OnChoreCompleted(PlaybackController *) {
    SetController(nullptr);
    // Must come before mpAgent is released, as the scene is reached through it.
    if (IsSceneAgent(mpAgent))
        mpAgent->GetScene()->RemoveCameraLayer(ChoreName(mpChoreAgent));
    // From here on ChoreInst::FindAgentInst passes over this instance.
    mpAgent = nullptr;
    DeleteControls();
}

MetaClassDescription *ChoreAgentInst::GetMetaClassDescription() {
    return MetaClassDescription_Typed<ChoreAgentInst>::GetMetaClassDescription();
}

MetaClassDescription *ChoreAgentInst::InternalGetMetaClassDescription() {
    // Only the Animation base is described; the instance's own fields are not part of the
    // description.
    return MetaHelpers::Register<ChoreAgentInst>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Animation> base;
        MetaHelpers::AddBaseClassMember<Animation>(description, base, "Baseclass_Animation",
                                                   MetaHelpers::BaseClassOffset<ChoreAgentInst, Animation>());
    });
}
