#include "dialog/LanguageResource.h"

#include <cctype>
#include <cstdio>

#include "animation/Animation.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/VoiceData.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(LanguageResource, "langres");

namespace {

// Seconds of reading time per character of a line without a voice, and the least.
constexpr float kSecondsPerCharacter = 0.075f;
constexpr float kMinimumTextLength = 1.0f;

String SelfName(int32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "%d.langres", static_cast<int>(id));
    return String(name);
}

// The id in front of a record name ("12.langres" gives 12); 0 without leading digits.
int32_t LeadingNumber(std::string_view name) {
    int64_t value = 0;
    for (char c : name) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<int32_t>(value);
}

} // namespace

LanguageResource::LanguageResource() = default;

LanguageResource::LanguageResource(const LanguageResource &other) {
    CopyMembers(other);
    SetId(mId);
}

LanguageResource &LanguageResource::operator=(const LanguageResource &other) {
    if (this != &other) {
        CopyMembers(other);
        SetId(mId);
    }
    return *this;
}

LanguageResource::~LanguageResource() {
    ReleaseSelf();
}

void LanguageResource::CopyMembers(const LanguageResource &other) {
    mId = other.mId;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
}

void LanguageResource::ReleaseSelf() {
    // Handles held elsewhere keep the record alive; it must not lead them to a destroyed line.
    if (CachedObjInterface *record = mhSelf.GetHandleObjectInfo())
        if (record->mpObject == this)
            record->mpObject = nullptr;
    mhSelf.ClearHandle();
}

void LanguageResource::SetId(int32_t id) {
    mId = id;
    ReleaseSelf();
    mhSelf = Handle<LanguageResource>(this, SelfName(id), 0);
}

Handle<Animation> LanguageResource::GetAnimation() {
    Handle<Animation> animation;
    if (mbNoAnim)
        return animation;
    if (mhAnimation.GetObject())
        return mhAnimation;
    animation = String(mId) + "." + MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->mpExt;
    return animation;
}

Handle<VoiceData> LanguageResource::GetVoiceData() {
    if (mhVoiceData.GetObject())
        return mhVoiceData;
    Handle<VoiceData> voice;
    voice = String(mId) + "." + MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->mpExt;
    return voice;
}

float LanguageResource::GetVoiceLength() {
    Handle<VoiceData> voice = GetVoiceData();
    const VoiceData *data = voice.GetObject();
    return data ? data->mLength : 0.0f;
}

float LanguageResource::GetLength() {
    Handle<VoiceData> voice = GetVoiceData();
    if (const VoiceData *data = voice.GetObject())
        return data->mLength;
    return GetTextLength();
}

float LanguageResource::GetTextLength() const {
    const float length = kSecondsPerCharacter * static_cast<float>(static_cast<uint32_t>(mText.size()));
    return length > kMinimumTextLength ? length : kMinimumTextLength;
}

MetaClassDescription *LanguageResource::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LanguageResource>([](MetaClassDescription &description) {
        description.mpExt = "langres";
        description.mpDescription = "Language Resource";
        static MetaOperationDescription serialize, length;
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &LanguageResource::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &LanguageResource::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<int32_t> id, flags;
        static MetaHelpers::MemberStorage<String> prefix, text;
        static MetaHelpers::MemberStorage<Handle<Animation>> animation;
        static MetaHelpers::MemberStorage<Handle<VoiceData>> voice;
        static MetaHelpers::MemberStorage<d_bool> shared, allowSharing, noAnim;
        using L = LanguageResource;
        MetaHelpers::AddMember(description, id, "mId", MetaHelpers::MemberOffset<L>(&L::mId));
        MetaHelpers::AddMember(description, prefix, "mPrefix", MetaHelpers::MemberOffset<L>(&L::mPrefix));
        MetaHelpers::AddMember(description, text, "mText", MetaHelpers::MemberOffset<L>(&L::mText));
        MetaHelpers::AddMember(description, animation, "mhAnimation", MetaHelpers::MemberOffset<L>(&L::mhAnimation));
        MetaHelpers::AddMember(description, voice, "mhVoiceData", MetaHelpers::MemberOffset<L>(&L::mhVoiceData));
        MetaHelpers::AddMember(description, shared, "mShared", MetaHelpers::MemberOffset<L>(&L::mShared));
        MetaHelpers::AddMember(description, allowSharing, "mAllowSharing", MetaHelpers::MemberOffset<L>(&L::mAllowSharing));
        MetaHelpers::AddMember(description, noAnim, "mbNoAnim", MetaHelpers::MemberOffset<L>(&L::mbNoAnim));
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<L>(&L::mFlags));
    });
}

void LanguageResource::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                               const MetaMemberDescription *pMember, void *pArgs) {
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    auto *record = static_cast<LanguageResource *>(pObj);
    record->SetId(record->mId);
}

void LanguageResource::MetaOperation_GetLength(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                               void *pArgs) {
    if (pObj && pArgs)
        *static_cast<float *>(pArgs) = static_cast<LanguageResource *>(pObj)->GetLength();
}

template <>
Ptr<CachedObjInterface> ObjCache_Typed<LanguageResource>::GetOrCreate(std::string_view name) {
    const int32_t id = LeadingNumber(name);
    for (LanguageDatabase *database = LanguageDatabase::GetLoadedDatabases().mpHead; database;
         database = database->mpNext)
        if (LanguageResource *record = database->FindRecord(id))
            return record->mhSelf.GetHandleObjectInfo();
    return nullptr;
}
