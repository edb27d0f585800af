/*
 * Holds a gesture as one of two handles and lets it be set from a resource record, a name or
 * another handle. All the setters clear both handles before filling one, which keeps at most one
 * of them set. The getters go by whether the resource loads, not by whether a handle is set. The
 * reflection operations at the end lead back to the same setters and GetName, so conversions
 * follow the same rules.
 */
#include "animation/AnimOrChore.h"

#include "animation/Animation.h"
#include "chore/Chore.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/MetaConvertFromInfo.h"
#include "meta/MetaHelpers.h"
#include "resource/CachedObjInterface.h"

namespace {

// Stricter than a test for an empty handle: one that names a resource which can't be loaded fails
// here.
bool Loads(const HandleBase &handle) {
    return handle.GetHandleObjectPointer() != nullptr;
}

} // namespace

AnimOrChore::~AnimOrChore() {
    mhChore.ClearHandle();
    mhAnim.ClearHandle();
}

// Clearing mhChore matters as much as setting mhAnim, because a leftover chore would still be seen
// by GetScriptRecord, which looks there first.
void AnimOrChore::SetAnimation(CachedObjInterface *record) {
    mhChore.ClearHandle();
    mhAnim.ClearHandle();
    mhAnim.SetObject(record);
}

void AnimOrChore::SetChore(CachedObjInterface *record) {
    mhChore.ClearHandle();
    mhAnim.ClearHandle();
    mhChore.SetObject(record);
}

// The handles are cleared before the name is examined, so a name with an unknown extension leaves
// the object empty instead of keeping its old gesture.
void AnimOrChore::SetFromName(const String &name) {
    mhChore.ClearHandle();
    mhAnim.ClearHandle();
    const String extension = String::GetExtension(name);
    const char *choreExtension = MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->mpExt;
    const char *animationExtension = MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->mpExt;
    // A class description may have no extension; the null test keeps it out of the comparison.
    if (choreExtension && extension == choreExtension)
        mhChore = name;
    else if (animationExtension && extension == animationExtension)
        mhAnim = name;
}

void AnimOrChore::Clear() {
    mhAnim.ClearHandle();
    mhChore.ClearHandle();
}

// An animation that loads but has length 0 still decides the result; the chore is consulted only
// when there is no animation object.
float AnimOrChore::GetLength() const {
    if (Animation *animation = mhAnim.GetObject())
        return animation->mLength;
    if (Chore *chore = mhChore.GetObject())
        return chore->mLength;
    return 0.0f;
}

// A handle whose resource doesn't load gives an empty name, even though IsEmpty may report that
// something is set.
String AnimOrChore::GetName() const {
    if (Loads(mhAnim))
        return mhAnim.GetObjectName();
    if (Loads(mhChore))
        return mhChore.GetObjectName();
    return String();
}

// The order is chore first, the reverse of GetLength and GetName. It makes no difference while at
// most one handle is set, but would if code filled both public handles directly.
CachedObjInterface *AnimOrChore::GetScriptRecord() const {
    if (Loads(mhChore))
        return mhChore.GetHandleObjectInfo();
    if (Loads(mhAnim))
        return mhAnim.GetHandleObjectInfo();
    return nullptr;
}

bool AnimOrChore::SetFromRecord(CachedObjInterface *record) {
    if (!record)
        return false;
    const MetaClassDescription *resourceClass = record->GetClassDescription();
    // Descriptions are compared by address, so the record's class must be exactly Animation or
    // Chore. The handles are touched only after a match, which is why a refused record leaves the
    // old gesture in place.
    if (resourceClass == MetaClassDescription_Typed<Animation>::GetMetaClassDescription()) {
        SetAnimation(record);
        return true;
    }
    if (resourceClass == MetaClassDescription_Typed<Chore>::GetMetaClassDescription()) {
        SetChore(record);
        return true;
    }
    return false;
}

// Takes over the record behind a typed animation or chore handle. Any other source type, or
// missing conversion info, goes to the default conversion.
void AnimOrChore::MetaOperation_ConvertFrom(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs) {
    auto *value = static_cast<AnimOrChore *>(pObj);
    const auto *info = static_cast<const Meta::ConvertFromInfo *>(pArgs);
    if (info && info->mpFromObject) {
        if (info->mpFromObjDescription == MetaClassDescription_Typed<Handle<Animation>>::GetMetaClassDescription()) {
            value->SetAnimation(static_cast<const Handle<Animation> *>(info->mpFromObject)->GetHandleObjectInfo());
            return;
        }
        if (info->mpFromObjDescription == MetaClassDescription_Typed<Handle<Chore>>::GetMetaClassDescription()) {
            value->SetChore(static_cast<const Handle<Chore> *>(info->mpFromObject)->GetHandleObjectInfo());
            return;
        }
    }
    Meta::MetaOperation_ConvertFrom(pObj, pClass, pMember, pArgs);
}

// With a string given, the old gesture is lost even if the name is not recognised, as in
// SetFromName; a null pArgs changes nothing.
void AnimOrChore::MetaOperation_FromString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                           void *pArgs) {
    if (pArgs)
        static_cast<AnimOrChore *>(pObj)->SetFromName(*static_cast<const String *>(pArgs));
}

// Writes the name that MetaOperation_FromString can read back, but only for a resource that loads;
// otherwise the string becomes empty.
void AnimOrChore::MetaOperation_ToString(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                         void *pArgs) {
    if (pArgs)
        *static_cast<String *>(pArgs) = static_cast<AnimOrChore *>(pObj)->GetName();
}

MetaClassDescription *AnimOrChore::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<AnimOrChore>([](MetaClassDescription &description) {
        // Added with |= so that flags already on the description survive.
        description.mFlags |= MetaClassDescription::kValueMark;
        static MetaHelpers::MemberStorage<Handle<Animation>> animation;
        static MetaHelpers::MemberStorage<Handle<Chore>> chore;
        MetaHelpers::AddMember(description, animation, "mhAnim",
                               MetaHelpers::MemberOffset<AnimOrChore>(&AnimOrChore::mhAnim));
        MetaHelpers::AddMember(description, chore, "mhChore",
                               MetaHelpers::MemberOffset<AnimOrChore>(&AnimOrChore::mhChore));
        // Each operation needs its own static record, since all three are installed on the same
        // description and must outlive this callback.
        static MetaOperationDescription convertFrom, fromString, toString;
        MetaHelpers::InstallOperation(description, convertFrom, MetaOp_ConvertFrom,
                                      &AnimOrChore::MetaOperation_ConvertFrom);
        MetaHelpers::InstallOperation(description, fromString, MetaOp_FromStringID,
                                      &AnimOrChore::MetaOperation_FromString);
        MetaHelpers::InstallOperation(description, toString, MetaOp_ToStringID,
                                      &AnimOrChore::MetaOperation_ToString);
    });
}
