/*
 * Converts a keyframed rotation curve to small fixed-size samples and back, and moves them through
 * a stream. CompressFrom settles the time span before it encodes any key, because each time code
 * means something only relative to that span. MetaOperation_Serialize runs the same steps for
 * reading and writing: header, span, count, samples. Decompress builds a new curve from the
 * result, then sorts it and works out its reciprocal times.
 */
#include "animation/CompressedQuaternionKeys.h"

#include <algorithm>

#include "animation/CompressedKeyTime.h"
#include "animation/KeyframedValue.h"
#include "meta/MetaHelpers.h"
#include "meta/MetaStream.h"

void CompressedQuaternionKeys::CompressFrom(const KeyframedValue<Quaternion> &curve) {
    mName = curve.mName;
    mFlags |= curve.mFlags;
    const int32_t count = curve.mSamples.mSize;
    // An empty curve hands over only its name and flags; the span is left as it was.
    if (count == 0)
        return;
    const auto *keys = curve.mSamples.mpStorage;
    mMinTime = mMaxTime = keys[0].mTime;
    // The scan covers the whole list, so the span is right even if the keys are out of time order.
    for (int32_t i = 1; i < count; ++i) {
        mMinTime = std::min(mMinTime, keys[i].mTime);
        mMaxTime = std::max(mMaxTime, keys[i].mTime);
    }
    for (int32_t i = 0; i < count; ++i) {
        Sample &sample = mSamples.Push_Back();
        sample.mTimeCode =
            CompressedKeyTime::Encode(keys[i].mTime, mMinTime, mMaxTime, keys[i].mbInterpolateToNextKey);
        Quaternion rotation = keys[i].mValue;
        sample.mPackedValue = rotation.Pack();
    }
}

AnimationValueInterfaceBase *CompressedQuaternionKeys::Decompress() {
    // The curve is newly allocated and this object keeps no pointer to it.
    auto *curve = new KeyframedValue<Quaternion>();
    curve->mName = mName;
    curve->mFlags |= mFlags;
    for (int32_t i = 0; i < mSamples.mSize; ++i) {
        const Sample &sample = mSamples.mpStorage[i];
        auto &key = curve->mSamples.Push_Back();
        key.mTime = CompressedKeyTime::Decode(sample.mTimeCode, mMinTime, mMaxTime);
        key.mbInterpolateToNextKey = d_bool(CompressedKeyTime::Interpolates(sample.mTimeCode));
        key.mValue.Unpack(sample.mPackedValue);
    }
    // Samples of a hand-made file may be out of order; the curve's keys never are.
    auto *keys = curve->mSamples.mpStorage;
    // Close times can share one code, and the stable sort keeps such keys in stored order.
    std::stable_sort(keys, keys + curve->mSamples.mSize,
                     [](const auto &a, const auto &b) { return a.mTime < b.mTime; });
    // This must follow the sort, since each reciprocal comes from a key and its new neighbour.
    curve->UpdateRecipTimes();
    return curve;
}

MetaClassDescription *CompressedQuaternionKeys::GetMetaClassDescription() {
    return MetaClassDescription_Typed<CompressedQuaternionKeys>::GetMetaClassDescription();
}

void CompressedQuaternionKeys::MetaOperation_Serialize(void *pObj, const MetaClassDescription *,
                                                       const MetaMemberDescription *, void *pArgs) {
    auto &keys = *static_cast<CompressedQuaternionKeys *>(pObj);
    MetaStream &stream = *static_cast<MetaStream *>(pArgs);
    CompressedKeyTime::SerializeHeader(stream, keys.mName, keys.mFlags);
    stream.serialize_float(keys.mMinTime);
    stream.serialize_float(keys.mMaxTime);
    const int32_t count =
        CompressedKeyTime::SerializeCount(stream, keys.mSamples.mSize, "CompressedQuaternionKeys");
    const bool reading = stream.mMode == MetaStream::eMode_Read;
    for (int32_t i = 0; i < count; ++i) {
        // Reading appends, so the object must start without samples to end up with just those of
        // the stream.
        Sample &sample = reading ? keys.mSamples.Push_Back() : keys.mSamples.mpStorage[i];
        stream.serialize_number(sample.mTimeCode);
        stream.serialize_number(sample.mPackedValue);
    }
}

MetaClassDescription *CompressedQuaternionKeys::InternalGetMetaClassDescription() {
    using Keys = CompressedQuaternionKeys;
    return MetaHelpers::Register<Keys>([](MetaClassDescription &description) {
        static MetaOperationDescription serialize;
        MetaHelpers::InstallOperation(description, serialize, MetaOp_Serialize, &Keys::MetaOperation_Serialize);
        static MetaHelpers::MemberStorage<AnimationValueInterfaceBase> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_AnimationValueInterfaceBase",
                                        MetaHelpers::BaseClassOffset<Keys, AnimationValueInterfaceBase>());
    });
}
