#pragma once
// The typed layer of an animated value: the value of the last computation and its contribution.
// Only the base part is reflected.
#include "animation/AnimationValueInterfaceBase.h"
#include "meta/AnimatedValueDescriptions.h"

template <class T> class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    MetaClassDescription *GetValueClassDescription() override {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    MetaClassDescription *GetClassDescription() override { return GetMetaClassDescription(); }
    float GetContribution() override { return mContribution; }
    void *GetValue() override { return &mValue; }
    MetaClassDescription *GetMetaClassDescription() override {
        return MetaClassDescription_Typed<AnimatedValueInterface>::GetMetaClassDescription();
    }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterAnimatedValueInterface<AnimatedValueInterface,
                                                                         AnimationValueInterfaceBase>();
    }

    float mContribution = 1.0f;
    T mValue{};
};
