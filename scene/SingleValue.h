#pragma once
// A constant animated value: whatever the time, it gives the value its owner last wrote into
// mValue, at contribution 1. Navigation cameras and path movers feed their agents through such
// values.
#include "animation/AnimatedValueInterface.h"

template <class T> class SingleValue : public AnimatedValueInterface<T> {
public:
    SingleValue() = default;
    explicit SingleValue(const T &value) { this->mValue = value; }

    void ComputeValue(float) override {}
    void SetBlindValue(const void *value, MetaClassDescription *, float) override {
        if (value)
            this->mValue = *static_cast<const T *>(value);
    }
};
