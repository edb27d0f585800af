#pragma once
// The run-time description of one reflected type: its engine type name, size, flags, ordered
// member list and table of meta operations. Every type has exactly one, a static
// MetaClassDescription_Typed<T> built on its first use, linked at the head of one global list.
#include <cstdint>
#include <typeinfo>

#include "meta/MetaOperationDescription.h"

class MetaMemberDescription;
class SerializedVersionInfo;
class String;

namespace Meta {
// The type information a description carries until it is built.
struct Nil {};
} // namespace Meta

class MetaClassDescription {
public:
    enum Flags : uint32_t {
        kNotSerialized = 0x1,
        kNoSizeBlock = 0x2,
        kValueMark = 0x4,
        kContainer = 0x100,
        kScriptEnum = 0x200,
        kHeapOwned = 0x400,
        kScriptOwned = 0x800,
        kNoObjectState = 0x2000,
    };

    // Links the new description at the head of the global list.
    MetaClassDescription();
    // Frees the cached version information and the heap-owned members; stays in the global list,
    // which nothing walks once the descriptions are destroyed at exit.
    virtual ~MetaClassDescription();
    MetaClassDescription(const MetaClassDescription &) = delete;
    MetaClassDescription &operator=(const MetaClassDescription &) = delete;

    // The part of the object that the target describes (the object itself for this description,
    // a base part found through the base-class members); null when the target is no base.
    virtual void *CastToBase(void *pObj, const MetaClassDescription *pTarget) const = 0;
    // A new default object from the engine heap; null for types not created through descriptions.
    virtual void *New() const = 0;
    // In storage of mClassSize bytes; nothing for null.
    virtual void Construct(void *pObj) const = 0;
    virtual void CopyConstruct(void *pDest, const void *pSrc) const = 0;
    // An object from New; nothing for null.
    virtual void Delete(void *pObj) const = 0;
    // Runs the destructor in place; the storage stays the caller's.
    virtual void Destroy(void *pObj) const = 0;

    // Sets what the first build sets: everything but the extension, description text and members.
    void Initialize(const std::type_info &type, uint32_t classSize, uint32_t flags);

    // The first member whose name equals name exactly (case-sensitive); null when none does.
    MetaMemberDescription *GetMemberDescription(const String &name) const;
    MetaMemberDescription *GetMemberDescription(const char *name) const;

    // The first answer of a base-class member's description to CastToBase on that base part, in
    // registration order (depth first); null when no base-class member answers.
    void *CastThroughBaseClassMembers(void *pObj, const MetaClassDescription *pTarget) const;

    // Appends a member at the end of the list: the list order is the stored layout.
    void AppendMember(MetaMemberDescription *pMember);

    // Puts the record into the slot of its id, replacing what was there; ids outside the table
    // are refused.
    void InstallMetaOperation(MetaOperationDescription *pRecord);

    // Runs operation id on every member of the object: the member class's record, else the default.
    static void PerformOperationOnMembers(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, int32_t id,
                                          MetaOperationFunction defaultFn, void *pArgs);

    // The description takes the version information over; a different one it held is freed.
    void SetSerializedVersionInfo(SerializedVersionInfo *pInfo);

    bool mbInitialized = false;
    const char *mpExt = nullptr;
    const char *mpDescription = nullptr;
    const char *mpTypeName = nullptr;
    const std::type_info *mpTypeInfo = &typeid(Meta::Nil);
    uint32_t mFlags = 0;
    uint32_t mClassSize = 0;
    MetaOperationDescription *mMetaOperations[kMetaOperationSlotCount] = {};
    MetaMemberDescription *mpFirstMember = nullptr;
    SerializedVersionInfo *mpSerializedVersionInfo = nullptr;
    MetaClassDescription *mpNext = nullptr;
};

// Head of the list of every description built in the process, the most recently first used first.
extern MetaClassDescription *spFirstMetaClassDescription;

// The description whose engine type name equals the text without regard to case, moved to the
// head of the list; null, with the list unchanged, when there is none.
MetaClassDescription *FindMetaClassDescription(const char *engineTypeName);

// Engine shutdown's last step: deletes the heap-owned descriptions and takes them off the list.
void FreeDynamicMetaClassDescriptions();
