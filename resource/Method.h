#pragma once
// A callback that calls a member function of a bound object with a value of type A: by value
// (kinds 6 and 11), or through a reference or a pointer to the value (7 to 9, 12 to 14); the
// second range is for const member functions. It is called only with a value of class A and
// never without an object. Its identity is the member function together with the object.
#include <cstring>
#include <type_traits>

#include "core/Ptr.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionBase.h"

template <class C, class A, class P = Ptr<C>> class Method : public FunctionBase {
public:
    enum : int32_t {
        tMethodByVal = 6,
        tMethodByRef = 7,
        tMethodByPtr = 8,
        tMethodByConstRef = 9,
        tConstMethodByVal = 11,
        tConstMethodByRef = 12,
        tConstMethodByPtr = 13,
        tConstMethodByConstRef = 14,
    };

    template <class R>
    Method(C *object, R (C::*method)(A))
        : Method(object, method, tMethodByVal, std::bool_constant<false>()) {}
    template <class R>
    Method(C *object, R (C::*method)(A &))
        : Method(object, method, tMethodByRef, std::bool_constant<false>()) {}
    template <class R>
    Method(C *object, R (C::*method)(A *))
        : Method(object, method, tMethodByPtr, std::bool_constant<true>()) {}
    template <class R>
    Method(C *object, R (C::*method)(const A &))
        : Method(object, method, tMethodByConstRef, std::bool_constant<false>()) {}
    template <class R>
    Method(C *object, R (C::*method)(A) const)
        : Method(object, method, tConstMethodByVal, std::bool_constant<false>()) {}
    template <class R>
    Method(C *object, R (C::*method)(A &) const)
        : Method(object, method, tConstMethodByRef, std::bool_constant<false>()) {}
    template <class R>
    Method(C *object, R (C::*method)(A *) const)
        : Method(object, method, tConstMethodByPtr, std::bool_constant<true>()) {}
    template <class R>
    Method(C *object, R (C::*method)(const A &) const)
        : Method(object, method, tConstMethodByConstRef, std::bool_constant<false>()) {}

    void *GetObject() const override { return static_cast<C *>(mpObject); }
    ID GetID() const override { return mID; }
    MetaClassDescription *GetArgumentDescription() const override {
        return MetaClassDescription_Typed<A>::GetMetaClassDescription();
    }
    void Call(void *data, MetaClassDescription *dataClass) override {
        if (mType < tMethodByVal || mType > 15 || !data || dataClass != GetArgumentDescription())
            return;
        Call(*static_cast<A *>(data));
    }
    // The same call for a caller that holds the argument itself.
    void Call(A &argument) {
        if (C *object = mpObject)
            mpInvoke(mMethod, object, &argument);
    }

private:
    using Invoker = void (*)(const unsigned char *method, C *object, A *argument);

    template <class M, bool kByPointer>
    Method(C *object, M method, int32_t kind, std::bool_constant<kByPointer>)
        : FunctionBase(kind), mID(MakeID(method, object)), mpObject(object) {
        static_assert(sizeof(M) <= sizeof(mMethod), "member-function pointer too large");
        std::memcpy(mMethod, &method, sizeof(M));
        mpInvoke = [](const unsigned char *bytes, C *target, A *argument) {
            M typed;
            std::memcpy(&typed, bytes, sizeof(M));
            if constexpr (kByPointer)
                (target->*typed)(argument);
            else
                (target->*typed)(*argument);
        };
    }

    ID mID;
    alignas(uintptr_t) unsigned char mMethod[2 * sizeof(uintptr_t)] = {};
    P mpObject;
    Invoker mpInvoke = nullptr;
};
