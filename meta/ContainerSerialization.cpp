/*
 * Computes the least an element can occupy in a stream, checks read counts against it, and sends
 * single elements through their class's meta operation. MinimumStoredSize yields the figure that
 * SerializeCount can take as minBytesEach, so a caller learns whether a count is plausible before
 * acting on it.
 */
#include "meta/ContainerSerialization.h"

#include "core/String.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/MetaMemberDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/PerformMetaOperation.h"

namespace ContainerSerialization {

int32_t MinimumStoredSize(const MetaClassDescription *pClass) {
    if (!pClass || (pClass->mFlags & MetaClassDescription::kNotSerialized))
        return 0;
    // A class with a serializer of its own counts as one byte whatever its members are, since its
    // format is unknown here.
    const MetaOperationDescription *own = pClass->mMetaOperations[MetaOp_Serialize];
    if (own && own->mpOpFn)
        return 1;
    // One serialized member is enough. Its class is judged by the flag alone, not by its own
    // members.
    for (const MetaMemberDescription *member = pClass->mpFirstMember; member; member = member->mpNextMember) {
        const MetaClassDescription *memberClass = member->GetMemberClassDescription();
        if (!(member->mFlags & MetaMemberDescription::kNotSerialized) && memberClass &&
            !(memberClass->mFlags & MetaClassDescription::kNotSerialized))
            return 1;
    }
    return 0;
}

int32_t SerializeCount(MetaStream &stream, int32_t count, int32_t minBytesEach) {
    stream.serialize_number(count);
    if (stream.mMode == MetaStream::eMode_Write)
        return count;
    // A count of 0 returns before CheckCount, so an empty container needs no bytes after it.
    if (count == 0 || !stream.CheckCount(count, minBytesEach, "element count"))
        return 0;
    return count;
}

void SerializeElement(void *pElement, const MetaClassDescription *pClass, MetaStream &stream) {
    PerformMetaOperation(pElement, pClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                         &stream);
}

void ObjectStateOfElement(void *pElement, const MetaClassDescription *pClass, Meta::ObjectState &state) {
    PerformMetaOperation(pElement, pClass, nullptr, MetaOp_ObjectStateID, &Meta::MetaOperation_ObjectState,
                         &state);
}

void AddToPanel(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                void *pArgs) {
    // Without a member, pClass must not be null.
    const char *name = pMember ? pMember->mpName : pClass->mpTypeName;
    AddContainerToPanel(pObj, pArgs, String(name));
}

} // namespace ContainerSerialization
