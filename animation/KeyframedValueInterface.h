#pragma once
// The untyped key-editing interface of a keyframed curve: editors read and change single keys
// through it without knowing the value type. Indices count from 0 in time order; an index outside
// the keys is refused (reads answer the defaults, changes do nothing). Callers that change times
// or remove keys keep the keys sorted themselves and call UpdateRecipTimes when they are done.
#include <cstdint>

#include "core/String.h"
#include "meta/AnimatedValueDescriptions.h"

class KeyframedValueInterface {
public:
    KeyframedValueInterface() = default;
    KeyframedValueInterface(const KeyframedValueInterface &) = default;
    KeyframedValueInterface &operator=(const KeyframedValueInterface &) = default;
    virtual ~KeyframedValueInterface() = default;

    virtual String GetValueName() { return String(); }
    virtual int32_t GetNumSamples() { return 0; }
    virtual void RemoveSample(int32_t) {}
    virtual float GetSampleTime(int32_t) { return 0.0f; }
    virtual void SetSampleTime(int32_t, float) {}
    virtual bool IsSampleSelected(int32_t) { return false; }
    virtual void SetSampleSelected(int32_t, bool) {}
    virtual bool GetInterpolateToNextKey(int32_t) { return false; }
    virtual void SetInterpolateToNextKey(int32_t, bool) {}
    virtual void UpdateRecipTimes() {}
    virtual bool TestValueFlags(int32_t) { return false; }
    virtual MetaClassDescription *GetMetaClassDescription() {
        return MetaClassDescription_Typed<KeyframedValueInterface>::GetMetaClassDescription();
    }
    virtual void *GetMetaClassObjPointer() { return this; }

    static MetaClassDescription *InternalGetMetaClassDescription() {
        return AnimatedValueDescriptions::RegisterKeyframedValueInterface<KeyframedValueInterface>();
    }

    int32_t mTransaction = 0;
};
