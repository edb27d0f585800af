/*
 * Describes ScriptEnum, a value held as text, to the meta system and builds further descriptions
 * at run time for named lists of allowed values. GetListDescription finds or makes the class
 * called "ScriptEnum:" plus the list name, whose single member mCurValue carries one enum
 * description per value. NewListBytes adds up what making that class would take and gives 0 once
 * it exists, so it has to be asked before GetListDescription. Both must build the class name in
 * the same way.
 */
#include "script/ScriptEnum.h"

#include <cstring>
#include <typeinfo>

#include "core/MetaEquivalence.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaEnumDescription.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaMemberDescription_Typed.h"

MetaClassDescription *ScriptEnum::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<ScriptEnum>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> value;
        MetaHelpers::AddMember(description, value, "mCurValue",
                               MetaHelpers::MemberOffset<ScriptEnum>(&ScriptEnum::mCurValue));
    });
}

namespace {

// Description, member and value flags of a run-time list: the heap owns their parts.
constexpr uint32_t kListClassFlags = 0x60C;
constexpr uint32_t kListMemberFlags = 0x480;

// The extra byte takes the terminating zero along. The block comes from new[], so whoever frees it
// must use delete[].
char *CopyText(const String &text) {
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Two values are equal when their texts are, byte for byte.
void Equivalence(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    // A null mpOther compares as unequal: == binds tighter than &&, so the other value is read
    // only after the null test.
    auto &args = *static_cast<Meta::Equivalence *>(pArgs);
    args.mbEqual = args.mpOther && static_cast<ScriptEnum *>(pObj)->mCurValue ==
                                       static_cast<ScriptEnum *>(args.mpOther)->mCurValue;
}

// pArgs must point to a String, which is written here and read in FromString; neither cast is
// checked.
void ToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    *static_cast<String *>(pArgs) = static_cast<ScriptEnum *>(pObj)->mCurValue;
}

// Any text is taken, allowed value or not.
void FromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    static_cast<ScriptEnum *>(pObj)->mCurValue = *static_cast<const String *>(pArgs);
}

} // namespace

size_t ScriptEnum::NewListBytes(const String &listName, const DCArray<String> &values) {
    if (FindMetaClassDescription((String("ScriptEnum:") + listName).c_str()))
        return 0;
    // sizeof of the literal is 12, its eleven characters and the zero, so a list name of five
    // characters gives 17 bytes, just what CopyText allocates for the class name.
    size_t bytes = sizeof(MetaClassDescription_Typed<ScriptEnum>) + sizeof(MetaMemberDescription_Typed<String>) +
                   sizeof("ScriptEnum:") + listName.size();
    // Each text counts twice, for mpEnumName and for mText: "idle" adds 2 * (4 + 1) = 10 bytes to
    // the size of its MetaEnumDescription.
    for (int32_t i = 0; i < values.mSize; ++i)
        bytes += sizeof(MetaEnumDescription) + 2 * (values.mpStorage[i].size() + 1);
    return bytes;
}

MetaClassDescription *ScriptEnum::GetListDescription(const String &listName, const DCArray<String> &values) {
    const String className = String("ScriptEnum:") + listName;
    // A list is known by its name alone; when the name exists, the values passed in are not looked
    // at.
    if (MetaClassDescription *existing = FindMetaClassDescription(className.c_str()))
        return existing;

    // The new description links itself at the head of the list of descriptions.
    auto *description = new MetaClassDescription_Typed<ScriptEnum>;
    description->Initialize(typeid(Meta::Nil), sizeof(ScriptEnum), kListClassFlags);
    // className ends with this call, so the description needs a heap copy of its own.
    description->mpTypeName = CopyText(className);
    description->mpExt = "";
    description->mpDescription = "ScriptEnum";

    auto *member = new MetaMemberDescription_Typed<String>;
    member->mpName = "mCurValue";
    member->mpMemberTypeInfo = &typeid(String);
    member->mOffset = static_cast<int32_t>(offsetof(ScriptEnum, mCurValue));
    member->mFlags = kListMemberFlags;
    member->mpHostClass = description;
    // Adds the values from last to first: for "a", "b", "c" the calls come as "c", "b", "a". An
    // empty array starts i at -1 and adds none.
    for (int32_t i = values.mSize - 1; i >= 0; --i) {
        auto *value = new MetaEnumDescription;
        // The name is copied so that it does not point into the caller's array, which may be gone
        // before the description is.
        value->mpEnumName = CopyText(values.mpStorage[i]);
        value->mFlags = MetaEnumDescription::kHeapOwned;
        value->mText = values.mpStorage[i];
        member->AddEnumDescription(value);
    }
    description->mpFirstMember = member;

    // Static because the description outlives this call. The handlers work on mCurValue alone and
    // need nothing from the list.
    static MetaOperationDescription equivalence, toString, fromString;
    MetaHelpers::InstallOperation(*description, equivalence, MetaOp_EquivalenceID, &Equivalence);
    MetaHelpers::InstallOperation(*description, toString, MetaOp_ToStringID, &ToString);
    MetaHelpers::InstallOperation(*description, fromString, MetaOp_FromStringID, &FromString);
    return description;
}
