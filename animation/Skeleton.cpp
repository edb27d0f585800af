/*
 * Holds the joint list of a skeleton, derives data from it and guards its parent links. Entries
 * refer to their parents by index, so a read is followed at once by RefuseBadParents, which leaves
 * links that are in range and free of cycles. ComputeRestTransforms then borrows a temporary
 * SkeletonInstance to get the rest placements, and it has to run before bone lengths are used,
 * since those are not in the stream.
 */
#include "animation/Skeleton.h"

#include <vector>

#include "animation/SkeletonInstance.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ResourceCaches.h"
#include "scene/Node.h"

RESOURCE_CACHE(Skeleton, "skl");

// A linear search, so with duplicate joint names the lowest index wins and the later entries
// cannot be reached by name.
int32_t Skeleton::FindEntry(const String &name) const {
    for (int32_t i = 0; i < mEntries.mSize; ++i)
        if (mEntries.mpStorage[i].mJointName == name)
            return i;
    return -1;
}

void Skeleton::AddEntry(const String &jointName, const String &parentName, const Vector3 &localPos,
                        const Quaternion &localQuat) {
    // The parent is looked up before the new entry is appended, so an entry naming itself as
    // parent gets -1. Parents have to be added first: "neck" under "spine" gets index 2 if "spine"
    // is already entry 2, but -1 if "spine" comes later.
    const int32_t parent = FindEntry(parentName);
    Entry &entry = mEntries.Push_Back();
    entry.mJointName = jointName;
    entry.mParentName = parentName;
    entry.mParentIndex = parent;
    entry.mLocalPos = localPos;
    entry.mLocalQuat = localQuat;
}

// The scene graph composes the placements: a temporary instance below a node of no agent gives
// every joint node's world placement in the skeleton's own space.
void Skeleton::ComputeRestTransforms() {
    // The node has no agent, so Create does not register the instance as object data and it stays
    // ours to delete.
    Ptr<Node> origin = Node::Allocate();
    SkeletonInstance *instance = SkeletonInstance::Create(*this, origin);
    for (int32_t i = 0; i < mEntries.mSize && i < instance->mNodes.mSize; ++i)
        mEntries.mpStorage[i].mRestXform = instance->mNodes.mpStorage[i].mNode->GetWorldTransform();
    // The world placements have to be copied out before this, since deleting the instance detaches
    // and releases its nodes.
    delete instance;
    // The length is the distance to the parent joint: a local position of (3, 4, 0) gives 5, and a
    // joint placed exactly on its parent gives 0.
    for (int32_t i = 0; i < mEntries.mSize; ++i)
        mEntries.mpStorage[i].mBoneLength = Length(mEntries.mpStorage[i].mLocalPos);
}

// Adds to whatever the set already holds; a group shared by several joints appears once, and its
// per-joint number is ignored.
void Skeleton::GetResourceGroupNames(Set<String> &names) const {
    for (int32_t i = 0; i < mEntries.mSize; ++i)
        for (const auto &group : mEntries.mpStorage[i].mResourceGroupMembership)
            names.insert(group.first);
}

// Works in two passes, and the order matters: the cycle walk uses parent indices as array indices,
// so those outside the entries have to be gone before it starts.
int32_t Skeleton::RefuseBadParents() {
    const int32_t count = mEntries.mSize;
    int32_t refused = 0;
    auto refuse = [&](int32_t i, const char *why) {
        Entry &entry = mEntries.mpStorage[i];
        if (ConsoleBase *console = ConsoleFor())
            *console << "Skeleton: joint \"" << entry.mJointName << "\" has " << why << " parent "
                     << entry.mParentIndex << "; it becomes a top joint.\n";
        // Reset only after the message, which prints the old index. The link is cut whether or not
        // there is a console.
        entry.mParentIndex = -1;
        ++refused;
    };
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = mEntries.mpStorage[i].mParentIndex;
        // -1 is valid and means a top joint. With 3 entries, the links -1 to 2 pass, while -2 and
        // 3 are refused.
        if (parent < -1 || parent >= count)
            refuse(i, "the bad");
    }
    // A chain longer than the entries runs in a cycle; its entry leaves it.
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = mEntries.mpStorage[i].mParentIndex;
        int32_t steps = 0;
        // Follows the parents until a top joint, a return to i, or as many steps as there are
        // entries. The step limit ends the walk for a joint that hangs below a cycle without being
        // part of it.
        while (at >= 0 && at != i && steps < count) {
            at = mEntries.mpStorage[at].mParentIndex;
            ++steps;
        }
        // Only a joint on the cycle itself is cut, and one cut opens the whole cycle. With 0 under
        // 1 and 1 under 0, entry 0 is refused; entry 1 then reaches the top through 0 and keeps
        // its link. A joint that is its own parent is caught without a step.
        if (at == i)
            refuse(i, "the cyclic");
    }
    return refused;
}

void Skeleton::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                       const MetaMemberDescription *pMember, void *pArgs) {
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    // Writing leaves the links as they are; only a read can bring in bad ones.
    if (static_cast<MetaStream *>(pArgs)->mMode == MetaStream::eMode_Read)
        static_cast<Skeleton *>(pObj)->RefuseBadParents();
}

MetaClassDescription *Skeleton::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Skeleton>([](MetaClassDescription &description) {
        description.mpExt = "skl";
        description.mpDescription = "Skeleton File";
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &Skeleton::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<DCArray<Entry>> entries;
        MetaHelpers::AddMember(description, entries, "mEntries", MetaHelpers::MemberOffset<Skeleton>(&Skeleton::mEntries));
    });
}

MetaClassDescription *Skeleton::Entry::InternalGetMetaClassDescription() {
    using E = Entry;
    return MetaHelpers::Register<E>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> joint, parent;
        static MetaHelpers::MemberStorage<int> parentIndex;
        static MetaHelpers::MemberStorage<float> boneLength;
        static MetaHelpers::MemberStorage<Vector3> localPos, globalScale, localScale, animScale;
        static MetaHelpers::MemberStorage<Quaternion> localQuat;
        static MetaHelpers::MemberStorage<Transform> rest;
        static MetaHelpers::MemberStorage<Map<String, float>> groups;
        MetaHelpers::AddMember(description, joint, "mJointName", MetaHelpers::MemberOffset<E>(&E::mJointName));
        MetaHelpers::AddMember(description, parent, "mParentName", MetaHelpers::MemberOffset<E>(&E::mParentName));
        MetaHelpers::AddMember(description, parentIndex, "mParentIndex", MetaHelpers::MemberOffset<E>(&E::mParentIndex));
        // Left out of the stream, so an entry just read has the default length 1 until
        // ComputeRestTransforms runs. The rest placement below carries no such flag.
        MetaHelpers::AddMember(description, boneLength, "mBoneLength", MetaHelpers::MemberOffset<E>(&E::mBoneLength),
                               MetaMemberDescription::kNotSerialized);
        MetaHelpers::AddMember(description, localPos, "mLocalPos", MetaHelpers::MemberOffset<E>(&E::mLocalPos));
        MetaHelpers::AddMember(description, localQuat, "mLocalQuat", MetaHelpers::MemberOffset<E>(&E::mLocalQuat));
        MetaHelpers::AddMember(description, rest, "mRestXform", MetaHelpers::MemberOffset<E>(&E::mRestXform));
        MetaHelpers::AddMember(description, globalScale, "mGlobalTranslationScale",
                               MetaHelpers::MemberOffset<E>(&E::mGlobalTranslationScale));
        MetaHelpers::AddMember(description, localScale, "mLocalTranslationScale",
                               MetaHelpers::MemberOffset<E>(&E::mLocalTranslationScale));
        MetaHelpers::AddMember(description, animScale, "mAnimTranslationScale",
                               MetaHelpers::MemberOffset<E>(&E::mAnimTranslationScale));
        MetaHelpers::AddMember(description, groups, "mResourceGroupMembership",
                               MetaHelpers::MemberOffset<E>(&E::mResourceGroupMembership));
    });
}
