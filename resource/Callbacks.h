#pragma once
// An owned list of callbacks called together with one object of type T. A callback may remove
// itself, or any other of the list, while the list is being called.
#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionBase.h"
#include "resource/Method.h"

template <class T> class Callbacks {
public:
    Callbacks() = default;
    ~Callbacks() { Clear(); }
    Callbacks(const Callbacks &) = delete;
    Callbacks &operator=(const Callbacks &) = delete;

    // Takes ownership; a callback whose identity is already in the list is deleted instead.
    void AddCallback(FunctionBase *callback) {
        if (!callback)
            return;
        if (FunctionBase::Find(mCallbacks, callback->GetID())) {
            delete callback;
            return;
        }
        mCallbacks.AddTail(callback);
    }

    // Deletes the first callback of the member function on the object.
    template <class C, class M> void RemoveCallback(C *object, M method) {
        FunctionBase::Unlink(mCallbacks,
                             FunctionBase::Find(mCallbacks, FunctionBase::MakeID(method, object)));
    }
    void RemoveCallback(FunctionBase *callback) { FunctionBase::Unlink(mCallbacks, callback); }

    // Calls each callback in order with the object and the given class (T's when none is given).
    void Call(void *object, MetaClassDescription *objectClass = nullptr) {
        FunctionBase::CallAll(mCallbacks, object,
                              objectClass ? objectClass
                                          : MetaClassDescription_Typed<T>::GetMetaClassDescription());
    }

    void Clear() { FunctionBase::DeleteAll(mCallbacks); }
    int32_t GetCount() const { return mCallbacks.mCount; }

    LinkedList<FunctionBase> mCallbacks;
};
