/*
 * Turns random draws and the game clock into eye darts and blinks. Adding to a chore writes the
 * default keys; building an agent instance binds the property set, whose callbacks fill the
 * settings, then makes the joint values and moves them to an object the instance's controller
 * keeps. Those values point back here, so they share one rotation and one blink end time.
 * ComputeEyeRotation advances that state, while GetBlinkOffset only reads it.
 */
#include "animation/ProceduralChoreOps.h"
#include "animation/ProceduralEyes.h"

#include <cmath>

#include "animation/ProceduralEyes_EyeLid_Value.h"
#include "animation/ProceduralEyes_Eye_Value.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/Random.h"
#include "animation/KeyframedValue.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "chore/PlaybackController.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "script/FrameTime.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kDefaultLength = 1.0f;
constexpr float kBlinkMinSeconds = 0.05f;
constexpr float kBlinkRandomSeconds = 0.1f;

float Draw() {
    return static_cast<float>(Random::Unit());
}

} // namespace

ProceduralEyes::ProceduralEyes() {
    mLength = kDefaultLength;
}

ProceduralEyes::~ProceduralEyes() {
    // The property set holds callbacks registered under this object's address, so they must go
    // before the object does.
    if (mpProps)
        mpProps->RemoveAllCallbacks(this);
    mpProps = nullptr;
}

// While the next saccade still lies ahead, calls return the stored rotation unchanged, which keeps
// several eyes pointing the same way.
Quaternion ProceduralEyes::ComputeEyeRotation() {
    const float now = gTotalTime;
    if (now > mNextSaccadeTime) {
        // Maps a draw from 0 to 1 onto minus to plus the range: with range 10, a draw of 0.25
        // gives -10 + 5 = -5 degrees. The quaternion needs half of that in radians, about -0.044.
        const float angle = -mEyeRange + Draw() * 2.0f * mEyeRange;
        const float half = angle * kDegreesToRadians * 0.5f;
        // A turn about the eye's local up axis.
        mEyeRotation = Quaternion(0.0f, std::sin(half), 0.0f, std::cos(half));
        mEyeRotation.Normalize();
        // With times 3 and 10, a draw of 0.5 puts the next saccade 6.5 seconds after the previous
        // due time, not after now.
        mNextSaccadeTime = mNextSaccadeTime + mEyeMinTime + Draw() * (mEyeMaxTime - mEyeMinTime);
        // A blink can start only together with a saccade. At frequency 0.7 the draw must exceed
        // 0.3; a second draw then sets the duration, 0.1 seconds for a draw of 0.5.
        if (Draw() > 1.0f - mBlinkFrequency)
            mBlinkEndTime = now + kBlinkMinSeconds + Draw() * kBlinkRandomSeconds;
    }
    return mEyeRotation;
}

// Starts no blink itself: without calls to ComputeEyeRotation the end time never moves and the
// lids stay at rest.
float ProceduralEyes::GetBlinkOffset() const {
    return gTotalTime <= mBlinkEndTime ? mBlinkTranslation : 0.0f;
}

void ProceduralEyes::BuildValues() {
    // Values handed to a chore agent instance left this list then; what is still here was built
    // for no instance and is used by none.
    for (int32_t i = 0; i < mValues.mSize; ++i)
        delete mValues.mpStorage[i].get();
    // The pointers were deleted above, so this only empties the list, from the back.
    while (mValues.mSize > 0)
        mValues.RemoveElement(mValues.mSize - 1);
    // Set ahead of the early returns, so the length holds even when no agent or skeleton is found
    // and the list stays empty.
    mLength = kDefaultLength;
    Agent *agent = mAgent.Get();
    if (!agent)
        return;
    Node *node = agent->GetNode();
    SkeletonInstance *instance = node ? node->GetObjData<SkeletonInstance>(String(), false) : nullptr;
    const Skeleton *skeleton = instance ? instance->mhSkeleton.GetObject() : nullptr;
    if (!skeleton)
        return;
    for (const String &name : mEyeNodes) {
        // A name must be in both the skeleton and the running instance; others are skipped without
        // an error.
        if (skeleton->FindEntry(name) < 0 || !instance->FindNodeData(name))
            continue;
        auto *value = new ProceduralEyes_Eye_Value;
        value->mName = name;
        value->mpEyes = this;
        AddValue(value);
    }
    for (const String &name : mEyeLidNodes) {
        SkeletonInstance::SklNodeData *record =
            skeleton->FindEntry(name) >= 0 ? instance->FindNodeData(name) : nullptr;
        // A joint of no length has no scale to express the lid's offset in.
        if (!record || !(record->mBoneLength != 0.0f))
            continue;
        auto *value = new ProceduralEyes_EyeLid_Value;
        value->mName = name;
        value->mpEyes = this;
        value->mBoneLength = record->mBoneLength;
        // Dividing by the bone length gives the homogenized form: a Y of 0.05 on a joint of length
        // 0.1 becomes 0.5.
        value->mRestOffset = record->mNode->mLocalTransform.mTrans * (1.0f / record->mBoneLength);
        AddValue(value);
    }
}

// The two sets start empty, so a new resource animates no joint until names are filled in. The
// numbers match the member initialisers in the class.
void ProceduralEyes::WriteResourceProperties(PropertySet &props) {
    props.SetKeyValue(kEyeNodesKey, Set<String>());
    props.SetKeyValue(kEyeLidNodesKey, Set<String>());
    props.SetKeyValue(kRangeKey, 10.0f);
    props.SetKeyValue(kMinTimeKey, 3.0f);
    props.SetKeyValue(kMaxTimeKey, 10.0f);
    props.SetKeyValue(kBlinkFrequencyKey, 0.7f);
    props.SetKeyValue(kBlinkTranslationKey, -0.014f);
}

void ProceduralEyes::BindToAgent(Agent *agent, PropertySet *props) {
    mAgent = agent;
    mpProps = props;
    if (props) {
        // Binding again to the same set would otherwise register each callback twice.
        props->RemoveAllCallbacks(this);
        props->AddCallback<Set<String>>(kEyeNodesKey, this, &ProceduralEyes::SetEyeNodes);
        props->AddCallback<Set<String>>(kEyeLidNodesKey, this, &ProceduralEyes::SetEyeLidNodes);
        props->AddCallback<float>(kRangeKey, this, &ProceduralEyes::SetEyeRange);
        props->AddCallback<float>(kMinTimeKey, this, &ProceduralEyes::SetEyeMinTime);
        props->AddCallback<float>(kMaxTimeKey, this, &ProceduralEyes::SetEyeMaxTime);
        props->AddCallback<float>(kBlinkFrequencyKey, this, &ProceduralEyes::SetBlinkFrequency);
        props->AddCallback<float>(kBlinkTranslationKey, this, &ProceduralEyes::SetBlinkTranslation);
        // Pushes the current key values into the members now; BuildValues below reads the node
        // sets, so it has to come after. Without a property set the members keep what they had.
        props->CallAllCallbacks(this);
    }
    BuildValues();
}

MetaClassDescription *ProceduralEyes::GetMetaClassDescription() {
    return MetaClassDescription_Typed<ProceduralEyes>::GetMetaClassDescription();
}

void ProceduralEyes::MetaOperation_Serialize(void *pObj, const MetaClassDescription *, const MetaMemberDescription *pMember,
                                             void *pArgs) {
    // Casting through the real type first makes the pointer address the Animation part, as the
    // description passed with it expects.
    Animation *animation = static_cast<ProceduralEyes *>(pObj);
    Animation::MetaOperation_Serialize(animation, MetaClassDescription_Typed<Animation>::GetMetaClassDescription(),
                                       pMember, pArgs);
}

void ProceduralEyes::MetaOperation_AddToChore(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                       void *pArgs) {
    ProceduralChoreOps::AddToChore<ProceduralEyes>(pArgs);
}

void ProceduralEyes::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *,
                                                const MetaMemberDescription *pMember, void *pArgs) {
    // Must run first: it binds, builds the values and runs the base operation on them before they
    // are moved away below.
    ProceduralChoreOps::AddToChoreAgentInst<ProceduralEyes>(pObj, pMember, pArgs);
    auto *eyes = static_cast<ProceduralEyes *>(pObj);
    auto *instance = static_cast<ChoreAgentInst *>(pArgs);
    PlaybackController *controller = instance ? instance->mpResourceController.get() : nullptr;
    // Without a controller the values stay in the list, and the next BuildValues deletes them.
    if (!eyes || !controller || eyes->mValues.mSize == 0)
        return;
    // Each instance keeps the values its mixers were given, for exactly as long as its controller
    // lives (the mixers' entries hold the controller): a later instance, on another skeleton or with
    // other joints, builds values of its own and leaves these alone.
    auto *owner = new Animation;
    for (int32_t i = 0; i < eyes->mValues.mSize; ++i)
        owner->AddValue(eyes->mValues.mpStorage[i]);
    // Drops the pointers without deleting, since the new owner now lists the same objects; left
    // here, the next BuildValues would delete values still in use.
    while (eyes->mValues.mSize > 0)
        eyes->mValues.RemoveElement(eyes->mValues.mSize - 1);
    controller->AddObjDataAnon(owner);
}

MetaClassDescription *ProceduralEyes::InternalGetMetaClassDescription() {
    using E = ProceduralEyes;
    return MetaHelpers::Register<E>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize, length, addToChore, agentInst;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &E::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &Animation::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, addToChore, Meta_AddToChore, &E::MetaOperation_AddToChore);
        MetaHelpers::InstallOperation(description, agentInst, MetaOp_AddToChoreAgentInst,
                                      &E::MetaOperation_AddToChoreAgentInst);
        static MetaHelpers::MemberStorage<Animation> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_Animation", MetaHelpers::BaseClassOffset<E, Animation>());
    });
}
