/*
 * Turns the heights of an agent's feet into step sounds. SetupAgent creates the object and
 * SetAgent ties it to the agent's properties, whose callbacks fill the monitors, the sound list
 * and the settings, both at once and on later changes. Each Update polls the monitors, and
 * PlayFootStep then takes the next entry of mSoundOrder, which holds indexes into mSoundFiles and
 * so must be rebuilt whenever that list changes.
 */
#include "animation/FootSteps.h"

#include "animation/WalkAnimator.h"
#include "dialog/AudioSound.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "script/FrameTime.h"

namespace {

// Frames shorter than this skip the foot test.
constexpr float kMinFrameTime = 0.000001f;
// The walk clip's contribution from which feet count.
constexpr float kMinWalkContribution = 0.9f;

template <class T> void EmptyStepArray(DCArray<T> &array) {
    while (array.mSize > 0)
        array.RemoveElement(array.mSize - 1);
}

// The node of the agent that owns the foot: the frame its heights are measured in.
Node *AgentNodeOf(Node *foot) {
    Agent *agent = foot ? foot->GetOwningAgent() : nullptr;
    return agent ? agent->GetNode() : nullptr;
}

Vector3 InAgentFrame(Node *foot, Node *agentNode) {
    const Vector3 position = foot->GetWorldTransform().mTrans;
    const Transform &frame = agentNode->GetWorldTransform();
    // The conjugate undoes the agent's rotation, so y is height along the agent's own up axis.
    // With an unrotated agent at height 3, a foot at 3.04 has a local height of 0.04, wherever the
    // ground lies in the world.
    return (position - frame.mTrans) * frame.mRot.Conjugate();
}

} // namespace

// ---- FootStepMonitor ----

void FootSteps::FootStepMonitor::SetNode(Ptr<Node> node) {
    mpNode = node;
    Node *agentNode = AgentNodeOf(node);
    mLocalPos = node && agentNode ? InAgentFrame(node, agentNode) : Vector3();
    mbDown = false;
}

bool FootSteps::FootStepMonitor::Update() {
    // The early returns leave mbDown alone, so a foot keeps its state until testing goes on.
    if (gFrameTime < kMinFrameTime)
        return false;
    Node *foot = mpNode;
    Node *agentNode = AgentNodeOf(foot);
    if (!agentNode)
        return false;
    static const String kUnnamed;
    // An agent without a walk animator skips this test; one whose animator has no forward
    // controller takes no steps.
    if (WalkAnimator *walker = agentNode->GetObjData<WalkAnimator>(kUnnamed, false)) {
        PlaybackController *walk = walker->mpForwardController;
        if (!walk || walk->GetContribution() < kMinWalkContribution)
            return false;
    }
    const Vector3 local = InAgentFrame(foot, agentNode);
    bool stepped = false;
    // The gap between the two heights stops a foot that hovers near the ground from stepping
    // repeatedly. With limits 0.05 and 0.075, the heights 0.08, 0.04, 0.06, 0.04 give one step;
    // only after rising above 0.075 can the foot step again.
    if (mbDown) {
        if (local.y > mMaxHeight)
            mbDown = false;
    } else if (local.y < mMinHeight) {
        mbDown = true;
        stepped = true;
    }
    mLocalPos = local;
    return stepped;
}

// ---- FootSteps ----

FootSteps::FootSteps() = default;

FootSteps::~FootSteps() {
    // The property set holds callbacks bound to this object, so they must go before it does, or a
    // later key change would call into freed memory.
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    EmptyStepArray(mFootStepMonitors);
    EmptyStepArray(mSoundFiles);
    mpAgent = nullptr;
}

void FootSteps::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->GetNode() ||
        !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_FootSteps)))
        return;
    auto *footSteps = new FootSteps;
    footSteps->SetAgent(agent);
    agent->GetNode()->AddObjData(footSteps, String());
}

void FootSteps::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue(kFootNodesKey, DCArray<String>());
    set.SetKeyValue(kSoundFilesKey, DCArray<Handle<AudioData>>());
    set.SetKeyValue(kVolumeAdjustKey, 0.9f);
    set.SetKeyValue(kMinHeightKey, 0.05f);
    set.SetKeyValue(kMaxHeightKey, 0.075f);
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_FootSteps), set);
}

void FootSteps::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    props->AddCallback<DCArray<String>>(kFootNodesKey, this, &FootSteps::SetFootNodes);
    props->AddCallback<DCArray<Handle<AudioData>>>(kSoundFilesKey, this, &FootSteps::SetSoundFiles);
    props->AddCallback<float>(kVolumeAdjustKey, this, &FootSteps::SetFootStepVolumeAdjust);
    props->AddCallback<float>(kMinHeightKey, this, &FootSteps::SetMinHeight);
    props->AddCallback<float>(kMaxHeightKey, this, &FootSteps::SetMaxHeight);
    props->CallAllCallbacks(this);
}

void FootSteps::SetFootNodes(const DCArray<String> &nodes) {
    EmptyStepArray(mFootStepMonitors);
    mFootNodes = nodes;
    Node *agentNode = mpAgent ? mpAgent->GetNode() : nullptr;
    if (!agentNode)
        return;
    for (int32_t i = 0; i < mFootNodes.mSize; ++i) {
        // Names that match no node are skipped, so a monitor's index need not equal its name's
        // index in mFootNodes.
        Node *foot = agentNode->FindNode(mFootNodes.mpStorage[i]);
        if (!foot)
            continue;
        FootStepMonitor &monitor = mFootStepMonitors.Push_Back();
        monitor.SetNode(foot);
        monitor.mMinHeight = mMinHeight;
        monitor.mMaxHeight = mMaxHeight;
    }
}

void FootSteps::SetSoundFiles(const DCArray<Handle<AudioData>> &sounds) {
    EmptyStepArray(mSoundFiles);
    mSoundFiles = sounds;
    // The old order may hold indexes past the end of the new list.
    ResetSoundOrder();
}

void FootSteps::ResetSoundOrder() {
    EmptyStepArray(mSoundOrder);
    mNextSound = 0;
    for (int32_t i = 0; i < mSoundFiles.mSize; ++i)
        mSoundOrder.Push_Back(i);
}

void FootSteps::Update() {
    if (mFootStepMonitors.mSize == 0)
        return;
    bool stepped = false;
    // The |= runs every monitor even after one has stepped; a short-circuit test would leave the
    // other feet with stale states.
    for (int32_t i = 0; i < mFootStepMonitors.mSize; ++i)
        stepped |= mFootStepMonitors.mpStorage[i].Update();
    if (stepped)
        PlayFootStep();
}

void FootSteps::PlayFootStep() {
    if (mSoundOrder.mSize == 0)
        return;
    // Both lookups are range-checked, and a failed one ends in a null sound that is passed over
    // silently.
    const int32_t index = mNextSound >= 0 && mNextSound < mSoundOrder.mSize ? mSoundOrder.mpStorage[mNextSound] : -1;
    AudioData *data = index >= 0 && index < mSoundFiles.mSize ? mSoundFiles.mpStorage[index].GetObject() : nullptr;
    if (data) {
        // The sound holds the controller and the controller owns the sound: both go once it has played.
        Ptr<PlaybackController> controller = new PlaybackController;
        controller->SetLength(data->mLength);
        controller->SetName(mSoundFiles.mpStorage[index].GetObjectName());
        auto *sound = new AudioSound;
        sound->SetAudioData(data);
        sound->SetPlaybackController(controller);
        // Steps stay audible in slow motion.
        controller->mFlags.mFlags |= PlaybackController::kNoTimeSync;
        controller->mContribution = mFootStepVolumeAdjust;
        controller->Play();
        controller->AddObjDataAnon(sound);
    }
    // A sound without data still uses up its turn. With three sounds mNextSound runs 0, 1, 2 and
    // then starts again at 0.
    if (++mNextSound >= mSoundOrder.mSize)
        ResetSoundOrder();
}

MetaClassDescription *FootSteps::InternalGetMetaClassDescription() {
    using F = FootSteps;
    return MetaHelpers::Register<F>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<F>(&F::mpAgent));
    });
}
