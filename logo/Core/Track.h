#pragma once
// Keyed tracks, evaluated piecewise linearly and held at both ends. Keys are addressed by index;
// their times are expected to rise with the index.
#include "logo/Core/TypedMap.h"
#include "logo/Core/Vec3.h"

struct FloatKey {
    float time = 0.0f;
    float value = 0.0f;
};

struct VectorKey {
    float time = 0.0f;
    Vec3 value;
};

template <class Key, class Value> class KeyTrack {
public:
    // The key under the index; a zero key is inserted when there is none.
    Key &operator[](int32_t index) { return mKeys[index]; }
    uint32_t Count() const { return mKeys.Count(); }

    // Keys 0 to n-1 become the given ones; keys from n on stay.
    void SetKeys(const Key *keys, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            (*this)[i] = keys[i];
    }

    // The value at the time; written to out too, but only when interpolated between two keys.
    Value Evaluate(const float &time, Value *out = nullptr) {
        Key &first = (*this)[0];
        if (time < first.time)
            return first.value;
        const int32_t count = static_cast<int32_t>(Count());
        int32_t i = 1;
        while (i < count && !(time < (*this)[i].time))
            ++i;
        if (i >= count)
            return (*this)[count - 1].value;
        const Key &from = (*this)[i - 1];
        const Key &to = (*this)[i];
        const Value value = Interpolate(from, to, time);
        if (out)
            *out = value;
        return value;
    }

private:
    static float Interpolate(const FloatKey &from, const FloatKey &to, float time) {
        return from.value + ((to.value - from.value) * (time - from.time)) / (to.time - from.time);
    }
    static Vec3 Interpolate(const VectorKey &from, const VectorKey &to, float time) {
        return from.value + ((to.value - from.value) * (time - from.time)) / (to.time - from.time);
    }

    Tovik::TypedArray<Key> mKeys;
};

using FloatTrack = KeyTrack<FloatKey, float>;
using VectorTrack = KeyTrack<VectorKey, Vec3>;
