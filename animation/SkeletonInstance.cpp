/*
 * Builds a tree of scene nodes from a skeleton and poses it from animation values. SetupAgent
 * checks the agent and its properties, and Create makes one record per skeleton entry, in the same
 * order, so that an entry's index also finds its node. AddAnimatedValue sorts values by joint name
 * and value class into each record's position and rotation mixers, and ComputePose later blends
 * the mixed results into the nodes' local transforms. Extra nodes, requested by name, have records
 * of the same kind but no skeleton entry.
 */
#include "animation/SkeletonInstance.h"

#include "animation/Skeleton.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"

namespace {

constexpr const char *kSkeletonFileKey = "Skeleton File";

MetaClassDescription *SkeletonVector3Class() {
    return MetaClassDescription_Typed<Vector3>::GetMetaClassDescription();
}
MetaClassDescription *QuaternionClass() {
    return MetaClassDescription_Typed<Quaternion>::GetMetaClassDescription();
}

// Unhooks a node the instance lets go of, so no node of the scene graph keeps pointing at it:
// what others hung below it stays where it is in the world.
void ReleaseNode(Ptr<Node> &node) {
    if (!node)
        return;
    // Detaching removes the first child from the list, so the loop ends when none are left.
    // Children leave before the node itself does, while their world placement can still be worked
    // out through it.
    while (Node *child = node->mpFirstChild)
        child->Detach(true);
    node->Detach(false);
    // The pointer is taken by reference, so this clears the owner's own field and not a copy.
    node = nullptr;
}

} // namespace

// ---- SklNodeData ----

SkeletonInstance::SklNodeData::SklNodeData(const SklNodeData &other)
    : mNode(other.mNode), mBoneLength(other.mBoneLength), mbBlendFromCurrent(other.mbBlendFromCurrent) {}

// Copies the node, length and blend flag but not the mixers: the target keeps the values already
// mixed into its own. Use the move forms where the mixers have to come along.
SkeletonInstance::SklNodeData &SkeletonInstance::SklNodeData::operator=(const SklNodeData &other) {
    if (this != &other) {
        mNode = other.mNode;
        mBoneLength = other.mBoneLength;
        mbBlendFromCurrent = other.mbBlendFromCurrent;
    }
    return *this;
}

// Moving carries the mixers over, while the node pointer is copied, so the source still refers to
// the node afterwards.
SkeletonInstance::SklNodeData::SklNodeData(SklNodeData &&other) noexcept
    : mNode(other.mNode), mBoneLength(other.mBoneLength), mPosMixer(std::move(other.mPosMixer)),
      mQuatMixer(std::move(other.mQuatMixer)), mbBlendFromCurrent(other.mbBlendFromCurrent) {}

SkeletonInstance::SklNodeData &SkeletonInstance::SklNodeData::operator=(SklNodeData &&other) noexcept {
    if (this != &other) {
        mNode = other.mNode;
        mBoneLength = other.mBoneLength;
        mPosMixer = std::move(other.mPosMixer);
        mQuatMixer = std::move(other.mQuatMixer);
        mbBlendFromCurrent = other.mbBlendFromCurrent;
    }
    return *this;
}

// Blends the mixers into the node's local transform. Position and rotation are weighted apart, so
// an animation that only turns a joint leaves its position alone.
void SkeletonInstance::SklNodeData::ComputePose(const Vector3 &scale) {
    Node *node = mNode;
    if (!node)
        return;
    // Both starting values are read before anything is written. Joints start from their current
    // pose, so a partial weight keeps the rest of it; records with the flag off start from the
    // defaults.
    const Vector3 start = mbBlendFromCurrent ? node->mLocalTransform.mTrans : Vector3();
    const Quaternion startRotation = mbBlendFromCurrent ? node->mLocalTransform.mRot : Quaternion();

    mPosMixer.ComputeValue(0.0f);
    const float c = mPosMixer.GetContribution();
    // With no position contribution the node's position is not written at all.
    if (c > 0.0f) {
        Vector3 v = mPosMixer.mValue;
        // Homogenized positions are relative to the bone length: 0.5 on a bone of length 4 becomes
        // 2. A length of nearly zero leaves the value as it is, since scaling would collapse it to
        // the origin.
        if (mPosMixer.mFlags & kHomogenizedPositions) {
            if (mBoneLength > 1e-6f)
                v *= mBoneLength;
        } else {
            v = Vector3(v.x * scale.x, v.y * scale.y, v.z * scale.z);
        }
        // Moves from the start toward the mixed value by the contribution: from x = 2 toward x = 6
        // at 0.25 gives 3.
        node->SetLocalPosition(start + (v - start) * c);
    }

    mQuatMixer.ComputeValue(0.0f);
    const float w = mQuatMixer.GetContribution();
    Quaternion rotation = mQuatMixer.mValue;
    // Above kFullWeight the mixed rotation is used as it is; up to it, the rotation is
    // interpolated from the start. Unlike the position, the rotation is written even at zero
    // weight.
    if (!(w > AnimationValueInterfaceBase::kFullWeight))
        startRotation.Slerp(mQuatMixer.mValue, w, rotation);
    node->SetLocalRotation(rotation);
}

MetaClassDescription *SkeletonInstance::SklNodeData::InternalGetMetaClassDescription() {
    using D = SklNodeData;
    return MetaHelpers::Register<D>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Node>> node;
        static MetaHelpers::MemberStorage<AnimationMixer<Vector3, true>> positions;
        static MetaHelpers::MemberStorage<AnimationMixer<Quaternion, true>> rotations;
        MetaHelpers::AddMember(description, node, "mNode", MetaHelpers::MemberOffset<D>(&D::mNode));
        MetaHelpers::AddMember(description, positions, "mPosMixer", MetaHelpers::MemberOffset<D>(&D::mPosMixer));
        MetaHelpers::AddMember(description, rotations, "mQuatMixer", MetaHelpers::MemberOffset<D>(&D::mQuatMixer));
    });
}

// ---- SkeletonInstance ----

SkeletonInstance::~SkeletonInstance() {
    // Nodes are released while the records still hold them, joints and extra nodes first and the
    // root last. Things other code attached below a joint are detached with their world placement
    // kept.
    for (int32_t i = 0; i < mNodes.mSize; ++i)
        ReleaseNode(mNodes.mpStorage[i].mNode);
    for (int32_t i = 0; i < mExtraNodes.mSize; ++i)
        ReleaseNode(mExtraNodes.mpStorage[i].mNode);
    while (mNodes.mSize > 0)
        mNodes.RemoveElement(mNodes.mSize - 1);
    while (mExtraNodes.mSize > 0)
        mExtraNodes.RemoveElement(mExtraNodes.mSize - 1);
    mhSkeleton.ClearHandle();
    ReleaseNode(mpRootNode);
    mpAgent = nullptr;
}

void SkeletonInstance::SetupAgent(Ptr<Agent> &agent) {
    // An agent without a node, or one that does not inherit from the skeleton prototype, is left
    // without an instance.
    if (!agent || !agent->GetNode() || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Skeleton)))
        return;
    PropertySet *props = agent->GetProps().GetObject();
    const Handle<Skeleton> *file = props ? props->GetKeyValue<Handle<Skeleton>>(kSkeletonFileKey, true) : nullptr;
    Skeleton *skeleton = file ? file->GetObject() : nullptr;
    if (!skeleton)
        return;
    // Must come before Create, which copies the bone lengths from the entries into the joint
    // records.
    skeleton->ComputeRestTransforms();
    SkeletonInstance *instance = Create(*skeleton, agent->mpNode);
    instance->mpAgent = agent;
    // Create does not set the handle. Until it is set, AddAnimatedValue finds no skeleton entry by
    // name and ComputePose uses no scales.
    instance->mhSkeleton = *file;
}

// Builds the nodes below the given node, which may be null. It takes all data from the skeleton's
// entries but keeps no reference to the skeleton.
SkeletonInstance *SkeletonInstance::Create(Skeleton &skeleton, Ptr<Node> node) {
    auto *instance = new SkeletonInstance;
    Agent *agent = node ? node->mpAgent : nullptr;
    instance->mpRootNode = Node::Allocate();
    Node *root = instance->mpRootNode;
    root->mName = "Skeleton Instance";
    root->SetAgent(agent);
    if (node)
        root->AttachTo(node, false);

    const int32_t count = skeleton.mEntries.mSize;
    // Resize is given the shortfall, not the total: with a capacity of 8 and 40 entries it is
    // called with 32.
    if (count > instance->mNodes.mCapacity)
        instance->mNodes.Resize(count - instance->mNodes.mCapacity);
    // All nodes are made before any is linked, because an entry's parent may stand later in the
    // list than the entry itself.
    for (int32_t i = 0; i < count; ++i) {
        SklNodeData &record = instance->mNodes.Push_Back();
        record.mNode = Node::Allocate();
        record.mNode->SetAgent(agent);
        record.mbBlendFromCurrent = true;
    }
    for (int32_t j = 0; j < count; ++j) {
        const Skeleton::Entry &entry = skeleton.mEntries.mpStorage[j];
        SklNodeData &record = instance->mNodes.mpStorage[j];
        Node *joint = record.mNode;
        joint->mName = entry.mJointName;
        joint->SetLocalPosition(entry.mLocalPos);
        joint->SetLocalRotation(entry.mLocalQuat);
        record.mBoneLength = entry.mBoneLength;
        const int32_t parent = entry.mParentIndex;
        // A parent index outside the entries, including -1, puts the joint directly below the
        // instance's root node.
        Node *above = parent >= 0 && parent < count ? instance->mNodes.mpStorage[parent].mNode.get() : root;
        joint->AttachTo(above, false);
        // A link that would close a cycle is refused by the graph: the joint hangs below the root.
        if (!joint->mpParent)
            joint->AttachTo(root, false);
    }
    // Only an instance with both node and agent is registered on the node. Otherwise the caller
    // has to delete it, as Skeleton::ComputeRestTransforms does.
    if (node && agent)
        node->AddObjData(instance, String());
    return instance;
}

// Writes the skeleton prototype with an empty handle under the key that SetupAgent reads, so an
// agent gets an instance only once a skeleton is set there.
void SkeletonInstance::CreateModuleProperties() {
    PropertySet set;
    set.SetKeyValue(kSkeletonFileKey, Handle<Skeleton>());
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Skeleton), set);
}

// Looks for the joint among the skeleton's entries first and among the extra nodes only when no
// entry has the name. A value whose name matches neither, or whose class is neither Vector3 nor
// Quaternion, is dropped without a message.
void SkeletonInstance::AddAnimatedValue(Ptr<PlaybackController> controller, Ptr<AnimationValueInterfaceBase> value) {
    if (!controller || !value)
        return;
    SklNodeData *record = nullptr;
    const Skeleton *skeleton = mhSkeleton.GetObject();
    const int32_t entry = skeleton ? skeleton->FindEntry(value->mName) : -1;
    if (entry >= 0) {
        // Joint records follow the entries as they were at creation.
        if (entry < mNodes.mSize)
            record = &mNodes.mpStorage[entry];
    } else {
        for (int32_t i = 0; i < mExtraNodes.mSize && !record; ++i)
            if (mExtraNodes.mpStorage[i].mNode && mExtraNodes.mpStorage[i].mNode->mName == value->mName)
                record = &mExtraNodes.mpStorage[i];
    }
    if (!record)
        return;
    MetaClassDescription *valueClass = value->GetValueClassDescription();
    if (valueClass == SkeletonVector3Class()) {
        // A reference into the mixer's flags, so the mode chosen here is the one
        // SklNodeData::ComputePose reads when it scales the position.
        int32_t &mode = record->mPosMixer.mFlags;
        const bool homogenized = (value->mFlags & AnimationValueInterfaceBase::kHomogenized) != 0;
        // The first position value decides the mode of the joint. If it is homogenized, a later
        // value in scene units is refused below, because one mixed result can be scaled in only
        // one way.
        if (!(mode & (kScenePositions | kHomogenizedPositions)))
            mode |= homogenized ? kHomogenizedPositions : kScenePositions;
        if (((mode & kHomogenizedPositions) && !homogenized) || ((mode & kScenePositions) && homogenized)) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Can't mix homogenized and non-homogonized animation data! (" << controller->mName
                         << ")\n";
            return;
        }
        record->mPosMixer.AddValue(controller, value, 1.0f);
    } else if (valueClass == QuaternionClass()) {
        record->mQuatMixer.AddValue(controller, value, 1.0f);
    }
}

// Goes through both mixers of every record, since nothing here notes which joints a controller
// feeds.
void SkeletonInstance::RemoveAnimatedValue(Ptr<PlaybackController> controller) {
    for (int32_t i = 0; i < mNodes.mSize; ++i) {
        mNodes.mpStorage[i].mPosMixer.RemoveValue(controller);
        mNodes.mpStorage[i].mQuatMixer.RemoveValue(controller);
    }
    for (int32_t i = 0; i < mExtraNodes.mSize; ++i) {
        mExtraNodes.mpStorage[i].mPosMixer.RemoveValue(controller);
        mExtraNodes.mpStorage[i].mQuatMixer.RemoveValue(controller);
    }
}

void SkeletonInstance::ComputePose() {
    const Skeleton *skeleton = mhSkeleton.GetObject();
    const int32_t entries = skeleton ? skeleton->mEntries.mSize : 0;
    const Vector3 unscaled(1.0f, 1.0f, 1.0f);
    // The scales are read from the skeleton on each call, so a change there shows in the next
    // pose. Extra nodes have no entry and are posed with a scale of 1.
    for (int32_t i = 0; i < mNodes.mSize; ++i) {
        // A joint the skeleton no longer has is posed unscaled.
        const Vector3 &scale = i < entries ? skeleton->mEntries.mpStorage[i].mAnimTranslationScale : unscaled;
        mNodes.mpStorage[i].ComputePose(scale);
    }
    for (int32_t i = 0; i < mExtraNodes.mSize; ++i)
        mExtraNodes.mpStorage[i].ComputePose(unscaled);
}

// Searches the joint records only; a name that belongs to an extra node gives null.
SkeletonInstance::SklNodeData *SkeletonInstance::FindNodeData(const String &name) {
    for (int32_t i = 0; i < mNodes.mSize; ++i)
        if (mNodes.mpStorage[i].mNode && mNodes.mpStorage[i].mNode->mName == name)
            return &mNodes.mpStorage[i];
    return nullptr;
}

// Asking twice for a name gives the same record, which lets Procedural_LookAt::InsertLookNode run
// again without adding a second node. A new node has no parent yet; the caller attaches it. The
// pointer leads into mExtraNodes, so use it before another node is added.
SkeletonInstance::SklNodeData *SkeletonInstance::FindOrAddExtraNode(const String &name) {
    for (int32_t i = 0; i < mExtraNodes.mSize; ++i)
        if (mExtraNodes.mpStorage[i].mNode && mExtraNodes.mpStorage[i].mNode->mName == name)
            return &mExtraNodes.mpStorage[i];
    SklNodeData &record = mExtraNodes.Push_Back();
    record.mNode = Node::Allocate();
    record.mNode->SetAgent(mpAgent);
    record.mNode->mName = name;
    return &record;
}

MetaClassDescription *SkeletonInstance::InternalGetMetaClassDescription() {
    using S = SkeletonInstance;
    return MetaHelpers::Register<S>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Agent>> agent;
        static MetaHelpers::MemberStorage<Handle<Skeleton>> skeleton;
        static MetaHelpers::MemberStorage<DCArray<SklNodeData>> nodes;
        // The root node and the extra nodes are not described to the meta system.
        MetaHelpers::AddMember(description, agent, "mpAgent", MetaHelpers::MemberOffset<S>(&S::mpAgent));
        MetaHelpers::AddMember(description, skeleton, "mhSkeleton", MetaHelpers::MemberOffset<S>(&S::mhSkeleton));
        MetaHelpers::AddMember(description, nodes, "mNodes", MetaHelpers::MemberOffset<S>(&S::mNodes));
    });
}
