#pragma once
// The descriptions of the engine's pointer-like types. A Ptr<T> is visible to reflection but never
// written (class flag 1) and has an editor hook that does nothing. A Handle<T> is written as the
// name of its resource through the handle's own operations; its one member, the pointer to its
// cache record, is never written, so a handle's version layout has no members. Raw pointers need
// nothing: their descriptions are bare pointer-sized values.
//
// Ptr and Handle are defined by the layers that own objects and caches; their descriptions come
// from here as soon as they exist.
#include "meta/MetaHelpers.h"

template <class T> class Ptr;
template <class T> class Handle;
class CachedObjInterface;

namespace PointerDescriptions {

inline void MetaOperation_AddToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                     void *) {}

template <class P> MetaClassDescription *RegisterPtr() {
    return MetaHelpers::Register<P>([](MetaClassDescription &description) {
        description.mFlags |= MetaClassDescription::kNotSerialized;
        static MetaOperationDescription addToPanel;
        MetaHelpers::InstallOperation(description, addToPanel, MetaOp_AddToPanel, &MetaOperation_AddToPanel);
    });
}

// H provides the seven operations; RecordPointer is the type of its record pointer, at offset 0.
template <class H, class RecordPointer> MetaClassDescription *RegisterHandle() {
    return MetaHelpers::Register<H>([](MetaClassDescription &description) {
        description.mFlags |= MetaClassDescription::kValueMark;
        static MetaOperationDescription serialize, addToPanel, objectState, toString, fromString, equivalence,
            convertFrom;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &H::MetaOperation_Serialize);
        MetaHelpers::InstallOperation(description, addToPanel, MetaOp_AddToPanel,
                                      &H::MetaOperation_AddToPanel);
        MetaHelpers::InstallOperation(description, objectState, MetaOp_ObjectStateID,
                                      &H::MetaOperation_ObjectState);
        MetaHelpers::InstallOperation(description, toString, MetaOp_ToStringID, &H::MetaOperation_ToString);
        MetaHelpers::InstallOperation(description, fromString, MetaOp_FromStringID,
                                      &H::MetaOperation_FromString);
        MetaHelpers::InstallOperation(description, equivalence, MetaOp_EquivalenceID,
                                      &H::MetaOperation_Equivalence);
        MetaHelpers::InstallOperation(description, convertFrom, MetaOp_ConvertFrom,
                                      &H::MetaOperation_ConvertFrom);
        static MetaHelpers::MemberStorage<RecordPointer> record;
        MetaHelpers::AddMember(description, record, "mpCachedObjInterface", 0);
    });
}

} // namespace PointerDescriptions

template <class T> struct MetaClassRegistration<Ptr<T>> {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return PointerDescriptions::RegisterPtr<Ptr<T>>();
    }
};

template <class T> struct MetaClassRegistration<Handle<T>> {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return PointerDescriptions::RegisterHandle<Handle<T>, Ptr<CachedObjInterface>>();
    }
};
