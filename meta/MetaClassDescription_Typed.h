#pragma once
// The one description object of type T, built on the first call of its getter, and the typed
// operations by which code that knows T only through its description creates, copies, casts and
// disposes of T's objects.
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "core/ContainerInterface.h"
#include "core/String.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaClassRegistration.h"
#include "meta/d_bool.h"
#include "meta/d_long.h"
#include "meta/d_ulong.h"

// Runs a class's ToString operation on an object (the text stays empty when it has none).
void ContainerObjectToString(const void *object, MetaClassDescription *objectClass, String &text);

// How a type's objects are made and disposed of through its description. Standard covers plain
// values, classes with their own destructor and polymorphic classes alike; abstract classes and
// classes without a default constructor are never created. A class that must behave otherwise
// says so with `static constexpr MetaTypedKind kMetaTypedKind = ...;`.
enum class MetaTypedKind : uint8_t {
    Standard,
    NoCreation, // New answers null; Construct and CopyConstruct do nothing; Delete and Destroy as usual
    NoCopy,     // as Standard, but CopyConstruct does nothing
    Inert,      // nothing at all: New answers null, Delete and Destroy leave the object alone
};

template <class T>
constexpr MetaTypedKind MetaTypedKindOf() {
    if constexpr (requires { T::kMetaTypedKind; })
        return T::kMetaTypedKind;
    else if constexpr (requires { MetaClassRegistration<T>::kMetaTypedKind; })
        return MetaClassRegistration<T>::kMetaTypedKind;
    else
        return MetaTypedKind::Standard;
}

// The flags a type carries without a registration: the data's numbers and boolean are written
// without a size block and marked (6); String is marked (4).
template <class T>
constexpr uint32_t MetaFixedClassFlags() {
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, d_bool> || std::is_same_v<T, d_long> ||
                  std::is_same_v<T, d_ulong>)
        return 6;
    else if constexpr (std::is_same_v<T, String>)
        return 4;
    else
        return 0;
}

template <class T>
class MetaClassDescription_Typed : public MetaClassDescription {
public:
    MetaClassDescription_Typed() = default;

    // Never null. The first call fills the description and runs T's registration; the description
    // counts as built before the registration runs, so a registration that asks for it gets it.
    static MetaClassDescription *GetMetaClassDescription() {
        static MetaClassDescription_Typed meta_class_description;
        (void)sContainerSeam;
        if (!meta_class_description.mbInitialized) {
            meta_class_description.Initialize(typeid(T), sizeof(T), MetaFixedClassFlags<T>());
            if constexpr (requires { T::InternalGetMetaClassDescription(); })
                T::InternalGetMetaClassDescription();
            else if constexpr (requires { MetaClassRegistration<T>::InternalGetMetaClassDescription(); })
                MetaClassRegistration<T>::InternalGetMetaClassDescription();
        }
        return &meta_class_description;
    }

    void *CastToBase(void *pObj, const MetaClassDescription *pTarget) const override {
        if (pTarget == this)
            return pObj;
        return GetMetaClassDescription()->CastThroughBaseClassMembers(pObj, pTarget);
    }

    void *New() const override {
        if constexpr (kCreatable)
            return ::new T();
        else
            return nullptr;
    }

    void Construct(void *pObj) const override {
        if constexpr (kCreatable)
            if (pObj)
                new (pObj) T();
    }

    void CopyConstruct(void *pDest, const void *pSrc) const override {
        if constexpr (kCopyable)
            if (pDest)
                new (pDest) T(*static_cast<const T *>(pSrc));
    }

    void Delete(void *pObj) const override {
        if constexpr (kKind != MetaTypedKind::Inert) {
            if (!pObj)
                return;
            if constexpr (std::has_virtual_destructor_v<T>) {
                delete static_cast<T *>(pObj); // the whole object, also when T is one of its bases
            } else {
                if constexpr (std::is_destructible_v<T>)
                    static_cast<T *>(pObj)->T::~T(); // no virtual destructor to reach
                ::operator delete(pObj);
            }
        }
    }

    void Destroy(void *pObj) const override {
        if constexpr (kKind != MetaTypedKind::Inert && std::is_destructible_v<T>) {
            if constexpr (std::has_virtual_destructor_v<T>)
                static_cast<T *>(pObj)->~T();
            else
                static_cast<T *>(pObj)->T::~T();
        }
    }

private:
    static constexpr MetaTypedKind kKind = MetaTypedKindOf<T>();
    static constexpr bool kCreatable = kKind != MetaTypedKind::NoCreation && kKind != MetaTypedKind::Inert &&
                                       !std::is_abstract_v<T> && std::is_default_constructible_v<T>;
    static constexpr bool kCopyable = kCreatable && kKind != MetaTypedKind::NoCopy && std::is_copy_constructible_v<T>;

    // Core's containers answer their element class, and their keys' text, through these seams: they
    // cannot name reflection.
    static inline const bool sContainerSeam =
        (ContainerInterface::SetClassDescriptionGetter<T>(&MetaClassDescription_Typed::GetMetaClassDescription),
         ContainerInterface::sToString = &ContainerObjectToString, true);
};

// Containers and pointers describe themselves through partial specializations of
// MetaClassRegistration, which must be seen wherever a description is built. They need the
// registration helpers, which in turn need this header, so they come in once both are complete.
#include "meta/MetaHelpers.h"
#ifdef META_HELPERS_COMPLETE
#include "meta/ContainerDescriptions.h"
#include "meta/PointerDescriptions.h"
#endif
