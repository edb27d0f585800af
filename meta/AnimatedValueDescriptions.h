#pragma once
// The descriptions of the animated-value family: keyframed curves and their keys, the typed and the
// key-editing interfaces, the per-joint mixers with their entries and temporary values. The member
// lists are what an animation file holds for each value and what its version checksum covers. The
// animation classes run these from their own registrations (InternalGetMetaClassDescription),
// naming their bases; members are found by name in the class.
#include "meta/MetaHelpers.h"

namespace AnimatedValueDescriptions {

// Members with flag 0x21 exist only in memory.
constexpr uint32_t kRuntimeOnly = 0x21;

// KeyframedValue<T>: its AnimatedValueInterface<T> part, its key-editing part, mMinVal, mMaxVal and
// mSamples; no flags, no operations.
template <class KV, class ValueInterface, class KeyInterface> MetaClassDescription *RegisterKeyframedValue() {
    return MetaHelpers::Register<KV>([](MetaClassDescription &description) {
        using Value = decltype(KV::mMinVal);
        using Samples = decltype(KV::mSamples);
        static MetaHelpers::MemberStorage<ValueInterface> valueInterface;
        static MetaHelpers::MemberStorage<KeyInterface> keyInterface;
        static MetaHelpers::MemberStorage<Value> minValue, maxValue;
        static MetaHelpers::MemberStorage<Samples> samples;
        MetaHelpers::AddBaseClassMember(description, valueInterface, "Baseclass_AnimatedValueInterface<T>",
                                        MetaHelpers::BaseClassOffset<KV, ValueInterface>());
        MetaHelpers::AddBaseClassMember(description, keyInterface, "Baseclass_KeyframedValueInterface",
                                        MetaHelpers::BaseClassOffset<KV, KeyInterface>());
        MetaHelpers::AddMember(description, minValue, "mMinVal", MetaHelpers::MemberOffset<KV>(&KV::mMinVal));
        MetaHelpers::AddMember(description, maxValue, "mMaxVal", MetaHelpers::MemberOffset<KV>(&KV::mMaxVal));
        MetaHelpers::AddMember(description, samples, "mSamples",
                               MetaHelpers::MemberOffset<KV>(&KV::mSamples));
    });
}

// KeyframedValue<T>::Sample: a stored key is its time, its interpolate switch and its value.
template <class Sample> MetaClassDescription *RegisterKeyframedSample() {
    return MetaHelpers::Register<Sample>([](MetaClassDescription &description) {
        using Value = decltype(Sample::mValue);
        static MetaHelpers::MemberStorage<float> time, recipTime;
        static MetaHelpers::MemberStorage<d_bool> interpolate, selected;
        static MetaHelpers::MemberStorage<Value> value;
        MetaHelpers::AddMember(description, time, "mTime", MetaHelpers::MemberOffset<Sample>(&Sample::mTime));
        MetaHelpers::AddMember(description, interpolate, "mbInterpolateToNextKey",
                               MetaHelpers::MemberOffset<Sample>(&Sample::mbInterpolateToNextKey));
        MetaHelpers::AddMember(description, value, "mValue",
                               MetaHelpers::MemberOffset<Sample>(&Sample::mValue));
        MetaHelpers::AddMember(description, recipTime, "mRecipTimeToNextSample",
                               MetaHelpers::MemberOffset<Sample>(&Sample::mRecipTimeToNextSample),
                               kRuntimeOnly);
        MetaHelpers::AddMember(description, selected, "mbSelected",
                               MetaHelpers::MemberOffset<Sample>(&Sample::mbSelected), kRuntimeOnly);
    });
}

// AnimatedValueInterface<T>: only its AnimationValueInterfaceBase part is described.
template <class Interface, class Base> MetaClassDescription *RegisterAnimatedValueInterface() {
    return MetaHelpers::Register<Interface>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<Base> base;
        MetaHelpers::AddBaseClassMember(description, base, "Baseclass_AnimationValueInterfaceBase",
                                        MetaHelpers::BaseClassOffset<Interface, Base>());
    });
}

// KeyframedValueInterface: never written.
template <class KeyInterface> MetaClassDescription *RegisterKeyframedValueInterface() {
    return MetaHelpers::Register<KeyInterface>([](MetaClassDescription &description) {
        description.mFlags |= MetaClassDescription::kNotSerialized;
        static MetaHelpers::MemberStorage<int> transaction;
        MetaHelpers::AddMember(description, transaction, "mTransaction",
                               MetaHelpers::MemberOffset<KeyInterface>(&KeyInterface::mTransaction));
    });
}

// AnimationMixer<T, true>: its AnimatedValueInterface<T> part and its entry list, which is never
// written, so a mixer writes only its base part.
template <class Mixer, class ValueInterface> MetaClassDescription *RegisterAnimationMixer() {
    return MetaHelpers::Register<Mixer>([](MetaClassDescription &description) {
        using Entries = decltype(Mixer::mMixedValues);
        static MetaHelpers::MemberStorage<ValueInterface> valueInterface;
        static MetaHelpers::MemberStorage<Entries> entries;
        MetaHelpers::AddBaseClassMember(description, valueInterface,
                                        "Baseclass_AnimatedValueInterface<MixedType>",
                                        MetaHelpers::BaseClassOffset<Mixer, ValueInterface>());
        MetaHelpers::AddMember(description, entries, "mMixedValues",
                               MetaHelpers::MemberOffset<Mixer>(&Mixer::mMixedValues));
    });
}

// AnimationMixer<T, true>::ValueInfo: the controller, the animated value and the scale.
template <class ValueInfo> MetaClassDescription *RegisterMixerValueInfo() {
    return MetaHelpers::Register<ValueInfo>([](MetaClassDescription &description) {
        using Controller = decltype(ValueInfo::mpController);
        using Value = decltype(ValueInfo::mpAnimatedValue);
        static MetaHelpers::MemberStorage<Controller> controller;
        static MetaHelpers::MemberStorage<Value> value;
        static MetaHelpers::MemberStorage<float> scale;
        MetaHelpers::AddMember(description, controller, "mpController",
                               MetaHelpers::MemberOffset<ValueInfo>(&ValueInfo::mpController));
        MetaHelpers::AddMember(description, value, "mpAnimatedValue",
                               MetaHelpers::MemberOffset<ValueInfo>(&ValueInfo::mpAnimatedValue));
        MetaHelpers::AddMember(description, scale, "mContributionScale",
                               MetaHelpers::MemberOffset<ValueInfo>(&ValueInfo::mContributionScale));
    });
}

// AnimMixerTempValue<T>: the value and its contribution.
template <class TempValue> MetaClassDescription *RegisterMixerTempValue() {
    return MetaHelpers::Register<TempValue>([](MetaClassDescription &description) {
        using Value = decltype(TempValue::mValue);
        static MetaHelpers::MemberStorage<Value> value;
        static MetaHelpers::MemberStorage<float> contribution;
        MetaHelpers::AddMember(description, value, "mValue",
                               MetaHelpers::MemberOffset<TempValue>(&TempValue::mValue));
        MetaHelpers::AddMember(description, contribution, "mContribution",
                               MetaHelpers::MemberOffset<TempValue>(&TempValue::mContribution));
    });
}

} // namespace AnimatedValueDescriptions
