/*
 * Keeps the descriptions of reflected types on one global singly linked list and searches it by
 * engine type name. A description joins the list when constructed, takes its basic facts from
 * Initialize, then gains members through AppendMember and operations through InstallMetaOperation;
 * casts, member lookups and PerformOperationOnMembers read what those left behind. The list order
 * is shared state that even a successful lookup changes, so no walk of the list may call
 * FindMetaClassDescription midway.
 */
#include "meta/MetaClassDescription.h"

#include <cctype>
#include <cstring>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Flags.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector3.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaMemberDescription.h"
#include "meta/d_bool.h"
#include "meta/d_long.h"
#include "meta/d_ulong.h"
#include "meta/NameTable.h"
#include "meta/SerializedVersionInfo.h"

// Null before any constructor runs, so static descriptions in any file can link themselves in
// whatever order they are built.
MetaClassDescription *spFirstMetaClassDescription = nullptr;

namespace {

// Core's containers learn the element classes reflection describes through seams that each typed
// description fills when it exists in the program. The intrinsic and core value types are described
// here, in the file every reflecting program links, so an array of them always knows its elements.
using DescriptionGetter = MetaClassDescription *(*)();
template <class... T> struct DescribedTypes {
    // Taking each getter's address instantiates it, and its use of sContainerSeam brings in the
    // initialiser that fills the container seam at program start. No getter is called here, so no
    // description is built yet.
    static constexpr DescriptionGetter kGetters[] = {
        &MetaClassDescription_Typed<T>::GetMetaClassDescription...};
};
template struct DescribedTypes<d_bool, char, unsigned char, short, unsigned short, int, unsigned int, d_long,
                               d_ulong, float, double, String, BoundingBox, Color, Flags, Polar, Quaternion,
                               Transform, Vector3>;

} // namespace

MetaClassDescription::MetaClassDescription() : mpNext(spFirstMetaClassDescription) {
    spFirstMetaClassDescription = this;
}

MetaClassDescription::~MetaClassDescription() {
    delete mpSerializedVersionInfo;
    mpSerializedVersionInfo = nullptr;
    MetaMemberDescription *member = mpFirstMember;
    while (member) {
        MetaMemberDescription *next = member->mpNextMember;
        // Members without the flag are left alone; only those made on the heap belong to the list.
        if (member->mFlags & MetaMemberDescription::kHeapOwned)
            delete member;
        member = next;
    }
}

// Leaves the list link and the operation table untouched. The member list is dropped, not freed,
// so this must come before the first AppendMember.
void MetaClassDescription::Initialize(const std::type_info &type, uint32_t classSize, uint32_t flags) {
    mpExt = nullptr;
    mpDescription = nullptr;
    mpTypeInfo = &type;
    mpTypeName = GetEngineTypeName(type);
    mFlags = flags;
    mClassSize = classSize;
    mpFirstMember = nullptr;
    mbInitialized = true;
}

MetaMemberDescription *MetaClassDescription::GetMemberDescription(const String &name) const {
    // Lengths are compared first, so memcmp stays within both texts; a nameless member never
    // matches.
    for (MetaMemberDescription *member = mpFirstMember; member; member = member->mpNextMember)
        if (member->mpName && name.size() == std::strlen(member->mpName) &&
            std::memcmp(name.data(), member->mpName, name.size()) == 0)
            return member;
    return nullptr;
}

MetaMemberDescription *MetaClassDescription::GetMemberDescription(const char *name) const {
    for (MetaMemberDescription *member = mpFirstMember; member; member = member->mpNextMember)
        if (name && member->mpName && std::strcmp(name, member->mpName) == 0)
            return member;
    return nullptr;
}

void *MetaClassDescription::CastThroughBaseClassMembers(void *pObj, const MetaClassDescription *pTarget) const {
    for (const MetaMemberDescription *member = mpFirstMember; member; member = member->mpNextMember) {
        if (!(member->mFlags & MetaMemberDescription::kBaseClass))
            continue;
        const MetaClassDescription *base = member->GetMemberClassDescription();
        // Offsets add up along the recursion: a base at offset 8 that holds the target at offset
        // 16 yields pObj + 24.
        if (void *part = base ? base->CastToBase(static_cast<char *>(pObj) + member->mOffset, pTarget) : nullptr)
            return part;
    }
    return nullptr;
}

// Walks the links rather than the members, so an empty list needs no special case. A member may be
// appended once only: its next pointer is cleared here, and a second append would make it point to
// itself.
void MetaClassDescription::AppendMember(MetaMemberDescription *pMember) {
    pMember->mpHostClass = this;
    pMember->mpNextMember = nullptr;
    MetaMemberDescription **link = &mpFirstMember;
    while (*link)
        link = &(*link)->mpNextMember;
    *link = pMember;
}

// The table keeps the pointer and the destructor does not free it, so the record must outlive the
// description.
void MetaClassDescription::InstallMetaOperation(MetaOperationDescription *pRecord) {
    if (pRecord && pRecord->mId >= 0 && pRecord->mId < kMetaOperationSlotCount)
        mMetaOperations[pRecord->mId] = pRecord;
}

void MetaClassDescription::PerformOperationOnMembers(void *pObj, const MetaClassDescription *pClass,
                                                     const MetaMemberDescription *, int32_t id,
                                                     MetaOperationFunction defaultFn, void *pArgs) {
    if (id < 0 || id >= kMetaOperationSlotCount)
        return;
    for (MetaMemberDescription *member = pClass->mpFirstMember; member; member = member->mpNextMember) {
        const MetaClassDescription *memberClass = member->GetMemberClassDescription();
        void *memberObj = static_cast<char *>(pObj) + member->mOffset;
        // A member whose class is undescribed, or whose record has no function, falls to the
        // default, which must therefore accept a null class. Base-class members are visited like
        // the others.
        const MetaOperationDescription *record = memberClass ? memberClass->mMetaOperations[id] : nullptr;
        if (record && record->mpOpFn)
            record->mpOpFn(memberObj, memberClass, member, pArgs);
        else if (defaultFn)
            defaultFn(memberObj, memberClass, member, pArgs);
    }
}

void MetaClassDescription::SetSerializedVersionInfo(SerializedVersionInfo *pInfo) {
    // Handing over the pointer already held keeps it alive; null frees the old one and leaves
    // none.
    if (mpSerializedVersionInfo != pInfo)
        delete mpSerializedVersionInfo;
    mpSerializedVersionInfo = pInfo;
}

namespace {

bool EqualNoCase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        // tolower is undefined for negative values, which a plain char above 127 can be.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return false;
        // Both characters are equal here, so a zero means both texts ended together; "ab" against
        // "abc" already failed at zero against 'c'.
        if (ca == 0)
            return true;
    }
}

} // namespace

MetaClassDescription *FindMetaClassDescription(const char *engineTypeName) {
    if (!engineTypeName)
        return nullptr;
    MetaClassDescription *previous = nullptr;
    for (MetaClassDescription *description = spFirstMetaClassDescription; description;
         previous = description, description = description->mpNext) {
        if (!description->mpTypeName || !EqualNoCase(description->mpTypeName, engineTypeName))
            continue;
        // With no previous entry the match is already the head. Otherwise a list A, B, C searched
        // for C becomes C, A, B.
        if (previous) {
            previous->mpNext = description->mpNext;
            description->mpNext = spFirstMetaClassDescription;
            spFirstMetaClassDescription = description;
        }
        return description;
    }
    return nullptr;
}

void FreeDynamicMetaClassDescriptions() {
    MetaClassDescription **link = &spFirstMetaClassDescription;
    // After a removal the link already names the following description, so it advances only past
    // those that stay.
    while (MetaClassDescription *description = *link) {
        if (!(description->mFlags & MetaClassDescription::kHeapOwned)) {
            link = &description->mpNext;
            continue;
        }
        *link = description->mpNext;
        // The destructor does not free the name, so a heap-owned description must hold one made
        // with new[] or null.
        delete[] description->mpTypeName;
        delete description;
    }
}
