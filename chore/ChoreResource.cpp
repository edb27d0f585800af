/*
 * Binds a chore's resource to its object and keeps the control curves in step with the blocks in
 * which it plays. The object is either shared through a locked cache record or embedded and then
 * owned by the resource. Naming a resource fetches the record, measures the object and creates the
 * "time" and "contribution" curves, whose keys are then written from the blocks. Blocks stay
 * sorted by start with a gap between them; the Clamp methods work out an offset that respects
 * this, and the edit methods apply the offset they are given without checking neighbours. Storage
 * writes the members first and an embedded object after them.
 */
#include "chore/ChoreResource.h"

#include <algorithm>
#include <utility>

#include "animation/KeyframedValue.h"
#include "chore/Chore.h"
#include "core/ConsoleBase.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"

namespace {

// A small step that keeps a clamped edge just short of its limit instead of exactly on it.
constexpr float kNudge = 0.000001f;
// Starts before zero, so that InsertTime also moves the keys at time 0.
constexpr float kKeysStart = -1.0f;
constexpr float kKeysStartRebuild = 0.0f;
// Stands for the end of time: keys later than this are not reached by InsertTime or
// RebuildBlockKeys.
constexpr float kKeysEnd = 999999.0f;

MetaClassDescription *AnimationClass() {
    return MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
}

void Lock(CachedObjInterface *record) {
    if (record)
        ++record->mHandleLockCount;
}

// A record of no cache goes with its last lock, as with handles.
void Unlock(CachedObjInterface *record) {
    // A record that has a cache survives with no locks left and is that cache's to manage.
    if (record && --record->mHandleLockCount <= 0 && !record->mpCacheInterface)
        delete record;
}

// Used for object classes without a length of their own: such a resource gets length 0.
void DefaultGetLength(void *, const MetaClassDescription *, const MetaMemberDescription *, void *pArgs) {
    if (pArgs)
        *static_cast<float *>(pArgs) = 0.0f;
}

} // namespace

// ---- Life ----

ChoreResource::ChoreResource() {
    mResourceProperties.mPropertyFlags.mFlags |= 4;
}

// The default constructor runs first, because CopyFrom goes through HoldRecord, which lets go of
// the record held so far.
ChoreResource::ChoreResource(const ChoreResource &other) : ChoreResource() { CopyFrom(other); }

ChoreResource &ChoreResource::operator=(const ChoreResource &other) {
    if (this != &other) {
        // Must come before CopyFrom, which overwrites mbEmbedded, the flag that says whether the
        // current object is to be deleted.
        ReleaseObject();
        CopyFrom(other);
    }
    return *this;
}

ChoreResource::ChoreResource(ChoreResource &&other) noexcept : ChoreResource() { TakeFrom(other); }

ChoreResource &ChoreResource::operator=(ChoreResource &&other) noexcept {
    // Without this check, assigning a resource to itself would release the object it is about to
    // take.
    if (this != &other) {
        ReleaseObject();
        TakeFrom(other);
    }
    return *this;
}

ChoreResource::~ChoreResource() { ReleaseObject(); }

void ChoreResource::CopyFrom(const ChoreResource &other) {
    mpChore = other.mpChore;
    mResName = other.mResName;
    mResLength = other.mResLength;
    mPriority = other.mPriority;
    mFlags = other.mFlags;
    mResourceGroup = other.mResourceGroup;
    // An embedded object has one owner: the copy gets no object and is not embedded.
    mbEmbedded = d_bool(false);
    // Copies of a resource that is not embedded share one record, each with its own lock.
    if (!other.mbEmbedded)
        HoldRecord(other.mpCachedObject);
    // The control values move to the copy, as an animation's copy takes them over.
    mControlAnimation = const_cast<Animation &>(other.mControlAnimation);
    mBlocks = other.mBlocks;
    mbNoPose = other.mbNoPose;
    mbEnabled = other.mbEnabled;
    mbIsAgentResource = other.mbIsAgentResource;
    mbViewGraphs = other.mbViewGraphs;
    mbViewProperties = other.mbViewProperties;
    mbViewResourceGroups = other.mbViewResourceGroups;
    mAAStatus = other.mAAStatus;
    // Emptied first, so that no key of the former value survives the import.
    mResourceProperties.ClearKeys();
    mResourceProperties.ImportKeys(const_cast<PropertySet &>(other.mResourceProperties), false, false);
    mResourceGroupInclude = other.mResourceGroupInclude;
}

void ChoreResource::TakeFrom(ChoreResource &other) {
    CopyFrom(other);
    // The record and the embedded object come along; the source is left without them.
    CachedObjInterface *copied = mpCachedObject;
    // The pointer moves together with the lock the source held on it, so no count changes here.
    mpCachedObject = other.mpCachedObject;
    other.mpCachedObject = nullptr;
    // Gives back the lock CopyFrom took. A shared record with one lock goes to two in CopyFrom and
    // returns to one here; for an embedded source there is none to give back.
    Unlock(copied);
    mbEmbedded = other.mbEmbedded;
    other.mbEmbedded = d_bool(false);
}

void ChoreResource::HoldRecord(CachedObjInterface *record) {
    // The new lock comes before the old one is dropped. If both are the same record, the reverse
    // order could delete it in between.
    Lock(record);
    CachedObjInterface *previous = mpCachedObject;
    mpCachedObject = record;
    Unlock(previous);
}

// Lets go of the object and also empties the block list, but leaves the control curves and
// mbEmbedded as they are. Callers that go on using the resource set the flag themselves.
void ChoreResource::ReleaseObject() {
    CachedObjInterface *record = mpCachedObject;
    mpCachedObject = nullptr;
    if (record) {
        // Only an embedded object is deleted here; a shared one is merely unlocked. The record's
        // pointer is cleared first, so that it does not refer to a deleted object.
        if (mbEmbedded && record->mpObject) {
            void *object = record->mpObject;
            record->mpObject = nullptr;
            record->GetClassDescription()->Delete(object);
        }
        Unlock(record);
    }
    while (mBlocks.mSize > 0)
        mBlocks.RemoveElement(mBlocks.mSize - 1);
}

// ---- Naming and the object ----

void ChoreResource::SetFilterMoverData(bool filter) {
    mFlags.mFlags = filter ? mFlags.mFlags | kFilterMoverData : mFlags.mFlags & ~kFilterMoverData;
}

void ChoreResource::SetFilterLipSyncAnimation(bool filter) {
    mFlags.mFlags = filter ? mFlags.mFlags | kFilterLipSyncAnimation : mFlags.mFlags & ~kFilterLipSyncAnimation;
}

// Returns the object together with its class, which must be used as a pair. When there is no
// object the result is null and objectClass is not written.
void *ChoreResource::GetObject(MetaClassDescription **objectClass) const {
    CachedObjInterface *record = mpCachedObject;
    void *object = record ? record->GetHandleObjectPointer() : nullptr;
    if (!object)
        return nullptr;
    MetaClassDescription *recordClass = record->GetClassDescription();
    // A record of class Animation may hold a derived type. Its virtual methods supply the real
    // class and the address that goes with it, as ChoreAgentInst does for itself.
    if (recordClass == AnimationClass()) {
        auto *animation = static_cast<Animation *>(object);
        if (objectClass)
            *objectClass = animation->GetMetaClassDescription();
        return animation->GetMetaClassObjPointer();
    }
    if (objectClass)
        *objectClass = recordClass;
    return object;
}

// Besides storing the name, this rebinds the resource. An embedded object merely has its record
// renamed, while otherwise the record of that name replaces the one held.
void ChoreResource::SetResourceName(const String &name) {
    mResName = name;
    // Named after its resource: a control animation without a name would take the chore file's
    // name when read.
    mControlAnimation.mName = name;
    if (mbEmbedded) {
        if (mpCachedObject)
            mpCachedObject->SetObjectName(name);
    } else {
        ObjCacheMgr *manager = ObjCacheMgr::Instance();
        HoldRecord(manager ? manager->RetrieveObject(name).get() : nullptr);
    }
    MetaClassDescription *objectClass = nullptr;
    void *object = GetObject(&objectClass);
    // Without an object the length stays as it was and no curves are made, as for a name the cache
    // manager does not find.
    if (!object)
        return;
    float length = mResLength;
    PerformMetaOperation(object, objectClass, nullptr, MetaOp_GetLengthID, &DefaultGetLength, &length);
    // Stored before the next operation, because the new time curve takes its upper limit from
    // mResLength.
    mResLength = length;
    PerformMetaOperation(object, objectClass, nullptr, Meta_AddToChore, &DefaultMetaOperation_AddToChore, this);
}

void ChoreResource::SetEmbeddedResourceName(const String &name) {
    // Set before SetResourceName, so that the record held is renamed and not replaced by a lookup.
    mbEmbedded = d_bool(true);
    if (ObjCacheMgr *manager = ObjCacheMgr::Instance()) {
        Ptr<CachedObjInterface> record = mpCachedObject;
        // The object now belongs to this resource alone, so the cache gives up its record.
        manager->DetachCachedObject(record);
    }
    SetResourceName(name);
}

// Takes ownership of the object, which is deleted when the resource is released. The blocks of the
// former object go too, and a null object only releases.
void ChoreResource::SetEmbeddedObject(Animation *object, const String &name) {
    ReleaseObject();
    if (!object)
        return;
    CachedObjInterface *record = nullptr;
    Animation::MetaOperation_AllocCachedObjectInfo(nullptr, nullptr, nullptr, &record);
    // The record has to be filled, flagged and held before SetResourceName, which otherwise would
    // look the name up in the cache.
    record->mpObject = object;
    mbEmbedded = d_bool(true);
    HoldRecord(record);
    SetResourceName(name);
}

void ChoreResource::SetResourceGroupInclude(const String &group, float amount) {
    // An amount of 0.005 removes the group, while 0.01 keeps it. Removing the last group lifts the
    // restriction altogether, as GroupWeight gives full weight when the map is empty.
    if (amount < 0.01f)
        mResourceGroupInclude.erase(group);
    else
        mResourceGroupInclude[group] = amount;
}

// The curve passes to the control animation, and the returned pointer is only borrowed. No check
// is made for an existing curve of that name, so callers look first.
KeyframedValue<float> *ChoreResource::CreateKeyedControllValue(const String &name) {
    auto *curve = new KeyframedValue<float>();
    curve->mName = name;
    mControlAnimation.AddValue(curve);
    return curve;
}

KeyframedValue<float> *ChoreResource::GetKeyedControllValue(const String &name) const {
    AnimationValueInterfaceBase *value = mControlAnimation.FindValue(name);
    // The exact class is compared, since the cast below is unchecked; a value of that name but of
    // another kind counts as absent.
    if (!value || value->GetClassDescription() !=
                      MetaClassDescription_Typed<KeyframedValue<float>>::GetMetaClassDescription())
        return nullptr;
    return static_cast<KeyframedValue<float> *>(value);
}

void DefaultMetaOperation_AddToChore(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                     void *pArgs) {
    auto *resource = static_cast<ChoreResource *>(pArgs);
    if (!resource)
        return;
    // Only a missing curve is created, so renaming a resource keeps the keys it already has.
    if (!resource->mControlAnimation.FindValue("time")) {
        KeyframedValue<float> *time = resource->CreateKeyedControllValue("time");
        time->mFlags |= AnimationValueInterfaceBase::kTimeCurve;
        time->mMinVal = 0.0f;
        time->mMaxVal = resource->mResLength;
    }
    resource->EnsureContributionCurve();
}

void ChoreResource::EnsureContributionCurve() {
    if (mControlAnimation.FindValue("contribution"))
        return;
    KeyframedValue<float> *contribution = CreateKeyedControllValue("contribution");
    contribution->mFlags |= AnimationValueInterfaceBase::kContributionCurve;
    contribution->mMinVal = 0.0f;
    contribution->mMaxVal = 1.0f;
}

// Gives -1 for a resource that belongs to no chore.
int32_t ChoreResource::GetResourceId() const {
    return mpChore ? mpChore->GetResourceId(this) : -1;
}

void ChoreResource::LoadDependantResources() {
    CachedObjInterface *record = mpCachedObject;
    // Acts only on records waiting to be loaded on demand or whose load failed.
    if (!record || !(record->mFlags & (CachedObjInterface::eLoadOnDemand | CachedObjInterface::eLoadFailed)))
        return;
    // A record whose load failed is marked as loadable on demand again before the new attempt.
    record->mFlags |= CachedObjInterface::eLoadOnDemand;
    record->Load();
}

// Puts the chore's name in front of each camera name and reports whether a key changed. In a chore
// named walk, both "cam" and "old:cam" become "walk:cam", while "walk:cam" is left alone.
bool ChoreResource::QualifyActiveCameraNames() {
    AnimationValueInterfaceBase *value = mControlAnimation.FindValue("Active Camera");
    if (!value ||
        value->GetClassDescription() != MetaClassDescription_Typed<KeyframedValue<String>>::GetMetaClassDescription())
        return false;
    auto *cameras = static_cast<KeyframedValue<String> *>(value);
    const String prefix = (mpChore ? mpChore->mName : String()) + ":";
    bool changed = false;
    for (int32_t i = 0; i < cameras->mSamples.mSize; ++i) {
        String &camera = cameras->mSamples.mpStorage[i].mValue;
        if (camera.compare(0, prefix.size(), prefix) == 0)
            continue;
        const size_t colon = camera.find(':');
        // Only the part up to the first colon is replaced: "a:b:cam" becomes "walk:b:cam".
        if (colon != String::npos)
            camera.erase(0, colon + 1);
        camera.insert(0, prefix);
        changed = true;
    }
    return changed;
}

// ---- Blocks ----

int32_t ChoreResource::AddBlock(float start, float fade) {
    // A negative length means that no block can be made.
    if (mResLength < 0.0f)
        return -1;
    Block block;
    block.mStartTime = start;
    block.mEndTime = start + mResLength;
    int32_t index = -1;
    // Finds the first block that does not end at least a gap before start. Inserting in front of
    // it keeps the list sorted; if there is none, the block goes to the end.
    for (int32_t i = 0; i < mBlocks.mSize; ++i)
        if (!(mBlocks.mpStorage[i].mEndTime + kBlockGap < start)) {
            index = i;
            break;
        }
    if (index >= 0) {
        // The new block is cut short of its successor. For a 5 second resource placed at 2 with
        // the next block starting at 6, the end moves from 7 to just below 6 - kBlockGap.
        const float limit = mBlocks.mpStorage[index].mStartTime - kBlockGap;
        if (block.mEndTime > limit)
            block.mEndTime = limit - kNudge;
        // This also refuses a start inside an existing block: the limit then lies before start and
        // the length comes out negative.
        if (block.mEndTime - block.mStartTime < kMinInsertedBlock) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Block too small!\n";
            return -1;
        }
        mBlocks.AddElement(index, nullptr, &block, nullptr);
    } else {
        mBlocks.Push_Back(block);
        index = mBlocks.mSize - 1;
    }
    SetBlockKeys(mBlocks.mpStorage[index], fade);
    return index;
}

// Writes the keys of one block: time runs from 0 to 1 over its span, so a block that was cut short
// still covers the whole resource, only faster. The contribution rises at the start and falls at
// the end.
void ChoreResource::SetBlockKeys(const Block &block, float fade) {
    const float start = block.mStartTime;
    const float end = block.mEndTime;
    if (KeyframedValue<float> *time = GetKeyedControllValue("time")) {
        time->SetValue(start, 0.0f, d_bool(true));
        time->SetValue(end, 1.0f, d_bool(true));
    }
    if (KeyframedValue<float> *contribution = GetKeyedControllValue("contribution")) {
        // Short resources get a tenth of their length as fade, so that the two fades do not meet.
        // With a fade of 0.5, a 3 second resource fades for 0.5 and a 0.8 second one for 0.08.
        const float f = mResLength > 2.0f * fade ? fade : 0.1f * mResLength;
        contribution->SetValue(start, 0.0f, d_bool(true));
        contribution->SetValue(start + f, 1.0f, d_bool(true));
        contribution->SetValue(end - f, 1.0f, d_bool(true));
        contribution->SetValue(end, 0.0f, d_bool(true));
    }
}

void ChoreResource::RemoveBlock(float time) {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        const Block &block = mBlocks.mpStorage[i];
        // Both ends count as inside, and a time between blocks removes nothing.
        if (block.mStartTime <= time && time <= block.mEndTime) {
            // Cleared before the removal, as block refers to the array element that is about to
            // go.
            mControlAnimation.ClearTime(block.mStartTime, block.mEndTime);
            mBlocks.RemoveElement(i);
            return;
        }
    }
}

// Shifts the whole resource: keys and blocks move by the same amount, so that they still match.
void ChoreResource::InsertTime(float seconds) {
    mControlAnimation.MoveData(kKeysStart, kKeysEnd, seconds);
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        mBlocks.mpStorage[i].mStartTime += seconds;
        mBlocks.mpStorage[i].mEndTime += seconds;
    }
}

// Discards the keys in the range and writes them anew from the blocks. Fades given to AddBlock or
// edited later are replaced by kDefaultFade.
void ChoreResource::RebuildBlockKeys() {
    mControlAnimation.ClearTime(kKeysStartRebuild, kKeysEnd);
    for (int32_t i = 0; i < mBlocks.mSize; ++i)
        SetBlockKeys(mBlocks.mpStorage[i], kDefaultFade);
}

void ChoreResource::SelectBlock(int32_t index) {
    // At most one block ends up selected; an index outside the list, such as -1, clears the
    // selection.
    for (int32_t i = 0; i < mBlocks.mSize; ++i)
        mBlocks.mpStorage[i].mbSelected = d_bool(i == index);
}

// ---- Selected blocks ----

float ChoreResource::ChoreLength() const {
    // Without a chore the length is 0, and the clamps then take 0 as the limit for the last block.
    return mpChore ? mpChore->mLength : 0.0f;
}

// Callers should pass the offset through ClampMoveSelectedBlocks first, as neighbours are not
// checked here.
void ChoreResource::MoveSelectedBlocks(float offset) {
    auto move = [&](Block &block) {
        if (!block.mbSelected)
            return;
        // The keys are found by the block's present times, so they have to move before those times
        // change.
        mControlAnimation.MoveData(block.mStartTime, block.mEndTime, offset);
        block.mStartTime += offset;
        block.mEndTime += offset;
    };
    // Later blocks first when moving later, so that no block moves over one not yet moved.
    if (offset >= 0.0f)
        for (int32_t i = mBlocks.mSize - 1; i >= 0; --i)
            move(mBlocks.mpStorage[i]);
    else
        for (int32_t i = 0; i < mBlocks.mSize; ++i)
            move(mBlocks.mpStorage[i]);
}

void ChoreResource::TrimSelectedBlocksStart(float offset) {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        Block &block = mBlocks.mpStorage[i];
        if (!block.mbSelected)
            continue;
        // Only keys in the first half are touched, which leaves those of the fade-out where they
        // are. For a block from 2 to 6 and an offset of 1, the range is 2 to 4, and the block then
        // starts at 3.
        const float mid = block.mStartTime + (block.mEndTime - block.mStartTime) * 0.5f;
        mControlAnimation.TrimDataStart(block.mStartTime, mid, std::min(offset, mid - block.mStartTime));
        block.mStartTime += offset;
    }
}

void ChoreResource::TrimSelectedBlocksEnd(float offset) {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        Block &block = mBlocks.mpStorage[i];
        if (!block.mbSelected)
            continue;
        // The mirror image of trimming the start: for a block from 2 to 6 and an offset of -1, the
        // keys from 4 to 6 are trimmed and the block then ends at 5.
        const float mid = block.mStartTime + (block.mEndTime - block.mStartTime) * 0.5f;
        mControlAnimation.TrimDataEnd(mid, block.mEndTime, std::min(offset, block.mEndTime - mid));
        block.mEndTime += offset;
    }
}

void ChoreResource::ScaleSelectedBlocksStart(float offset) {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        Block &block = mBlocks.mpStorage[i];
        if (!block.mbSelected)
            continue;
        // Works on the same half as TrimSelectedBlocksStart, but scales its keys instead of
        // trimming them.
        const float mid = block.mStartTime + (block.mEndTime - block.mStartTime) * 0.5f;
        mControlAnimation.ScaleDataStart(block.mStartTime, mid, std::min(offset, mid - block.mStartTime));
        block.mStartTime += offset;
    }
}

// The index must be valid, and the selection is not looked at. The middle is taken before the end
// moves, so that it belongs to the same span as the keys.
void ChoreResource::ScaleBlockEnd(int32_t index, float offset) {
    Block &block = mBlocks.mpStorage[index];
    const float mid = block.mStartTime + (block.mEndTime - block.mStartTime) * 0.5f;
    mControlAnimation.ScaleDataEnd(mid, block.mEndTime, std::min(offset, block.mEndTime - mid));
    block.mEndTime += offset;
}

void ChoreResource::ScaleSelectedBlocksEnd(float offset) {
    for (int32_t i = 0; i < mBlocks.mSize; ++i)
        if (mBlocks.mpStorage[i].mbSelected)
            ScaleBlockEnd(i, offset);
}

void ChoreResource::SetSelectedBlocksLength(float length) {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        const Block &block = mBlocks.mpStorage[i];
        // The wanted length becomes an offset of the end: for a block from 2 to 5 and length 4 it
        // is 1, less if the next block is in the way. Only ends move, so changing one block does
        // not alter the limit of another.
        if (block.mbSelected)
            ScaleBlockEnd(i, ClampBlockEnd(i, length - (block.mEndTime - block.mStartTime)));
    }
}

// Finds one offset for the whole selection: each block can only tighten what the blocks before it
// allowed. Nothing is moved here.
float ChoreResource::ClampMoveSelectedBlocks(float offset) const {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        const Block &block = mBlocks.mpStorage[i];
        if (!block.mbSelected)
            continue;
        if (offset > 0.0f) {
            float limit = ChoreLength();
            // A selected neighbour moves along: the last block of a selected run meets the limit.
            if (i + 1 < mBlocks.mSize) {
                if (mBlocks.mpStorage[i + 1].mbSelected)
                    continue;
                limit = mBlocks.mpStorage[i + 1].mStartTime - kBlockGap;
            }
            // In a chore of length 10, a last block ending at 9 reduces an offset of 3 to just
            // under 1.
            if (block.mEndTime + offset > limit)
                offset = limit - block.mEndTime - kNudge;
        } else {
            float limit = 0.0f;
            // Going earlier, the first block stops at time 0 and the others stop a gap after their
            // predecessor. A first block starting at 1 turns an offset of -2 into just over -1.
            if (i > 0) {
                if (mBlocks.mpStorage[i - 1].mbSelected)
                    continue;
                limit = mBlocks.mpStorage[i - 1].mEndTime + kBlockGap;
            }
            if (block.mStartTime + offset < limit)
                offset = limit - block.mStartTime + kNudge;
        }
    }
    return offset;
}

float ChoreResource::ClampTrimSelectedBlocksStart(float offset) const {
    for (int32_t i = 0; i < mBlocks.mSize; ++i) {
        const Block &block = mBlocks.mpStorage[i];
        if (!block.mbSelected)
            continue;
        const float span = block.mEndTime - block.mStartTime;
        if (offset > 0.0f) {
            // A later start shortens the block, which must keep kMinEditedBlock: a span of 3
            // reduces an offset of 5 to 3 - kMinEditedBlock.
            if (span - offset < kMinEditedBlock)
                offset = span - kMinEditedBlock;
        } else {
            // Unlike in a move, a selected predecessor counts as well, since trimming starts
            // leaves its end in place.
            const float limit = i > 0 ? mBlocks.mpStorage[i - 1].mEndTime + kBlockGap : 0.0f;
            if (block.mStartTime + offset < limit)
                offset = limit - block.mStartTime + kNudge;
        }
    }
    return offset;
}

// Limits how far one block's end may go; the index must be valid. With the block ending at 6 and
// the next starting at 8, an offset of 5 becomes 2 - kBlockGap.
float ChoreResource::ClampBlockEnd(int32_t index, float offset) const {
    const Block &block = mBlocks.mpStorage[index];
    const float span = block.mEndTime - block.mStartTime;
    if (offset < 0.0f) {
        // A shrinking end stops where the block is kMinEditedBlock long.
        if (span + offset < kMinEditedBlock)
            offset = kMinEditedBlock - span;
    } else {
        const float limit = index + 1 < mBlocks.mSize ? mBlocks.mpStorage[index + 1].mStartTime - kBlockGap : ChoreLength();
        if (block.mEndTime + offset > limit)
            offset = limit - block.mEndTime;
    }
    return offset;
}

float ChoreResource::ClampTrimSelectedBlocksEnd(float offset) const {
    // The result of one block is the input of the next, so the final offset suits the whole
    // selection.
    for (int32_t i = 0; i < mBlocks.mSize; ++i)
        if (mBlocks.mpStorage[i].mbSelected)
            offset = ClampBlockEnd(i, offset);
    return offset;
}

// ---- Storage ----

void ChoreResource::WriteEmbeddedObject(MetaStream &stream) {
    // Called only while GetObject yields an object, so the record used below exists.
    MetaClassDescription *objectClass = nullptr;
    void *object = GetObject(&objectClass);
    String objectName = objectClass && objectClass->mpTypeName ? objectClass->mpTypeName : "";
    const MetaClassDescription *cachedClass = mpCachedObject->GetClassDescription();
    String cachedName = cachedClass && cachedClass->mpTypeName ? cachedClass->mpTypeName : "";
    // Both class names precede the data, because the reader must know them to build the object.
    // ReadEmbeddedObject takes them in this same order.
    stream.serialize_String(objectName);
    stream.serialize_String(cachedName);
    PerformMetaOperation(object, objectClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
}

bool ChoreResource::ReadEmbeddedObject(MetaStream &stream) {
    String objectName, cachedName;
    stream.serialize_String(objectName);
    stream.serialize_String(cachedName);
    MetaClassDescription *objectClass = FindMetaClassDescription(objectName.c_str());
    MetaClassDescription *cachedClass = FindMetaClassDescription(cachedName.c_str());
    // Only animations are embedded: the object must be one, and its cached type one that makes
    // records of no cache.
    void *object = objectClass ? objectClass->New() : nullptr;
    // The address of the object seen as its cached class. With several bases it can differ from
    // the object's own address, so the two must not be mixed up.
    void *asCached = object && cachedClass ? objectClass->CastToBase(object, cachedClass) : nullptr;
    const bool embeddable = asCached && objectClass->CastToBase(object, AnimationClass()) &&
                            cachedClass->mMetaOperations[MetaOp_AllocCachedObjectInfo];
    // Unknown classes, objects that are not animations and cached classes without a record
    // operation all end here. The stream is marked as failed, so reading does not go on behind
    // data that was not understood.
    if (!embeddable || stream.HasFailed()) {
        if (objectClass)
            objectClass->Delete(object);
        if (ConsoleBase *console = ConsoleFor())
            *console << "Chore resource \"" << mResName << "\": cannot embed an object of class \"" << objectName
                     << "\" kept as \"" << cachedName << "\"\n";
        stream.Fail("embedded object of a class that cannot be embedded");
        return false;
    }
    PerformMetaOperation(object, objectClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize, &stream);
    CachedObjInterface *record = nullptr;
    PerformMetaOperation(nullptr, cachedClass, nullptr, MetaOp_AllocCachedObjectInfo, nullptr, &record);
    if (!record) {
        // No record has taken the object yet, so it has to be deleted here.
        objectClass->Delete(object);
        stream.Fail("no record for an embedded object");
        return false;
    }
    // The record gets the address as its cached class, while creating and deleting above use the
    // object's own class.
    record->mpObject = asCached;
    record->SetObjectName(mResName);
    HoldRecord(record);
    // If the stream failed while the object was read, the object stays held and goes with the
    // resource.
    return !stream.HasFailed();
}

// Wraps the generic member serialization for what it cannot do alone: embedded objects, the lookup
// of shared ones and the clean state needed before reading.
void ChoreResource::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                            const MetaMemberDescription *pMember, void *pArgs) {
    auto *resource = static_cast<ChoreResource *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    if (stream.mMode == MetaStream::eMode_Write) {
        // An embedded resource whose object is gone is written as one without object.
        const d_bool embedded = resource->mbEmbedded;
        // The flag is cleared only while writing, since the reader expects object data whenever it
        // is set; it gets its value back below.
        if (embedded && !resource->GetObject(nullptr))
            resource->mbEmbedded = d_bool(false);
        Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
        String::StripSecondExtension(resource->mResName);
        if (resource->mbEmbedded)
            resource->WriteEmbeddedObject(stream);
        resource->mbEmbedded = embedded;
        return;
    }

    // Must come before the members are read, as reading overwrites mbEmbedded while the former
    // object still depends on it.
    resource->ReleaseObject();
    resource->mControlAnimation.Clear();
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    String::StripSecondExtension(resource->mResName);
    if (stream.HasFailed())
        return;
    Animation &controls = resource->mControlAnimation;
    // Renamed only if the target name is free, so that the animation does not end up with two
    // values of one name.
    if (controls.FindValue("Scene: Start Visibility") && !controls.FindValue("Runtime: Visible"))
        controls.RenameValue("Scene: Start Visibility", "Runtime: Visible");
    // The object's data directly follows the members, and mbEmbedded has just been read from them.
    if (resource->mbEmbedded) {
        resource->ReadEmbeddedObject(stream);
    } else if (!resource->mbIsAgentResource) {
        ObjCacheMgr *manager = ObjCacheMgr::Instance();
        // Agent resources are left out of this lookup because they are named after an agent and
        // not after a stored object.
        resource->HoldRecord(manager ? manager->RetrieveObject(resource->mResName).get() : nullptr);
    }
}

MetaClassDescription *ChoreResource::Block::InternalGetMetaClassDescription() {
    using B = Block;
    return MetaHelpers::Register<B>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<float> start, end, scale;
        static MetaHelpers::MemberStorage<d_bool> looping, selected;
        MetaHelpers::AddMember(description, start, "mStartTime", MetaHelpers::MemberOffset<B>(&B::mStartTime));
        MetaHelpers::AddMember(description, end, "mEndTime", MetaHelpers::MemberOffset<B>(&B::mEndTime));
        MetaHelpers::AddMember(description, looping, "mbLoopingBlock", MetaHelpers::MemberOffset<B>(&B::mbLoopingBlock));
        MetaHelpers::AddMember(description, scale, "mScale", MetaHelpers::MemberOffset<B>(&B::mScale));
        // The selection belongs to editing and is not stored with the block.
        MetaHelpers::AddMember(description, selected, "mbSelected", MetaHelpers::MemberOffset<B>(&B::mbSelected),
                               MetaMemberDescription::kNotSerialized);
    });
}

MetaClassDescription *ChoreResource::InternalGetMetaClassDescription() {
    using R = ChoreResource;
    return MetaHelpers::Register<R>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Ptr<Chore>> chore;
        static MetaHelpers::MemberStorage<String> name, group;
        static MetaHelpers::MemberStorage<float> length;
        static MetaHelpers::MemberStorage<int> priority, status;
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<Ptr<CachedObjInterface>> record;
        static MetaHelpers::MemberStorage<Animation> controls;
        static MetaHelpers::MemberStorage<DCArray<Block>> blocks;
        static MetaHelpers::MemberStorage<d_bool> noPose, embedded, enabled, agent, graphs, properties, groups;
        static MetaHelpers::MemberStorage<PropertySet> resourceProperties;
        static MetaHelpers::MemberStorage<Map<String, float>> include;
        MetaHelpers::AddMember(description, chore, "mpChore", MetaHelpers::MemberOffset<R>(&R::mpChore));
        MetaHelpers::AddMember(description, name, "mResName", MetaHelpers::MemberOffset<R>(&R::mResName));
        MetaHelpers::AddMember(description, length, "mResLength", MetaHelpers::MemberOffset<R>(&R::mResLength));
        MetaHelpers::AddMember(description, priority, "mPriority", MetaHelpers::MemberOffset<R>(&R::mPriority));
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<R>(&R::mFlags));
        MetaHelpers::AddMember(description, group, "mResourceGroup", MetaHelpers::MemberOffset<R>(&R::mResourceGroup));
        MetaHelpers::AddMember(description, record, "mpCachedObject", MetaHelpers::MemberOffset<R>(&R::mpCachedObject));
        MetaHelpers::AddMember(description, controls, "mControlAnimation",
                               MetaHelpers::MemberOffset<R>(&R::mControlAnimation));
        MetaHelpers::AddMember(description, blocks, "mBlocks", MetaHelpers::MemberOffset<R>(&R::mBlocks));
        MetaHelpers::AddMember(description, noPose, "mbNoPose", MetaHelpers::MemberOffset<R>(&R::mbNoPose));
        MetaHelpers::AddMember(description, embedded, "mbEmbedded", MetaHelpers::MemberOffset<R>(&R::mbEmbedded));
        MetaHelpers::AddMember(description, enabled, "mbEnabled", MetaHelpers::MemberOffset<R>(&R::mbEnabled));
        MetaHelpers::AddMember(description, agent, "mbIsAgentResource",
                               MetaHelpers::MemberOffset<R>(&R::mbIsAgentResource));
        MetaHelpers::AddMember(description, graphs, "mbViewGraphs", MetaHelpers::MemberOffset<R>(&R::mbViewGraphs));
        MetaHelpers::AddMember(description, properties, "mbViewProperties",
                               MetaHelpers::MemberOffset<R>(&R::mbViewProperties));
        MetaHelpers::AddMember(description, groups, "mbViewResourceGroups",
                               MetaHelpers::MemberOffset<R>(&R::mbViewResourceGroups));
        MetaHelpers::AddMember(description, resourceProperties, "mResourceProperties",
                               MetaHelpers::MemberOffset<R>(&R::mResourceProperties));
        MetaHelpers::AddMember(description, include, "mResourceGroupInclude",
                               MetaHelpers::MemberOffset<R>(&R::mResourceGroupInclude));
        // Registered through the enum helper with int storage, so that the member is described as
        // an AAStatus.
        MetaHelpers::AddEnumMember<AAStatus>(description, status, "mAAStatus", MetaHelpers::MemberOffset<R>(&R::mAAStatus));
        static MetaOperationDescription serialize;
        // Sends serialization of a resource to the method above, which calls the generic routine
        // for the members and so does not enter itself again.
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &R::MetaOperation_Serialize);
    });
}
