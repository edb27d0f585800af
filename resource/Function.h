/*
 * Wraps a free function so that a callback list can call it without knowing its type. The
 * constructor picked by the parameter form records the kind and the identity, and Bind stores the
 * pointer erased beside an invoker that knows the real type. Call checks the argument and goes
 * through that invoker.
 */
#pragma once
// A callback that calls a free function with a value of type T: by value (kind 1), or through a
// reference or a pointer to the value. It is called only with a value of class T.
#include <type_traits>

#include "meta/MetaClassDescription_Typed.h"
#include "resource/FunctionBase.h"

template <class T> class Function : public FunctionBase {
public:
    enum : int32_t {
        tFuncByVal = 1,
        tFuncByRef = 2,
        tFuncByPtr = 3,
        tFuncByConstRef = 4,
    };

    template <class R>
    explicit Function(R (*function)(T)) : FunctionBase(tFuncByVal), mID(MakeID(function, nullptr)) {
        Bind<false>(function);
    }
    template <class R>
    explicit Function(R (*function)(T &)) : FunctionBase(tFuncByRef), mID(MakeID(function, nullptr)) {
        Bind<false>(function);
    }
    template <class R>
    explicit Function(R (*function)(T *)) : FunctionBase(tFuncByPtr), mID(MakeID(function, nullptr)) {
        Bind<true>(function);
    }
    template <class R>
    explicit Function(R (*function)(const T &))
        : FunctionBase(tFuncByConstRef), mID(MakeID(function, nullptr)) {
        Bind<false>(function);
    }

    ID GetID() const override { return mID; }
    MetaClassDescription *GetArgumentDescription() const override {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    void Call(void *data, MetaClassDescription *dataClass) override {
        // Classes are compared by description address, so a value of a class derived from T is
        // turned away too.
        if (mType < tFuncByVal || mType > 5 || !data || dataClass != GetArgumentDescription())
            return;
        mpInvoke(mpFunction, static_cast<T *>(data));
    }

private:
    using Erased = void (*)();
    using Invoker = void (*)(Erased function, T *value);

    template <bool kByPointer, class F> void Bind(F function) {
        mpFunction = reinterpret_cast<Erased>(function);
        // The lambda captures nothing, so it converts to a plain Invoker. F is fixed inside it,
        // and casting back to exactly F before the call is what makes the erased pointer callable.
        mpInvoke = [](Erased erased, T *value) {
            F typed = reinterpret_cast<F>(erased);
            if constexpr (kByPointer)
                typed(value);
            else
                typed(*value);
        };
    }

    ID mID;
    Erased mpFunction = nullptr;
    Invoker mpInvoke = nullptr;
};
