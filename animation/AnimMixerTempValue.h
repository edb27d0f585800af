#pragma once
// A mixer's scratch record: one collected entry (its value and effective weight) or one finished
// layer (its combined value and contribution).
#include "meta/AnimatedValueDescriptions.h"

template <class T> struct AnimMixerTempValue {
    T mValue{};
    float mContribution = 0.0f;

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterMixerTempValue<AnimMixerTempValue>();
    }
};
