/*
 * Holds an animation as a set of separately allocated values, and edits, packs and stores them.
 * The time edits walk mValues and forward to each value, while Finalize closes a key-by-key build
 * by rebasing the times and reworking the mover curves. Storage goes through
 * MetaOperation_Serialize: writing may compress the values, groups them by class and then turns
 * them back into curves, and reading makes objects from the stored class names and expands them
 * the same way. mValues owns its values through plain pointers, so code that drops an element also
 * deletes it, except TakeValues, which hands the values to another animation.
 */
#include "animation/Animation.h"

#include <utility>

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/KeyframedValue.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreResource.h"
#include "chore/PlaybackController.h"
#include "core/ConsoleBase.h"
#include "core/Map.h"
#include "meta/DefaultMetaOperations.h"
#include "meta/GameSystem.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaSerialize.h"
#include "meta/MetaStream.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInfo.h"
#include "resource/ResourceCaches.h"

RESOURCE_CACHE(Animation, "anm");

namespace {

// Starting point of the minimum search in Finalize. Without values it stays at 100000 against a
// maximum of 0, and a minimum above the maximum is how Finalize recognises that there are no keys.
constexpr float kStartMinimum = 100000.0f;
// Compared with a squared length, so positions closer than 0.0001 to the origin count as being at
// it.
constexpr float kIdentityDistanceSquared = 1e-8f;

MetaClassDescription *ValueBaseClass() {
    return MetaClassDescription_Typed<AnimationValueInterfaceBase>::GetMetaClassDescription();
}

// Whether objects of the class are animated values: the class is the value base or reaches it
// through its base-class members.
bool IsAnimatedValueClass(const MetaClassDescription *description, int32_t depth = 0) {
    // A null description counts as no animated value, so ReadValues can pass its lookup result
    // straight in. The depth limit ends the recursion after 16 levels of base classes.
    if (!description || depth > 16)
        return false;
    if (description == ValueBaseClass())
        return true;
    // Only base-class members are followed. A class that merely contains an animated value as an
    // ordinary member does not qualify.
    for (const MetaMemberDescription *member = description->mpFirstMember; member; member = member->mpNextMember)
        if ((member->mFlags & MetaMemberDescription::kBaseClass) &&
            IsAnimatedValueClass(member->GetMemberClassDescription(), depth + 1))
            return true;
    return false;
}

// Matches the exact class by comparing descriptions, which is what permits the static_cast. Null,
// a curve of another type or a class derived from the curve gives null.
template <class T> KeyframedValue<T> *AsCurve(AnimationValueInterfaceBase *value) {
    if (!value || value->GetClassDescription() != MetaClassDescription_Typed<KeyframedValue<T>>::GetMetaClassDescription())
        return nullptr;
    return static_cast<KeyframedValue<T> *>(value);
}

// Whether a value named "absoluteNode" stays at the origin or at the identity rotation; values of
// other classes do not take part.
bool IsIdentityMoverValue(AnimationValueInterfaceBase *value) {
    if (KeyframedValue<Vector3> *positions = AsCurve<Vector3>(value)) {
        // The comparison is negated so that a NaN length also counts as movement. A curve without
        // samples passes as identity.
        for (int32_t i = 0; i < positions->mSamples.mSize; ++i)
            if (!(LengthSquared(positions->mSamples.mpStorage[i].mValue) < kIdentityDistanceSquared))
                return false;
    } else if (KeyframedValue<Quaternion> *rotations = AsCurve<Quaternion>(value)) {
        for (int32_t i = 0; i < rotations->mSamples.mSize; ++i) {
            const Quaternion &q = rotations->mSamples.mpStorage[i].mValue;
            // Unlike the positions, the rotation must match exactly. The quaternion (0, 0, 0, -1)
            // turns nothing either, yet it keeps the value.
            if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f))
                return false;
        }
    }
    // Values of other classes end here with true, so they never prevent the removal in Finalize,
    // but they are removed along with the rest when it happens.
    return true;
}

} // namespace

// mValues starts out empty here, so the clean-up inside TakeValues has nothing to destroy. The
// flags are not taken from the source.
Animation::Animation(Animation &other) { TakeValues(other); }

Animation &Animation::operator=(Animation &other) {
    // Without this test a self-assignment would destroy the values first and then find nothing
    // left to take.
    if (this != &other)
        TakeValues(other);
    return *this;
}

Animation::~Animation() { DestroyValues(); }

// Deletes the objects explicitly, because mValues owns them, and then empties the array from its
// end. The name, length and flags stay as they are.
void Animation::DestroyValues() {
    for (int32_t i = 0; i < mValues.mSize; ++i) {
        delete mValues.mpStorage[i].get();
        mValues.mpStorage[i] = nullptr;
    }
    while (mValues.mSize > 0)
        mValues.RemoveElement(mValues.mSize - 1);
}

// Moves ownership in three steps: the old values are destroyed, the source's pointers are appended
// here, and the source's array is emptied without deleting. Skipping the last step would leave two
// animations deleting the same objects.
void Animation::TakeValues(Animation &other) {
    DestroyValues();
    mName = other.mName;
    mLength = other.mLength;
    // Resize is given the growth and not the new total: 10 values for a capacity of 4 pass 6.
    if (other.mValues.mSize > mValues.mCapacity)
        mValues.Resize(other.mValues.mSize - mValues.mCapacity);
    for (int32_t i = 0; i < other.mValues.mSize; ++i)
        mValues.Push_Back(other.mValues.mpStorage[i]);
    while (other.mValues.mSize > 0)
        other.mValues.RemoveElement(other.mValues.mSize - 1);
}

// The value must not be null, as the time edits and Finalize call through each element unchecked,
// and it must not be held already, or DestroyValues would delete it twice. Names are not compared,
// so a second value of the same name is accepted and FindValue keeps returning the first.
void Animation::AddValue(Ptr<AnimationValueInterfaceBase> value) { mValues.Push_Back(value); }

Ptr<AnimationValueInterfaceBase> Animation::FindValue(const String &name) const {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        if (mValues.mpStorage[i] && mValues.mpStorage[i]->mName == name)
            return mValues.mpStorage[i];
    return nullptr;
}

// Finds the element by address and not by name, so of two values sharing a name the right one
// goes. If the value is not held, the caller's pointer is left as it was.
void Animation::RemoveValue(Ptr<AnimationValueInterfaceBase> &value) {
    for (int32_t i = 0; i < mValues.mSize; ++i) {
        if (mValues.mpStorage[i].get() != value.get())
            continue;
        // The element leaves the array before the object is deleted, so the array does not keep a
        // pointer to a destroyed value.
        mValues.RemoveElement(i);
        delete value.get();
        value = nullptr;
        return;
    }
}

bool Animation::RenameValue(const String &oldName, const String &newName) {
    Ptr<AnimationValueInterfaceBase> value = FindValue(oldName);
    if (!value)
        return false;
    // A second value under the new name would be hidden from FindValue, which stops at the first
    // match. Renaming a value to its present name is refused here too, since the search finds the
    // value itself.
    if (FindValue(newName)) {
        if (ConsoleBase *console = ConsoleFor())
            *console << "RenameValue"
                     << ":Value \"" << newName << "\" already exist, can't rename.\n";
        return false;
    }
    value->mName = newName;
    if (ConsoleBase *console = ConsoleFor())
        *console << mName << " renamed \"" << oldName << "\" to \"" << newName << "\"\n";
    return true;
}

// The name and the flags survive, so a cleared animation still refuses compression if it did
// before.
void Animation::Clear() {
    DestroyValues();
    mLength = 0.0f;
}

// This and the following time edits, up to ScaleDataEnd, leave the interpretation of the range to
// each value. None of them updates mLength, which keeps its former number even if the last key
// moves.
void Animation::ClearTime(float start, float end) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        mValues.mpStorage[i]->ClearTime(start, end);
}

void Animation::MoveData(float start, float end, float offset) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        mValues.mpStorage[i]->MoveData(start, end, offset);
}

void Animation::TrimDataStart(float start, float end, float amount) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        mValues.mpStorage[i]->TrimDataStart(start, end, amount);
}

void Animation::TrimDataEnd(float start, float end, float amount) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        mValues.mpStorage[i]->TrimDataEnd(start, end, amount);
}

void Animation::ScaleDataStart(float start, float end, float amount) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        mValues.mpStorage[i]->ScaleDataStart(start, end, amount);
}

void Animation::ScaleDataEnd(float start, float end, float amount) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        mValues.mpStorage[i]->ScaleDataEnd(start, end, amount);
}

void Animation::Homogenize(const Handle<Skeleton> &skeleton) {
    for (int32_t i = 0; i < mValues.mSize; ++i) {
        const Handle<Skeleton> own = skeleton;
        mValues.mpStorage[i]->Homogenize(own);
    }
}

// Values that do not implement the keyframe interface are passed over, so only those with
// individual keys change.
void Animation::SetInterpolateToNextKey(d_bool interpolate) {
    for (int32_t i = 0; i < mValues.mSize; ++i)
        if (auto *curve = dynamic_cast<KeyframedValueInterface *>(mValues.mpStorage[i].get()))
            for (int32_t key = 0; key < curve->GetNumSamples(); ++key)
                curve->SetInterpolateToNextKey(key, interpolate);
}

// Each value answers with itself to stay as it is, with a new object to be replaced, or with null
// to be dropped. The index advances only when the slot still holds a value, because after a
// removal the next element has moved into it.
void Animation::Compress() {
    if (mFlags.mFlags & kNeverCompressed)
        return;
    bool reported = false;
    for (int32_t i = 0; i < mValues.mSize;) {
        AnimationValueInterfaceBase *value = mValues.mpStorage[i];
        AnimationValueInterfaceBase *replacement = value->Compress();
        if (replacement == value) {
            ++i;
            continue;
        }
        // The message appears at most once per call, and only if at least one value really
        // changes.
        if (!reported) {
            reported = true;
            if (ConsoleBase *console = ConsoleFor())
                *console << "Compress"
                         << ": Compressing \"" << mName << "\"\n";
        }
        if (replacement) {
            // DoOptimize reports whether it should run again, so it is repeated until it returns
            // false, unless the replacement forbids optimizing.
            if (!(replacement->mFlags & AnimationValueInterfaceBase::kNeverOptimized))
                while (replacement->DoOptimize()) {
                }
            mValues.mpStorage[i] = replacement;
            ++i;
        } else {
            mValues.RemoveElement(i);
        }
        // The old object goes last, once its slot holds the replacement or has been removed.
        delete value;
    }
}

// In contrast to Compress, a null answer keeps the value, so this never shortens the array.
void Animation::Decompress() {
    for (int32_t i = 0; i < mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = mValues.mpStorage[i];
        AnimationValueInterfaceBase *replacement = value->Decompress();
        if (replacement && replacement != value) {
            mValues.mpStorage[i] = replacement;
            delete value;
        }
    }
}

// Must run once per build: a second call would take the velocities left in "relativeNode" for
// positions and differentiate them again.
void Animation::Finalize() {
    float minimum = kStartMinimum;
    float maximum = 0.0f;
    for (int32_t i = 0; i < mValues.mSize; ++i) {
        minimum = std::min(minimum, mValues.mpStorage[i]->GetMinTime());
        maximum = std::max(maximum, mValues.mpStorage[i]->GetMaxTime());
    }
    // Without any key nothing moves and the animation has no length.
    const bool hasKeys = minimum <= maximum;
    // One common shift is applied to every value, which preserves their timing relative to each
    // other. With keys from 2 to 5 seconds each value moves by -2 and the length becomes 3.
    for (int32_t i = 0; i < mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = mValues.mpStorage[i];
        if (hasKeys)
            value->Bias(-minimum);
        if (!(value->mFlags & AnimationValueInterfaceBase::kNeverOptimized))
            while (value->DoOptimize()) {
            }
    }
    mLength = hasKeys ? maximum - minimum : 0.0f;

    const String absolute("absoluteNode");
    bool identity = true;
    // One moving "absoluteNode" value keeps all of them: a still position curve stays if the
    // rotation curve of that name turns. Hence the whole check comes before the first removal.
    for (int32_t i = 0; i < mValues.mSize && identity; ++i)
        if (mValues.mpStorage[i]->mName == absolute)
            identity = IsIdentityMoverValue(mValues.mpStorage[i]);
    if (identity)
        for (int32_t i = 0; i < mValues.mSize;) {
            if (mValues.mpStorage[i]->mName == absolute) {
                delete mValues.mpStorage[i].get();
                mValues.RemoveElement(i);
            } else {
                ++i;
            }
        }

    // Only uncompressed Vector3 curves of this name are converted. A rotation that shares the name
    // passes through unchanged.
    const String relative("relativeNode");
    for (int32_t i = 0; i < mValues.mSize;) {
        KeyframedValue<Vector3> *positions =
            mValues.mpStorage[i]->mName == relative ? AsCurve<Vector3>(mValues.mpStorage[i]) : nullptr;
        const int32_t count = positions ? positions->mSamples.mSize : 0;
        // A single key spans no interval and so gives no velocity, which is why the whole value
        // goes. A curve without keys stays as it is.
        if (count == 1) {
            delete positions;
            mValues.RemoveElement(i);
            continue;
        }
        // Each key takes the velocity of the interval that starts at it; the last repeats the one before.
        auto *keys = count ? positions->mSamples.mpStorage : nullptr;
        // Runs forward in place: step k overwrites key k - 1 only, so key k still holds its
        // position for the next step. Neighbouring keys need different times because of the
        // division. Positions 0, 2 and 8 at times 0, 1 and 3 become velocities 2, 3 and 3.
        for (int32_t k = 1; k < count; ++k)
            keys[k - 1].mValue = (keys[k].mValue - keys[k - 1].mValue) * (1.0f / (keys[k].mTime - keys[k - 1].mTime));
        if (count >= 2)
            keys[count - 1].mValue = keys[count - 2].mValue;
        ++i;
    }
}

// ---- Reflection and storage ----

MetaClassDescription *Animation::GetMetaClassDescription() {
    return MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
}

// The caller passes a float to receive the length; without one the call does nothing.
void Animation::MetaOperation_GetLength(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                        void *pArgs) {
    if (pArgs)
        *static_cast<float *>(pArgs) = static_cast<Animation *>(pObj)->mLength;
}

void Animation::MetaOperation_ObjectState(void *pObj, const MetaClassDescription *pClass,
                                          const MetaMemberDescription *pMember, void *pArgs) {
    Meta::MetaOperation_ObjectState(pObj, pClass, pMember, pArgs);
    auto *animation = static_cast<Animation *>(pObj);
    // After the default pass over the animation itself, each value is visited under its own class,
    // with the object pointer that belongs to that class.
    for (int32_t i = 0; i < animation->mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation->mValues.mpStorage[i];
        Meta::MetaOperation_ObjectState(value->GetMetaClassObjPointer(), value->GetMetaClassDescription(), nullptr,
                                        pArgs);
    }
}

void Animation::MetaOperation_SetObjectName(void *pObj, const MetaClassDescription *, const MetaMemberDescription *,
                                            void *pArgs) {
    if (pArgs)
        static_cast<Animation *>(pObj)->mName = *static_cast<const String *>(pArgs);
}

// Goes through Compress, so an animation flagged kNeverCompressed is archived with its values
// unchanged.
void Animation::MetaOperation_PrepareToArchive(void *pObj, const MetaClassDescription *,
                                               const MetaMemberDescription *, void *) {
    static_cast<Animation *>(pObj)->Compress();
}

// Writes the total, the number of groups, and then for each group its class name, its count and
// its objects. ReadValues depends on exactly this order.
void Animation::WriteValues(MetaStream &stream) {
    // Has to come before the counting, because compressing can drop values and change the classes
    // of others.
    if (GameSystem::sbCompressAnimations)
        Compress();
    int32_t total = mValues.mSize;
    stream.serialize_number(total);
    // Groups in ascending byte order of their class names, each class in array order.
    Map<String, int32_t> groups;
    // The first pass only counts. Three values of classes B, A and B give the groups A with 1 and
    // B with 2, and the later passes write the second value, then the first and the third.
    for (int32_t i = 0; i < mValues.mSize; ++i)
        ++groups[String(mValues.mpStorage[i]->GetMetaClassDescription()->mpTypeName)];
    int32_t groupCount = static_cast<int32_t>(groups.size());
    stream.serialize_number(groupCount);
    for (auto &[className, count] : groups) {
        // The serialize calls work in both directions and take variables they may change, so they
        // get copies in place of the map's own entries.
        String name = className;
        int32_t written = count;
        stream.serialize_String(name);
        stream.serialize_number(written);
        for (int32_t i = 0; i < mValues.mSize; ++i) {
            AnimationValueInterfaceBase *value = mValues.mpStorage[i];
            MetaClassDescription *valueClass = value->GetMetaClassDescription();
            if (className != valueClass->mpTypeName)
                continue;
            PerformMetaOperation(value->GetMetaClassObjPointer(), valueClass, nullptr, MetaOp_Serialize,
                                 &Meta::MetaOperation_Serialize, &stream);
        }
    }
}

// Appends to the values already held. On failure, values read so far may remain in the array, and
// MetaOperation_Serialize takes them out.
bool Animation::ReadValues(MetaStream &stream) {
    int32_t total = 0;
    int32_t groupCount = 0;
    // The total is read to move past it in the stream; the loops below go by the group counts.
    stream.serialize_number(total);
    stream.serialize_number(groupCount);
    if (!stream.CheckCount(groupCount, 8, "animation value groups"))
        return false;
    MetaClassDescription *baseClass = ValueBaseClass();
    int32_t valuesRead = 0;
    for (int32_t group = 0; group < groupCount && !stream.HasFailed(); ++group) {
        String className;
        int32_t count = 0;
        stream.serialize_String(className);
        stream.serialize_number(count);
        // The class name comes from the stream, so it must lead to a class derived from the value
        // base before an object is made. The cast and the OnLoad call further down depend on that.
        MetaClassDescription *valueClass = FindMetaClassDescription(className.c_str());
        if (!IsAnimatedValueClass(valueClass)) {
            if (ConsoleBase *console = ConsoleFor())
                *console << "Animation \"" << mName << "\": no animated value class \"" << className << "\"\n";
            stream.Fail("unknown animated value class");
            return false;
        }
        // Procedural values store nothing: the counts are bounded by what one animation may hold.
        if (!stream.CheckCount(count, 0, "animated values") || !stream.CheckCount(valuesRead + count, 0, "animated values"))
            return false;
        valuesRead += count;
        for (int32_t i = 0; i < count && !stream.HasFailed(); ++i) {
            // New returns the address of the complete object, and CastToBase finds the value base
            // inside it, which may lie at another address. Serialization needs the former, the
            // array the latter.
            void *object = valueClass->New();
            auto *value =
                object ? static_cast<AnimationValueInterfaceBase *>(valueClass->CastToBase(object, baseClass)) : nullptr;
            if (!value) {
                valueClass->Delete(object);
                if (ConsoleBase *console = ConsoleFor())
                    *console << "Animation \"" << mName << "\": cannot make a value of class \"" << className
                             << "\"\n";
                stream.Fail("animated value class without objects");
                return false;
            }
            PerformMetaOperation(object, valueClass, nullptr, MetaOp_Serialize, &Meta::MetaOperation_Serialize,
                                 &stream);
            // OnLoad follows the value's own data, so it can work with what was read.
            value->OnLoad();
            // The value is added even if its read has just failed the stream, so that the caller's
            // rollback finds and deletes it.
            mValues.Push_Back(value);
        }
    }
    return !stream.HasFailed();
}

// The default operation handles the registered members except mValues, and the values follow in a
// block of their own.
void Animation::MetaOperation_Serialize(void *pObj, const MetaClassDescription *pClass,
                                        const MetaMemberDescription *pMember, void *pArgs) {
    auto *animation = static_cast<Animation *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    Meta::MetaOperation_Serialize(pObj, pClass, pMember, pArgs);
    // Remembers how many values existed before the read, so that a rollback removes only the new
    // ones.
    const int32_t held = animation->mValues.mSize;
    stream.BeginBlock();
    if (stream.mMode == MetaStream::eMode_Write) {
        animation->WriteValues(stream);
    } else if (!animation->ReadValues(stream)) {
        // Nothing half-read stays: the values this read added go again.
        while (animation->mValues.mSize > held) {
            delete animation->mValues.mpStorage[animation->mValues.mSize - 1].get();
            animation->mValues.RemoveElement(animation->mValues.mSize - 1);
        }
    }
    // Closes the block on both paths, including after a failed read.
    stream.EndBlock();
    // Needed in both directions: after a write it undoes the compression done for the stream, and
    // after a read it expands the stored forms into curves.
    animation->Decompress();
    // The name falls back to the stream's file name, so messages and lookups have something to
    // show for an unnamed animation.
    if (animation->mName.empty())
        animation->mName = String::GetFileName(stream.mName);
}

void Animation::MetaOperation_AddToChoreAgentInst(void *pObj, const MetaClassDescription *,
                                                  const MetaMemberDescription *, void *pArgs) {
    auto *animation = static_cast<Animation *>(pObj);
    auto *instance = static_cast<ChoreAgentInst *>(pArgs);
    // Without an instance or its controller there is nothing to attach the values to, and the call
    // ends quietly.
    if (!animation || !instance || !instance->mpResourceController)
        return;
    Ptr<PlaybackController> controller = instance->mpResourceController;
    const bool noPose = (controller->mFlags.mFlags & PlaybackController::kNoPose) != 0;
    const ChoreResource *resource = instance->mpResource;
    // An instance without a resource filters nothing, so its mover values pass.
    const bool filterMover = resource && (resource->mFlags.mFlags & ChoreResource::kFilterMoverData);
    for (int32_t i = 0; i < animation->mValues.mSize; ++i) {
        AnimationValueInterfaceBase *value = animation->mValues.mpStorage[i];
        if (!value || (noPose && value->IsPoseValue()) ||
            (filterMover && (value->mFlags & AnimationValueInterfaceBase::kMoverValue)))
            continue;
        instance->AddAnimatedValue(controller, value);
    }
}

// The new record is handed out through pArgs and not kept here.
void Animation::MetaOperation_AllocCachedObjectInfo(void *, const MetaClassDescription *,
                                                    const MetaMemberDescription *, void *pArgs) {
    if (pArgs)
        *static_cast<CachedObjInterface **>(pArgs) = new CachedObjInfo<Animation>(nullptr, nullptr, "", 0);
}

void Animation::RegisterAllocCachedObjectInfo() {
    // Static because the class description is given the record's address, which has to outlive
    // this call.
    static MetaOperationDescription record;
    record.mId = MetaOp_AllocCachedObjectInfo;
    record.mpOpName = "MetaOp_AllocCachedObjectInfo - Animation";
    record.mpOpFn = &Animation::MetaOperation_AllocCachedObjectInfo;
    MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->InstallMetaOperation(&record);
}

MetaClassDescription *Animation::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Animation>([](MetaClassDescription &description) {
        description.mpExt = "anm";
        description.mpDescription = "Animation File";
        // The operation and member records are static for the same reason: the description refers
        // to them long after this function has returned.
        static MetaOperationDescription length, state, agentInst, name, archive, serialize;
        MetaHelpers::InstallOperation(description, length, MetaOp_GetLengthID, &Animation::MetaOperation_GetLength);
        MetaHelpers::InstallOperation(description, state, MetaOp_ObjectStateID, &Animation::MetaOperation_ObjectState);
        MetaHelpers::InstallOperation(description, agentInst, MetaOp_AddToChoreAgentInst,
                                      &Animation::MetaOperation_AddToChoreAgentInst);
        MetaHelpers::InstallOperation(description, name, MetaOp_SetObjectNameID,
                                      &Animation::MetaOperation_SetObjectName);
        MetaHelpers::InstallOperation(description, archive, MetaOp_PrepareToArchive,
                                      &Animation::MetaOperation_PrepareToArchive);
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &Animation::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<Flags> flags;
        static MetaHelpers::MemberStorage<String> animationName;
        static MetaHelpers::MemberStorage<float> animationLength;
        static MetaHelpers::MemberStorage<DCArray<Ptr<AnimationValueInterfaceBase>>> values;
        MetaHelpers::AddMember(description, flags, "mFlags", MetaHelpers::MemberOffset<Animation>(&Animation::mFlags));
        MetaHelpers::AddMember(description, animationName, "mName", MetaHelpers::MemberOffset<Animation>(&Animation::mName));
        MetaHelpers::AddMember(description, animationLength, "mLength",
                               MetaHelpers::MemberOffset<Animation>(&Animation::mLength));
        // Registered but kept out of the default serialization, because WriteValues stores the
        // values itself, grouped by class. Without the flag they would be handled twice.
        MetaHelpers::AddMember(description, values, "mValues", MetaHelpers::MemberOffset<Animation>(&Animation::mValues),
                               MetaMemberDescription::kNotSerialized);
    });
}
