#pragma once
// What every Handle<T> shares: one pointer to a cached-object record and the one lock it holds on
// that record. A new lock is taken before the old one is dropped, so re-pointing a handle at the
// record it holds never lets the count touch 0. A record of no cache goes when its last lock goes
// (its object stays its creator's).
#include "core/Ptr.h"
#include "core/String.h"

class CachedObjInterface;
class MetaClassDescription;
class MetaMemberDescription;

class HandleBase {
public:
    HandleBase() = default;
    HandleBase(const HandleBase &other) { SetObject(other.mpCachedObjInterface); }
    HandleBase &operator=(const HandleBase &other) {
        SetObject(other.mpCachedObjInterface);
        return *this;
    }
    ~HandleBase() { ClearHandle(); }

    // Drops the lock and empties the handle.
    void ClearHandle();
    // Locks the record (null empties the handle), then releases the one held before.
    void SetObject(Ptr<CachedObjInterface> record);

    CachedObjInterface *GetHandleObjectInfo() const { return mpCachedObjInterface; }
    // The object, loaded on first use; null for an empty handle or a resource that cannot load.
    void *GetHandleObjectPointer() const;
    // The record's name; empty for an empty handle.
    const String &GetObjectName() const;
    bool IsEmpty() const { return !mpCachedObjInterface; }

    // Same record.
    bool operator==(const HandleBase &other) const {
        return mpCachedObjInterface == other.mpCachedObjInterface;
    }
    // By record name, byte-wise; an empty handle counts as the empty name.
    bool operator<(const HandleBase &other) const { return GetObjectName() < other.GetObjectName(); }

    Ptr<CachedObjInterface> mpCachedObjInterface;

protected:
    // SetObject for a handle of the given resource class: a record of another class is refused
    // with a console line and leaves the handle empty.
    void SetTypedObject(Ptr<CachedObjInterface> record, const MetaClassDescription *resourceClass);
    // The record of the name through the cache manager; an empty or unknown name empties the handle.
    void SetTypedName(const String &name, const MetaClassDescription *resourceClass);

    // The meta operations of the handle types, for the resource class of the handle.
    static void Serialize(HandleBase &handle, const MetaClassDescription *resourceClass, void *pArgs);
    static void ToString(const HandleBase &handle, void *pArgs);
    static void ConvertFrom(HandleBase &handle, const MetaClassDescription *resourceClass,
                            const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                            void *pArgs);
    static void Equivalence(const HandleBase &handle, void *pArgs);
    static void ObjectState(const HandleBase &handle, void *pArgs);
};
