/*
 * Keeps the lock count of cached-object records in step with the handles that point at them, and
 * carries out the meta operations of the handle types. A name goes through SetTypedName to the
 * cache manager, then SetTypedObject checks the class and SetObject moves the lock. Assigning
 * needs only the record; the object is reached through GetHandleObjectPointer.
 */
#include "resource/HandleBase.h"

#include "core/ConsoleBase.h"
#include "core/MetaEquivalence.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaConvertFromInfo.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"

void HandleBase::ClearHandle() {
    CachedObjInterface *record = mpCachedObjInterface;
    mpCachedObjInterface = nullptr;
    if (!record)
        return;
    // A record with a cache stays at count 0, left to that cache; one without is deleted here by
    // its last handle.
    if (--record->mHandleLockCount == 0 && !record->mpCacheInterface)
        delete record;
}

void HandleBase::SetObject(Ptr<CachedObjInterface> record) {
    // For a handle with the only lock on this same record the count goes 1, 2, 1; dropping first
    // would reach 0 and delete a record of no cache.
    if (record)
        ++record->mHandleLockCount;
    ClearHandle();
    mpCachedObjInterface = record;
}

void *HandleBase::GetHandleObjectPointer() const {
    return mpCachedObjInterface ? mpCachedObjInterface->GetHandleObjectPointer() : nullptr;
}

const String &HandleBase::GetObjectName() const {
    return mpCachedObjInterface ? mpCachedObjInterface->mObjectName : String::EmptyString();
}

void HandleBase::SetTypedObject(Ptr<CachedObjInterface> record, const MetaClassDescription *resourceClass) {
    // The class must be the very same description; a derived class is refused as well.
    if (record && record->GetClassDescription() != resourceClass) {
        if (ConsoleBase *console = ObjCacheMgr::Console(ConsoleBase::kError))
            *console << "Object \"" << record->mObjectName << "\" is not of type \""
                     << (resourceClass->mpTypeName ? resourceClass->mpTypeName : "") << "\".\n";
        record = nullptr;
    }
    SetObject(record);
}

void HandleBase::SetTypedName(const String &name, const MetaClassDescription *resourceClass) {
    ObjCacheMgr *manager = ObjCacheMgr::Instance();
    SetTypedObject(manager ? manager->RetrieveObject(name) : nullptr, resourceClass);
}

void HandleBase::Serialize(HandleBase &handle, const MetaClassDescription *resourceClass, void *pArgs) {
    MetaStream *stream = static_cast<MetaStream *>(pArgs);
    if (stream->mMode == MetaStream::eMode_Write) {
        // serialize_String fills its argument when reading, so it gets a copy rather than the
        // record's own name.
        String name = handle.GetObjectName();
        stream->serialize_String(name);
        return;
    }
    String name;
    stream->serialize_String(name);
    handle.SetTypedName(name, resourceClass);
}

void HandleBase::ToString(const HandleBase &handle, void *pArgs) {
    *static_cast<String *>(pArgs) = handle.GetObjectName();
}

void HandleBase::ConvertFrom(HandleBase &handle, const MetaClassDescription *resourceClass,
                             const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                             void *pArgs) {
    const Meta::ConvertFromInfo *info = static_cast<const Meta::ConvertFromInfo *>(pArgs);
    if (info->mpFromObjDescription == MetaClassDescription_Typed<String>::GetMetaClassDescription()) {
        handle.SetTypedName(*static_cast<const String *>(info->mpFromObject), resourceClass);
        return;
    }
    Meta::MetaOperation_ConvertFrom(&handle, pClass, pMember, pArgs);
}

void HandleBase::Equivalence(const HandleBase &handle, void *pArgs) {
    Meta::Equivalence *equivalence = static_cast<Meta::Equivalence *>(pArgs);
    const HandleBase *other = static_cast<const HandleBase *>(equivalence->mpOther);
    // Compares objects, not records as operator== does, so it may load both. Two empty handles are
    // equal, and so are an empty one and one whose resource cannot load.
    equivalence->mbEqual =
        handle.GetHandleObjectPointer() == (other ? other->GetHandleObjectPointer() : nullptr);
}

void HandleBase::ObjectState(const HandleBase &handle, void *pArgs) {
    // An empty handle leaves the arguments as the caller set them.
    if (CachedObjInterface *record = handle.mpCachedObjInterface)
        PerformMetaObjectState(static_cast<Meta::ObjectState *>(pArgs), record);
}
