#pragma once
// What a registration uses to describe its type, all in static storage. A registration reads:
//
//     MetaClassDescription *Rule::InternalGetMetaClassDescription() {
//         return MetaHelpers::Register<Rule>([](MetaClassDescription &description) {
//             description.mFlags |= 0x804;
//             static MetaHelpers::MemberStorage<String> name;
//             MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<Rule>(&Rule::mName));
//         });
//     }
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <typeinfo>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaEnumDescription.h"
#include "meta/MetaMemberDescription.h"
#include "meta/MetaMemberDescription_Typed.h"

namespace MetaHelpers {

// A member description of member type M in the given storage; null for null storage.
template <class M>
MetaMemberDescription *ConstructMetaMemberDescription(char *storage) {
    return storage ? new (storage) MetaMemberDescription_Typed<M>() : nullptr;
}

// The same; the value only selects M and is never read.
template <class M>
MetaMemberDescription *ConstructMetaMemberDescription(const M &, char *storage) {
    return ConstructMetaMemberDescription<M>(storage);
}

// Static room for one member description of member type M. It is never destroyed: the owning
// description walks its members until the very end.
template <class M>
struct MemberStorage {
    alignas(MetaMemberDescription_Typed<M>) char mBytes[sizeof(MetaMemberDescription_Typed<M>)];
};

// Runs a type's registration once: the description first, then the parts. A call made while the
// description is being built (the getter asks the registration) answers the description as it is.
template <class T, class Parts>
MetaClassDescription *Register(Parts registerParts) {
    static MetaClassDescription *pClassDescription = nullptr;
    static bool registering = false;
    if (pClassDescription)
        return pClassDescription;
    if (registering)
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    registering = true;
    pClassDescription = MetaClassDescription_Typed<T>::GetMetaClassDescription();
    registerParts(*pClassDescription);
    return pClassDescription;
}

// Appends a member of type M at the end of the description's member list.
template <class M>
MetaMemberDescription &AddMember(MetaClassDescription &description, MemberStorage<M> &storage, const char *name,
                                 int32_t offset, uint32_t flags = 0) {
    MetaMemberDescription *member = ConstructMetaMemberDescription<M>(storage.mBytes);
    member->mpName = name;
    member->mpMemberTypeInfo = &typeid(M);
    member->mOffset = offset;
    member->mFlags = flags;
    description.AppendMember(member);
    return *member;
}

// A base-class member, named "Baseclass_" and the base's name: its class is the base's, its type
// information that of a pointer to the base.
template <class Base>
MetaMemberDescription &AddBaseClassMember(MetaClassDescription &description, MemberStorage<Base> &storage,
                                          const char *name, int32_t offset) {
    MetaMemberDescription &member = AddMember(description, storage, name, offset, MetaMemberDescription::kBaseClass);
    member.mpMemberTypeInfo = &typeid(Base *);
    return member;
}

// An enumeration-valued member: handled as an int, typed as the enumeration.
template <class Enum>
MetaMemberDescription &AddEnumMember(MetaClassDescription &description, MemberStorage<int> &storage,
                                     const char *name, int32_t offset, uint32_t flags = 0) {
    MetaMemberDescription &member = AddMember(description, storage, name, offset, flags | MetaMemberDescription::kEnum);
    member.mpMemberTypeInfo = &typeid(Enum);
    return member;
}

// Puts a value in front of the member's enumeration list (the list ends up in reverse order).
inline void AddEnumValue(MetaMemberDescription &member, MetaEnumDescription &value, const char *name,
                         int32_t intValue) {
    value.mpEnumName = name;
    value.mFlags = 0;
    value.mEnumIntValue = intValue;
    member.AddEnumDescription(&value);
}

// Fills the type's own operation record, named by its id in quotes, and installs it.
// The property-panel operation of classes that add nothing to a panel.
inline void AddNothingToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *, void *) {}

inline void InstallOperation(MetaClassDescription &description, MetaOperationDescription &record, int32_t id,
                             MetaOperationFunction function) {
    record.mId = id;
    record.mpOpName = GetMetaOperationName(id);
    record.mpOpFn = function;
    description.InstallMetaOperation(&record);
}

template <class P>
struct MemberPointerType;
template <class M, class C>
struct MemberPointerType<M C::*> {
    using Type = M;
};

// The offset of a data member inside T, also for a member T inherits.
template <class T, class P>
int32_t MemberOffset(P member) {
    typename MemberPointerType<P>::Type T::*pointer = member;
    static_assert(sizeof(pointer) == sizeof(std::ptrdiff_t), "a data member pointer is its offset");
    return static_cast<int32_t>(std::bit_cast<std::ptrdiff_t>(pointer));
}

// The offset of the Base part inside a Derived (non-virtual base).
template <class Derived, class Base>
int32_t BaseClassOffset() {
    alignas(Derived) static unsigned char probe[sizeof(Derived)];
    Derived *derived = reinterpret_cast<Derived *>(probe);
    return static_cast<int32_t>(reinterpret_cast<unsigned char *>(static_cast<Base *>(derived)) - probe);
}

} // namespace MetaHelpers

// The descriptions of the container and pointer families, seen by every use of a description
// (see MetaClassDescription_Typed.h).
#define META_HELPERS_COMPLETE
#include "meta/ContainerDescriptions.h"
#include "meta/PointerDescriptions.h"
