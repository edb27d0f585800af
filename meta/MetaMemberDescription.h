#pragma once
// One reflected member of a type: its name, its type, where it lies in the object, its flags and
// its owner. A member knows its type's description only through MetaMemberDescription_Typed,
// which asks the type's getter the first time the description is wanted.
#include <cstdint>
#include <typeinfo>

#include "meta/MetaClassDescription.h"

struct MetaEnumDescription;

class MetaMemberDescription {
public:
    enum Flags : uint32_t {
        kNotSerialized = 0x1,
        kNoSizeBlock = 0x2,
        kBaseClass = 0x10,
        kEnum = 0x40,
        kHeapOwned = 0x400,
        kNoObjectState = 0x2000,
    };

    MetaMemberDescription() = default;
    // Frees the heap-owned enumeration values.
    virtual ~MetaMemberDescription();
    MetaMemberDescription(const MetaMemberDescription &) = delete;
    MetaMemberDescription &operator=(const MetaMemberDescription &) = delete;

    virtual MetaClassDescription *InternalGetMemberClassDescription() const { return nullptr; }

    // The member type's description, asked once and then kept.
    MetaClassDescription *GetMemberClassDescription() const {
        if (!mpMemberClassDescription)
            mpMemberClassDescription = InternalGetMemberClassDescription();
        return mpMemberClassDescription;
    }

    // Adds an enumeration value at the head of the member's list.
    void AddEnumDescription(MetaEnumDescription *pValue);

    const char *mpName = nullptr;
    const std::type_info *mpMemberTypeInfo = &typeid(Meta::Nil);
    int32_t mOffset = 0;
    uint32_t mFlags = 0;
    MetaClassDescription *mpHostClass = nullptr;
    MetaMemberDescription *mpNextMember = nullptr;
    MetaEnumDescription *mpEnumDescriptions = nullptr;
    const char *mpDescription = nullptr;
    const char *mpMinValue = nullptr;
    const char *mpMaxValue = nullptr;
    mutable MetaClassDescription *mpMemberClassDescription = nullptr;
};
