/*
 * Ties one agent of a chore to the chore's resources in two ways: by name for the agent's own
 * resource, and by id through mResources. The ids are positions in the chore's resource list, so
 * they have to be renumbered whenever the chore drops a resource. The agent resource is found by
 * mAgentName alone, so the two names must change together. The rest describes the agent and its
 * attachment to the meta system for storage.
 */
#include "chore/ChoreAgent.h"

#include "chore/Chore.h"
#include "chore/ChoreResource.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"

void ChoreAgent::SetAgentName(const String &name) {
    // Looked up before mAgentName changes, because the search goes by that name; afterwards the
    // resource would no longer be found. A rename does not create a missing resource.
    ChoreResource *resource = GetAgentResource(false);
    mAgentName = name;
    if (resource)
        resource->SetResourceName(mAgentName);
}

ChoreResource *ChoreAgent::GetAgentResource(bool create) {
    if (!mpChore)
        return nullptr;
    // A negative id means that the chore has no resource of this name.
    int32_t id = mpChore->FindResource(mAgentName);
    if (id >= 0)
        return mpChore->GetResource(id);
    if (!create)
        return nullptr;
    id = mpChore->AddResource(mAgentName);
    ChoreResource *resource = mpChore->GetResource(id);
    // The agent resource starts without control values, whatever AddResource left in it.
    resource->mControlAnimation.Clear();
    resource->SetIsAgentResource(true);
    // The new id also joins the agent's own list, so that later renumbering covers it.
    AddResource(id);
    return resource;
}

bool ChoreAgent::HasResource(int32_t id) const {
    for (int32_t i = 0; i < mResources.mSize; ++i)
        if (mResources.mpStorage[i] == id)
            return true;
    return false;
}

void ChoreAgent::AddResource(int32_t id) {
    if (!HasResource(id))
        mResources.Push_Back(id);
}

void ChoreAgent::RemoveResource(int32_t id) {
    // The index stays put after a removal, since the next element has moved into its place.
    for (int32_t i = 0; i < mResources.mSize;)
        if (mResources.mpStorage[i] == id)
            mResources.RemoveElement(i);
        else
            ++i;
}

// With ids 1, 3, 5 and removedId 3, the 3 is dropped and the 5 becomes 4, leaving 1, 4.
void ChoreAgent::RenumberResources(int32_t removedId) {
    for (int32_t i = 0; i < mResources.mSize;) {
        // A reference into the array, so that the decrement below changes the list itself. It must
        // not be used after RemoveElement.
        int32_t &id = mResources.mpStorage[i];
        if (id == removedId) {
            mResources.RemoveElement(i);
            continue;
        }
        if (id > removedId)
            --id;
        ++i;
    }
}

void ChoreAgent::SetFilterMoverData(bool filter) {
    mFlags.mFlags = filter ? mFlags.mFlags | kFilterMoverData : mFlags.mFlags & ~kFilterMoverData;
}

void ChoreAgent::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs) {
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
}

MetaClassDescription *ChoreAgent::Attachment::InternalGetMetaClassDescription() {
    using A = Attachment;
    // The storages are static so that they outlive this call, like the description that is filled
    // from them.
    return MetaHelpers::Register<A>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<d_bool> attach, preserve, leave;
        static MetaHelpers::MemberStorage<String> to, node;
        static MetaHelpers::MemberStorage<Vector3> position;
        static MetaHelpers::MemberStorage<Quaternion> rotation;
        MetaHelpers::AddMember(description, attach, "mbDoAttach", MetaHelpers::MemberOffset<A>(&A::mbDoAttach));
        MetaHelpers::AddMember(description, to, "mAttachTo", MetaHelpers::MemberOffset<A>(&A::mAttachTo));
        MetaHelpers::AddMember(description, node, "mAttachToNode", MetaHelpers::MemberOffset<A>(&A::mAttachToNode));
        MetaHelpers::AddMember(description, position, "mAttachPos", MetaHelpers::MemberOffset<A>(&A::mAttachPos));
        MetaHelpers::AddMember(description, rotation, "mAttachQuat", MetaHelpers::MemberOffset<A>(&A::mAttachQuat));
        MetaHelpers::AddMember(description, preserve, "mbAttachPreserveWorldPos",
                               MetaHelpers::MemberOffset<A>(&A::mbAttachPreserveWorldPos));
        MetaHelpers::AddMember(description, leave, "mbLeaveAttachedWhenComplete",
                               MetaHelpers::MemberOffset<A>(&A::mbLeaveAttachedWhenComplete));
    });
}

MetaClassDescription *ChoreAgent::InternalGetMetaClassDescription() {
    using C = ChoreAgent;
    return MetaHelpers::Register<C>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Chore>> chore;
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<DCArray<int32_t>> resources;
        static MetaHelpers::MemberStorage<Attachment> attachment;
        MetaHelpers::AddMember(description, chore, "mpChore", MetaHelpers::MemberOffset<C>(&C::mpChore));
        MetaHelpers::AddMember(description, name, "mAgentName", MetaHelpers::MemberOffset<C>(&C::mAgentName));
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<C>(&C::mFlags));
        MetaHelpers::AddMember(description, resources, "mResources", MetaHelpers::MemberOffset<C>(&C::mResources));
        MetaHelpers::AddMember(description, attachment, "mAttachment", MetaHelpers::MemberOffset<C>(&C::mAttachment));
        static MetaOperationDescription serialize;
        // Serializing an agent through its description arrives at the handler above, which passes
        // on to the generic one.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &C::MetaOperation_Serialize);
    });
}
