/*
 * Gives a localized line its identity, its length and its behaviour in a chore. SetId ties a line
 * to a cache record named after its id; copying, assigning and serializing go through it, and
 * destruction through ReleaseSelf, so that handles do not lead to a dead line. Lookups by name in
 * the "langres" cache end at that same record, by way of the loaded databases. When a chore plays
 * the line, one meta operation sets up the controller, a subtitle, the animation and the voice.
 */
#include "dialog/LanguageResource.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "animation/Animation.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "chore/PlaybackController.h"
#include "dialog/DialogInstance.h"
#include "dialog/DialogManager.h"
#include "dialog/LanguageDatabase.h"
#include "dialog/LineTextProcessing.h"
#include "dialog/Subtitle.h"
#include "dialog/VoiceData.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaOperationDescription.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(LanguageResource, "langres");

namespace {

// Seconds of reading time per character of a line without a voice, and the least.
constexpr float kSecondsPerCharacter = 0.075f;
constexpr float kMinimumTextLength = 1.0f;
// The priority of a playing line's controller.
constexpr int32_t kLinePriority = 10000;

// Whether the line named by a chore resource shows text once director's comments are stripped.
bool HasVisibleText(const ChoreResource *resource) {
    // A name that leads to no record counts as a line without text.
    Handle<LanguageResource> line(resource->mResName);
    const LanguageResource *record = line.GetObject();
    if (!record)
        return false;
    // Works on a copy, because the stripping edits its argument and the record must keep its
    // comments.
    String text = record->mText;
    StripDirectorsComments(text);
    return !text.empty();
}

// Marks the subtitle as the first or last line with text among the chore's lines, in time order.
void SetSequenceFlags(const LanguageResource &record, ChoreAgentInst *instance, Subtitle &subtitle) {
    // An agent instance without a chore leaves the subtitle's flags as they are.
    Chore *chore = instance->mpChoreInst ? instance->mpChoreInst->mpChore.get() : nullptr;
    if (!chore)
        return;
    std::vector<Chore::BlockRecord> blocks;
    chore->GetBlockRecords(blocks, String(), String("langres"));
    const ChoreResource *first = nullptr;
    const ChoreResource *last = nullptr;
    // Lines without visible text are passed over from both ends. With a line A that holds only
    // director's comments, then B and C with text, B gets the begin mark and C the end mark; if B
    // alone has text, it gets both.
    for (const Chore::BlockRecord &block : blocks)
        if (block.mpResource && HasVisibleText(block.mpResource)) {
            first = block.mpResource;
            break;
        }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        if (it->mpResource && HasVisibleText(it->mpResource)) {
            last = it->mpResource;
            break;
        }
    if (!first || !last)
        return;
    // Lines are compared by resource name, since the blocks hold names and not records.
    const String &self = record.mhSelf.GetObjectName();
    if (self == first->mResName)
        subtitle.mSequenceFlags |= Subtitle::eSequence_Begin;
    if (self == last->mResName)
        subtitle.mSequenceFlags |= Subtitle::eSequence_End;
}

String SelfName(int32_t id) {
    // The longest result, "-2147483648.langres", takes 20 bytes with its terminator, so 32 are
    // enough.
    char name[32];
    std::snprintf(name, sizeof name, "%d.langres", static_cast<int>(id));
    return String(name);
}

// The id in front of a record name ("12.langres" gives 12); 0 without leading digits.
int32_t LeadingNumber(std::string_view name) {
    // 64 bits wide, so that passing the 32-bit limit can be noticed without overflow: the largest
    // value carried on is 2147483647, and ten times that plus 9 still fits.
    int64_t value = 0;
    for (char c : name) {
        // The cast matters because isdigit is undefined for negative char values.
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

// The copy has the same id but gets a self handle of its own; sharing the other's would lead to
// the other object.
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

// Copies everything except mhSelf, which belongs to one object. The callers must follow up with
// SetId, and a new field has to be added here or copies lose it.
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

// Clears the object pointer only while it still points to this line, so a cache record that
// meanwhile stands for another object is left alone. Calling it again, or without a record, does
// no harm.
void LanguageResource::ReleaseSelf() {
    // Handles held elsewhere keep the record alive; it must not lead them to a destroyed line.
    if (CachedObjInterface *record = mhSelf.GetHandleObjectInfo())
        if (record->mpObject == this)
            record->mpObject = nullptr;
    mhSelf.ClearHandle();
}

// The old record is detached before the new handle is made, even when the id stays the same;
// handles taken from mhSelf earlier then find no object. With id 12 the new record is named
// "12.langres". The map key in a database is not touched, so the caller has to keep the two in
// step.
void LanguageResource::SetId(int32_t id) {
    mId = id;
    ReleaseSelf();
    mhSelf = Handle<LanguageResource>(this, SelfName(id), 0);
}

// mbNoAnim wins even over an assigned animation and gives an empty handle. Next comes the assigned
// animation if it loads, then a name made from the id: "12." and the Animation extension for id
// 12. That resource may not exist, so callers must test GetObject.
Handle<Animation> LanguageResource::GetAnimation() {
    Handle<Animation> animation;
    if (mbNoAnim)
        return animation;
    if (mhAnimation.GetObject())
        return mhAnimation;
    animation = String(mId) + "." + MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->mpExt;
    return animation;
}

// Same order as GetAnimation, but no flag can switch the voice off; the handle made from the id
// may likewise lead to nothing.
Handle<VoiceData> LanguageResource::GetVoiceData() {
    if (mhVoiceData.GetObject())
        return mhVoiceData;
    Handle<VoiceData> voice;
    voice = String(mId) + "." + MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription()->mpExt;
    return voice;
}

// Gives 0 for a line without a voice, where GetLength estimates a reading time instead.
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

// 20 characters give 1.5 seconds; 10 would give 0.75 and are raised to 1. The size counts the raw
// bytes of mText, director's comments included.
float LanguageResource::GetTextLength() const {
    const float length = kSecondsPerCharacter * static_cast<float>(static_cast<uint32_t>(mText.size()));
    return length > kMinimumTextLength ? length : kMinimumTextLength;
}

MetaClassDescription *LanguageResource::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<LanguageResource>([](MetaClassDescription &description) {
        description.mpExt = "langres";
        description.mpDescription = "Language Resource";
        static MetaOperationDescription serialize, length, addToChore, agentInst;
        MetaHelpers::InstallOperation(description, addToChore, Meta_AddToChore, &LanguageResource::MetaOperation_AddToChore);
        MetaHelpers::InstallOperation(description, agentInst, MetaOp_AddToChoreAgentInst,
                                      &LanguageResource::MetaOperation_AddToChoreAgentInst);
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &LanguageResource::MetaOperation_GetLength);
        // mhSelf is not among the members below, so the plain serialization would leave it stale;
        // this operation rebuilds it.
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
    // The members must be handled first: reading may change mId, and SetId then names the self
    // handle after the new value.
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    auto *record = static_cast<LanguageResource *>(pObj);
    record->SetId(record->mId);
}

// Writes the length in seconds into the float that pArgs points to; with a null object or argument
// nothing is written.
void LanguageResource::MetaOperation_GetLength(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                               void *pArgs) {
    if (pObj && pArgs)
        *static_cast<float *>(pArgs) = static_cast<LanguageResource *>(pObj)->GetLength();
}

void LanguageResource::MetaOperation_AddToChore(void *pObj, const MetaClassDescription *pClass,
                                                const MetaMemberDescription *pMember, void *pArgs) {
    auto *record = static_cast<LanguageResource *>(pObj);
    if (!record || !pArgs)
        return;
    // The default operation runs for the line itself and then for its animation and voice. Only
    // assigned handles count here: names made from the id and mbNoAnim, which GetAnimation and
    // GetVoiceData handle, play no part.
    DefaultMetaOperation_AddToChore(pObj, pClass, pMember, pArgs);
    if (Animation *animation = record->mhAnimation.GetObject())
        DefaultMetaOperation_AddToChore(animation, MetaClassDescription_Typed<Animation>::GetMetaClassDescription(),
                                        nullptr, pArgs);
    if (VoiceData *voice = record->mhVoiceData.GetObject())
        DefaultMetaOperation_AddToChore(voice, MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription(),
                                        nullptr, pArgs);
}

void LanguageResource::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *,
                                                         const MetaMemberDescription *, void *pArgs) {
    auto *record = static_cast<LanguageResource *>(pObj);
    auto *instance = static_cast<ChoreAgentInst *>(pArgs);
    if (!record || !instance)
        return;
    // Without a controller the line gets no priority, voice mark or subtitle, but its animation
    // and voice are still added below.
    if (PlaybackController *controller = instance->mpResourceController) {
        controller->SetPriority(kLinePriority);
        controller->mFlags.mFlags |= PlaybackController::kVoice;
    }
    PlaybackController *controller = instance->mpResourceController;
    if (controller) {
        // A line started on behalf of a conversation carries its id.
        const int32_t dialogID = DialogManager::Get().GetChoreDialogID();
        // An id of -1 means that no conversation started this chore, and then the controller
        // carries no "dialog_instance" entry.
        if (dialogID != -1)
            controller->AddObjData(new DialogInstance::InstanceID(dialogID), String("dialog_instance"));
        auto *subtitle = new Subtitle();
        // The sequence flags are set first, so they are in place when the subtitle receives its
        // controller and line.
        SetSequenceFlags(*record, instance, *subtitle);
        subtitle->SetPlaybackController(controller, record->mhSelf);
        controller->AddObjDataAnon(subtitle);
    }
    ChoreResource *resource = instance->mpResource;
    // The flag holds back the animation alone; the voice below is added regardless. A missing
    // resource counts as one without the flag.
    if (!resource || !(resource->mFlags.mFlags & ChoreResource::kFilterLipSyncAnimation)) {
        Handle<Animation> animation = record->GetAnimation();
        // GetAnimation may have made up a name from the id, so a null object here is an ordinary
        // case, as it is for the voice below.
        if (Animation *loaded = animation.GetObject())
            PerformMetaOperation(loaded, loaded->GetMetaClassDescription(), nullptr, MetaOp_AddToChoreAgentInst,
                                 nullptr, instance);
    }
    Handle<VoiceData> voice = record->GetVoiceData();
    if (VoiceData *loaded = voice.GetObject())
        PerformMetaOperation(loaded, MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription(), nullptr,
                             MetaOp_AddToChoreAgentInst, nullptr, instance);
}

// Despite its name this creates nothing: it returns the self record of a line in a loaded
// database, or null when none has the id. Just the leading digits count, so "12.langres" and "12"
// find the same line, and a name without them is looked up as id 0.
template <>
Ptr<CachedObjInterface> ObjCache_Typed<LanguageResource>::GetOrCreate(std::string_view name) {
    const int32_t id = LeadingNumber(name);
    // The walk starts at the head and stops at the first database with the id, so the order of the
    // list decides between duplicates.
    for (LanguageDatabase *database = LanguageDatabase::GetLoadedDatabases().mpHead; database;
         database = database->mpNext)
        if (LanguageResource *record = database->FindRecord(id))
            return record->mhSelf.GetHandleObjectInfo();
    return nullptr;
}
