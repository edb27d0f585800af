/*
 * Turns a host joint toward a point on another agent by supplying one computed rotation value in
 * place of keys. BindToAgent connects the object to an agent and to a property set, whose
 * callbacks fill in the names and the offset, and then inserts an extra node above the host joint.
 * At evaluation the value calls back into ComputeLookRotation, which resolves agents and joints by
 * name afresh, so a changed key takes effect without binding again. The value and this object are
 * tied by a plain back pointer, which has to be set again after a read.
 */
#include "animation/ProceduralChoreOps.h"
#include "animation/Procedural_LookAt.h"

#include "animation/Procedural_LookAt_Value.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "animation/KeyframedValue.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaStream.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"

namespace {

constexpr const char *kDefaultJoint = "head";

// A null agent, an agent without a node and a node without a skeleton instance all give null,
// which JointNode accepts, so callers can chain the two without checks.
SkeletonInstance *SkeletonOf(Agent *agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    return node ? node->GetObjData<SkeletonInstance>(String(), false) : nullptr;
}

// The joint node of the instance for the skeleton entry of that name; null when either is missing.
Node *JointNode(SkeletonInstance *instance, const String &name) {
    const Skeleton *skeleton = instance ? instance->mhSkeleton.GetObject() : nullptr;
    const int32_t entry = skeleton ? skeleton->FindEntry(name) : -1;
    // The entry index also indexes mNodes, but the nodes were made when the instance was created.
    // If the skeleton has gained entries since, an index can lie past the nodes: with 20 nodes,
    // entry 20 gives null.
    if (entry < 0 || entry >= instance->mNodes.mSize)
        return nullptr;
    return instance->mNodes.mpStorage[entry].mNode;
}

} // namespace

// mHostNode is still empty here, so the value starts without a joint name; SetHostNode names it
// later.
Procedural_LookAt::Procedural_LookAt() {
    mLength = 1.0f;
    AddOwnValue();
}

Procedural_LookAt::~Procedural_LookAt() {
    // The callbacks hold this object's address, so they must leave the property set before the
    // object goes; otherwise a later key change would call into freed memory.
    if (mpProps)
        mpProps->RemoveAllCallbacks(this);
    mpProps = nullptr;
}

Ptr<Procedural_LookAt> Procedural_LookAt::Create() {
    return new Procedural_LookAt;
}

void Procedural_LookAt::AddOwnValue() {
    auto *value = new Procedural_LookAt_Value;
    value->mName = mHostNode;
    value->mpLookAt = this;
    AddValue(value);
}

Procedural_LookAt_Value *Procedural_LookAt::FirstValue() {
    if (mValues.mSize == 0 || !mValues.mpStorage[0])
        return nullptr;
    AnimationValueInterfaceBase *value = mValues.mpStorage[0];
    // The class must match exactly before the cast below, because a value read from a file can be
    // of another class.
    if (value->GetClassDescription() != MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription())
        return nullptr;
    return static_cast<Procedural_LookAt_Value *>(value);
}

// Renames the first value whatever its class, since only the base class's mName is touched. The
// name matters when SkeletonInstance::AddAnimatedValue looks for the joint; a value already in a
// mixer stays there.
void Procedural_LookAt::SetHostNode(const String &name) {
    mHostNode = name;
    if (mValues.mSize > 0 && mValues.mpStorage[0])
        mValues.mpStorage[0]->mName = name;
}

Ptr<Node> Procedural_LookAt::GetHostNode() {
    return JointNode(SkeletonOf(mAgent.Get()), mHostNode);
}

// Finds the host and the target point, lets the scene graph turn the host toward that point, reads
// off the local rotation and puts the old one back. The host falls back to the agent's own node
// when the named joint is missing.
Quaternion Procedural_LookAt::ComputeLookRotation() {
    Agent *agent = mAgent.Get();
    if (!agent)
        return Quaternion();
    Node *host = JointNode(SkeletonOf(agent), mHostNode);
    if (!host)
        host = agent->GetNode();
    Agent *target = Agent::FindAgent(mTargetAgent);
    if (!host || !target)
        return Quaternion();
    // A target joint the target agent lacks falls back to the agent's own node.
    Node *point = mTargetNode.empty() ? nullptr : JointNode(SkeletonOf(target), mTargetNode);
    if (!point)
        point = target->GetNode();
    Vector3 targetPoint;
    if (point) {
        const Transform &world = point->GetWorldTransform();
        // The offset is given in the target node's axes, so it is turned by the node's world
        // rotation before the position is added. With the node at (10, 0, 0) and no rotation, an
        // offset of (0, 1, 0) gives (10, 1, 0).
        targetPoint = world.mTrans + mTargetOffset * world.mRot;
    }
    // FacePosition works on the node itself, so the rotation is saved first and restored through
    // SetLocalRotation. Without that the mixer would blend from the turned pose, and a partial
    // weight would have no effect.
    const Quaternion saved = host->mLocalTransform.mRot;
    host->FacePosition(targetPoint);
    const Quaternion result = host->mLocalTransform.mRot;
    host->SetLocalRotation(saved);
    return result;
}

// Does nothing without an agent, a host name, a host joint or a parent above it. The host and its
// parent are looked up before the extra node is requested, so a failed lookup leaves no stray
// record behind.
void Procedural_LookAt::InsertLookNode() {
    Agent *agent = mAgent.Get();
    if (!agent || mHostNode.empty())
        return;
    SkeletonInstance *instance = SkeletonOf(agent);
    Node *host = JointNode(instance, mHostNode);
    Node *parent = host ? host->mpParent : nullptr;
    if (!parent)
        return;
    SkeletonInstance::SklNodeData *record = instance->FindOrAddExtraNode(mHostNode + kLookNodeSuffix);
    // With this off, SklNodeData::ComputePose blends the inserted node from the default rotation
    // and not from its current one, so at zero weight it adds no turn of its own.
    record->mbBlendFromCurrent = false;
    Node *look = record->mNode;
    // On a second call the host's parent is already the look node. Going on would attach that node
    // to itself.
    if (!look || look == parent)
        return;
    host->AttachTo(look, false);
    look->AttachTo(parent, false);
}

void Procedural_LookAt::WriteResourceProperties(PropertySet &props) {
    props.SetKeyValue(kTargetAgentKey, String());
    props.SetKeyValue(kTargetNodeKey, String(kDefaultJoint));
    props.SetKeyValue(kTargetOffsetKey, Vector3());
    props.SetKeyValue(kHostNodeKey, String(kDefaultJoint));
}

void Procedural_LookAt::BindToAgent(Agent *agent, PropertySet *props) {
    // The back pointer is set before anything can ask the value for a rotation.
    if (Procedural_LookAt_Value *value = FirstValue())
        value->mpLookAt = this;
    mAgent = agent;
    mpProps = props;
    if (props) {
        // Clearing this object's callbacks first keeps a second bind to the same set from
        // registering each key twice.
        props->RemoveAllCallbacks(this);
        props->AddCallback<String>(kTargetAgentKey, this, &Procedural_LookAt::SetTargetAgent);
        props->AddCallback<String>(kTargetNodeKey, this, &Procedural_LookAt::SetTargetNode);
        props->AddCallback<Vector3>(kTargetOffsetKey, this, &Procedural_LookAt::SetTargetOffset);
        props->AddCallback<String>(kHostNodeKey, this, &Procedural_LookAt::SetHostNode);
        // Pushes the current key values through the setters at once. This has to come before
        // InsertLookNode, which needs mHostNode.
        props->CallAllCallbacks(this);
    }
    InsertLookNode();
}

MetaClassDescription *Procedural_LookAt::GetMetaClassDescription() {
    return MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription();
}

void Procedural_LookAt::MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                                const MetaMemberDescription *pMember, void *pArgs) {
    auto *lookAt = static_cast<Procedural_LookAt *>(pObj);
    const bool reading = static_cast<MetaStream *>(pArgs)->mMode == MetaStream::eMode_Read;
    // The file's value block holds the value: the one made at construction gives way to it.
    if (reading)
        lookAt->Clear();
    // The Animation part is streamed through its own class description, with the pointer cast to
    // that base so that the offsets in the description fit.
    Animation::MetaOperation_Serialize(static_cast<Animation *>(lookAt),
                                       MetaClassDescription_Typed<Animation>::GetMetaClassDescription(), pMember, pArgs);
    // A file without values still has to leave the object with one, so a new value is made under
    // the current host name.
    if (reading && lookAt->mValues.mSize == 0)
        lookAt->AddOwnValue();
    // The back pointer is not in the stream, so a value just read has no owner until this line
    // sets it.
    if (Procedural_LookAt_Value *value = lookAt->FirstValue())
        value->mpLookAt = lookAt;
}

void Procedural_LookAt::MetaOperation_AddToChore(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                       void *pArgs) {
    ProceduralChoreOps::AddToChore<Procedural_LookAt>(pArgs);
}

void Procedural_LookAt::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *,
                                                const MetaMemberDescription *pMember, void *pArgs) {
    ProceduralChoreOps::AddToChoreAgentInst<Procedural_LookAt>(pObj, pMember, pArgs);
}

MetaClassDescription *Procedural_LookAt::InternalGetMetaClassDescription() {
    using L = Procedural_LookAt;
    return MetaHelpers::Register<L>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize, length, addToChore, agentInst;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &L::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &Animation::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, addToChore, Meta_AddToChore, &L::MetaOperation_AddToChore);
        MetaHelpers::InstallOperation(description, agentInst, MetaOp_AddToChoreAgentInst,
                                      &L::MetaOperation_AddToChoreAgentInst);
        static MetaHelpers::MemberStorage<Animation> base;
        static MetaHelpers::MemberStorage<String> host, target, targetNode;
        static MetaHelpers::MemberStorage<Vector3> offset;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_Animation", MetaHelpers::BaseClassOffset<L, Animation>());
        // The four settings are described here but not streamed, because the serialize operation
        // installed above passes on only the base part.
        MetaHelpers::AddMember(description, host, "mHostNode", MetaHelpers::MemberOffset<L>(&L::mHostNode));
        MetaHelpers::AddMember(description, target, "mTargetAgent", MetaHelpers::MemberOffset<L>(&L::mTargetAgent));
        MetaHelpers::AddMember(description, targetNode, "mTargetNode", MetaHelpers::MemberOffset<L>(&L::mTargetNode));
        MetaHelpers::AddMember(description, offset, "mTargetOffset", MetaHelpers::MemberOffset<L>(&L::mTargetOffset));
    });
}
