#pragma once
// A reference to an object of a weak-pointer type (one that derives from WeakPointerID) that turns
// null by itself once the object is destroyed: it resolves its id through WeakPointerDB<T> on each
// use and keeps the answer.
#include <cstdint>

#include "meta/MetaHelpers.h"
#include "meta/d_ulong.h"
#include "resource/WeakPointerDB.h"

template <class T> class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T *object) { *this = object; }

    WeakPtr &operator=(T *object) {
        mpObject = object;
        mWeakPointerID = object ? object->GetWeakPointerID() : 0;
        return *this;
    }

    T *Get() {
        mpObject = WeakPointerDB<T>::Instance().Resolve(mWeakPointerID);
        return mpObject;
    }
    T *operator->() { return Get(); }
    explicit operator bool() { return Get() != nullptr; }

    T *mpObject = nullptr;
    uint32_t mWeakPointerID = 0;
};

// Reflection sees the weak id alone: the pointer is only the last answer of the table.
template <class T> struct MetaClassRegistration<WeakPtr<T>> {
    static MetaClassDescription *InternalGetMetaClassDescription() {
        return MetaHelpers::Register<WeakPtr<T>>([](MetaClassDescription &description) {
            static MetaHelpers::MemberStorage<d_ulong> id;
            MetaHelpers::AddMember(description, id, "mWeakPointerID",
                                   MetaHelpers::MemberOffset<WeakPtr<T>>(&WeakPtr<T>::mWeakPointerID));
        });
    }
};
