#pragma once
// A keyframed curve: keys sorted by time, each with a value and whether the curve moves from it
// towards the next key or holds it until then. Each key carries the reciprocal of the interval to
// the next one, so evaluation never divides. Instantiated for int, float, d_bool, Vector3,
// Quaternion, String and Color.
#include <cstdint>

#include "animation/AnimatedValueInterface.h"
#include "animation/KeyframedValueInterface.h"
#include "core/Color.h"
#include "core/DCArray.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"

template <class T> class KeyframedValue : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    struct Sample {
        float mTime = 0.0f;
        float mRecipTimeToNextSample = 1.0f;
        T mValue{};
        d_bool mbSelected;
        d_bool mbInterpolateToNextKey = d_bool(true);

        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    // Files make these through their descriptions.
    static constexpr MetaTypedKind kMetaTypedKind = MetaTypedKind::Standard;

    KeyframedValue();
    ~KeyframedValue() override;

    // Adds a key; a key closer than 1/120 s to an existing one is reported, and added all the same.
    void SetValue(float time, const T &value, d_bool interpolateToNextKey);

    // Key editing.
    String GetValueName() override;
    int32_t GetNumSamples() override;
    void RemoveSample(int32_t index) override;
    float GetSampleTime(int32_t index) override;
    void SetSampleTime(int32_t index, float time) override;
    bool IsSampleSelected(int32_t index) override;
    void SetSampleSelected(int32_t index, bool selected) override;
    bool GetInterpolateToNextKey(int32_t index) override;
    void SetInterpolateToNextKey(int32_t index, bool interpolate) override;
    void UpdateRecipTimes() override;
    bool TestValueFlags(int32_t mask) override;

    // The animated value.
    void ComputeValue(float time) override;
    void SetBlindValue(const void *value, MetaClassDescription *valueClass, float time) override;
    float GetMinTime() override;
    float GetMaxTime() override;
    void Bias(float delta) override;
    void ClearTime(float start, float end) override;
    void MoveData(float start, float end, float offset) override;
    void TrimDataStart(float start, float end, float amount) override;
    void TrimDataEnd(float start, float end, float amount) override;
    void ScaleDataStart(float start, float end, float amount) override;
    void ScaleDataEnd(float start, float end, float amount) override;
    bool SetRange(float minimum, float maximum) override;
    void OnLoad() override;
    bool DoOptimize() override;
    AnimationValueInterfaceBase *Compress() override;
    AnimationValueInterfaceBase *Decompress() override;
    void Homogenize(const Handle<Skeleton> &skeleton) override;
    bool IsPoseValue() const override;
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override;

    static MetaClassDescription *InternalGetMetaClassDescription();

    T mMinVal;
    T mMaxVal;
    DCArray<Sample> mSamples;
    int32_t mCachedIndex = 1;

private:
    bool ValidIndex(int32_t index) const { return index >= 0 && index < mSamples.mSize; }
    // The curve's value at the time, searching from the cached interval, which it updates.
    void ValueAt(float time, int32_t &cachedIndex, T &value) const;
    void SortSamples();
    void Trim(float start, float end, float amount, bool atStart);
};

extern template class KeyframedValue<int>;
extern template class KeyframedValue<float>;
extern template class KeyframedValue<d_bool>;
extern template class KeyframedValue<Vector3>;
extern template class KeyframedValue<Quaternion>;
extern template class KeyframedValue<String>;
extern template class KeyframedValue<Color>;
