#pragma once
// The one entry point of every meta operation: the class's own record for the id wins, else the
// caller's default runs, else nothing happens.
#include <cstdint>

#include "meta/DefaultMetaOperations.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaObjectState.h"

// An id outside the table counts as one without a record.
inline void PerformMetaOperation(void *pObj, const MetaClassDescription *pClass, const MetaMemberDescription *pMember,
                                 int32_t id, MetaOperationFunction defaultFn, void *pArgs) {
    const MetaOperationDescription *record =
        id >= 0 && id < kMetaOperationSlotCount ? pClass->mMetaOperations[id] : nullptr;
    if (record && record->mpOpFn)
        record->mpOpFn(pObj, pClass, pMember, pArgs);
    else if (defaultFn)
        defaultFn(pObj, pClass, pMember, pArgs);
}

// Adds the object state of an object taken as its static type T (not as a derived class) to the
// running state.
template <class T> void PerformMetaObjectState(Meta::ObjectState *pState, T *pObj) {
    PerformMetaOperation(pObj, T::InternalGetMetaClassDescription(), nullptr, MetaOp_ObjectStateID,
                         &Meta::MetaOperation_ObjectState, pState);
}
