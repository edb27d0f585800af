/*
 * Converts a keyframed position curve to packed samples and back, and moves them through a stream.
 * Times are coded against the curve's span and positions against the box of its keys, so both must
 * be complete before the first sample is packed or unpacked. A single key needs no sample, as the
 * box and the span already hold it exactly. Serialising keeps one field order for both directions.
 */
#include "animation/CompressedVector3Keys.h"

#include <algorithm>

#include "animation/CompressedKeyTime.h"
#include "animation/KeyframedValue.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaStream.h"

void CompressedVector3Keys::CompressFrom(const KeyframedValue<Vector3> &curve) {
    mName = curve.mName;
    mFlags |= curve.mFlags;
    const int32_t count = curve.mSamples.mSize;
    if (count == 0)
        return;
    const auto *keys = curve.mSamples.mpStorage;
    // The box starts as the first key's point, so it grows to hold key positions and nothing else.
    mKeyBox.SetToPoint(keys[0].mValue);
    mMinTime = mMaxTime = keys[0].mTime;
    // A lone key at time 2 with value (1, 2, 3) leaves a box with both corners at (1, 2, 3) and a
    // span from 2 to 2.
    if (count == 1)
        return;
    for (int32_t i = 1; i < count; ++i) {
        mKeyBox.Extend(keys[i].mValue);
        mMinTime = std::min(mMinTime, keys[i].mTime);
        mMaxTime = std::max(mMaxTime, keys[i].mTime);
    }
    // This needs a second pass: a sample packed before the box and span were final would unpack to
    // a different place.
    for (int32_t i = 0; i < count; ++i) {
        Sample &sample = mSamples.Push_Back();
        sample.mTimeCode =
            CompressedKeyTime::Encode(keys[i].mTime, mMinTime, mMaxTime, keys[i].mbInterpolateToNextKey);
        sample.mPackedValue = Vector3::Pack(keys[i].mValue, mKeyBox.mMin, mKeyBox.mMax);
    }
}

AnimationValueInterfaceBase *CompressedVector3Keys::Decompress() {
    auto *curve = new KeyframedValue<Vector3>();
    curve->mName = mName;
    curve->mFlags |= mFlags;
    // KeyframedValue::Compress makes no set from an empty curve, so no samples stands for one key.
    // Its interpolate flag was not stored and comes back as true.
    if (mSamples.mSize == 0) {
        auto &key = curve->mSamples.Push_Back();
        key.mTime = mMinTime;
        key.mValue = mKeyBox.mMin;
        key.mbInterpolateToNextKey = d_bool(true);
    }
    for (int32_t i = 0; i < mSamples.mSize; ++i) {
        const Sample &sample = mSamples.mpStorage[i];
        auto &key = curve->mSamples.Push_Back();
        key.mTime = CompressedKeyTime::Decode(sample.mTimeCode, mMinTime, mMaxTime);
        key.mbInterpolateToNextKey = d_bool(CompressedKeyTime::Interpolates(sample.mTimeCode));
        Vector3::Unpack(key.mValue, sample.mPackedValue, mKeyBox.mMin, mKeyBox.mMax);
    }
    // Samples of a hand-made file may be out of order; the curve's keys never are.
    auto *keys = curve->mSamples.mpStorage;
    // Keys whose times decode to the same value keep their stored order.
    std::stable_sort(keys, keys + curve->mSamples.mSize,
                     [](const auto &a, const auto &b) { return a.mTime < b.mTime; });
    curve->UpdateRecipTimes();
    return curve;
}

MetaClassDescription *CompressedVector3Keys::GetMetaClassDescription() {
    return MetaClassDescription_Typed<CompressedVector3Keys>::GetMetaClassDescription();
}

void CompressedVector3Keys::MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                                    const MetaMemberDescription *, void *pArgs) {
    auto &keys = *static_cast<CompressedVector3Keys *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    CompressedKeyTime::SerializeHeader(stream, keys.mName, keys.mFlags);
    Vector3 &min = keys.mKeyBox.mMin;
    Vector3 &max = keys.mKeyBox.mMax;
    // The order of this list is the order in the file: box minimum, box maximum, then the two
    // times.
    for (float *value : {&min.x, &min.y, &min.z, &max.x, &max.y, &max.z, &keys.mMinTime, &keys.mMaxTime})
        stream.serialize_float(*value);
    const int32_t count = CompressedKeyTime::SerializeCount(stream, keys.mSamples.mSize, "CompressedVector3Keys");
    const bool reading = stream.mMode == MetaStream::eMode_Read;
    for (int32_t i = 0; i < count; ++i) {
        // Reading appends to the array, while writing visits the samples in place.
        Sample &sample = reading ? keys.mSamples.Push_Back() : keys.mSamples.mpStorage[i];
        stream.serialize_number(sample.mTimeCode);
        stream.serialize_number(sample.mPackedValue);
    }
}

MetaClassDescription *CompressedVector3Keys::InternalGetMetaClassDescription() {
    using Keys = CompressedVector3Keys;
    return MetaHelpers::Register<Keys>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &Keys::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<AnimationValueInterfaceBase> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_AnimationValueInterfaceBase",
                                        MetaHelpers::BaseClassOffset<Keys, AnimationValueInterfaceBase>());
    });
}
