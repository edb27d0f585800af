#pragma once
// A named, lock-counted reference to a cached resource of type T. Assigning a name finds or makes
// the record through the cache manager without reading anything; the first access to the object
// loads it. A handle only ever holds a record of T's cache (or a record of no cache made for a T).
#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInfo.h"
#include "resource/HandleBase.h"

template <class T> class Handle : public HandleBase {
public:
    Handle() = default;
    Handle(const Handle &) = default;
    Handle &operator=(const Handle &) = default;
    explicit Handle(const String &name) { SetTypedName(name, ResourceClass()); }
    // A handle on a new record of no cache for an object no cache holds; the object stays the
    // caller's, the record goes with its last handle. The flag is not used.
    Handle(T *object, const String &name, int32_t) {
        SetObject(new CachedObjInfo<T>(object, nullptr, name, 0));
    }

    Handle &operator=(const String &name) {
        SetTypedName(name, ResourceClass());
        return *this;
    }
    void SetObject(Ptr<CachedObjInterface> record) { SetTypedObject(record, ResourceClass()); }

    T *GetObject() const { return static_cast<T *>(GetHandleObjectPointer()); }
    T *operator->() const { return GetObject(); }

    static MetaClassDescription *ResourceClass() {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }

    static void MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                        const MetaMemberDescription *, void *pArgs) {
        Serialize(*static_cast<Handle *>(pObj), ResourceClass(), pArgs);
    }
    static void MetaOperation_AddToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                         void *) {}
    static void MetaOperation_ObjectState(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        ObjectState(*static_cast<Handle *>(pObj), pArgs);
    }
    static void MetaOperation_ToString(void *pObj, const MetaClassDescription *,
                                       const MetaMemberDescription *, void *pArgs) {
        ToString(*static_cast<Handle *>(pObj), pArgs);
    }
    static void MetaOperation_FromString(void *pObj, const MetaClassDescription *,
                                         const MetaMemberDescription *, void *pArgs) {
        *static_cast<Handle *>(pObj) = *static_cast<const String *>(pArgs);
    }
    static void MetaOperation_Equivalence(void *pObj, const MetaClassDescription *,
                                          const MetaMemberDescription *, void *pArgs) {
        Equivalence(*static_cast<Handle *>(pObj), pArgs);
    }
    static void MetaOperation_ConvertFrom(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs) {
        ConvertFrom(*static_cast<Handle *>(pObj), ResourceClass(), pClass, pMember, pArgs);
    }
};
