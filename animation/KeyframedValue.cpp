/*
 * Stores a curve as keys in time order and evaluates it by finding the two keys around a time and
 * blending them. ValueAt relies on ascending times and on each key's stored reciprocal of the gap
 * to the next, so operations that can reorder keys call SortSamples first and UpdateRecipTimes
 * after it. The index-based editors do neither. ComputeValue keeps the last interval found in
 * mCachedIndex to shorten the next search. The span operations move, stretch or drop the keys
 * inside a time range, and Compress hands position and rotation curves to their packed forms.
 */
#include "animation/KeyframedValue.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "animation/CompressedQuaternionKeys.h"
#include "animation/CompressedVector3Keys.h"
#include "animation/Skeleton.h"
#include "core/ConsoleBase.h"

namespace {

constexpr float kCoincidentWindow = 0.008333334f; // 1/120 s
constexpr float kSpanSlack = 1e-6f;
// How far past a key Trim reads the curve to measure its slope there.
constexpr float kTrimProbe = 0.1f;

float LerpBetweenKeys(float a, float b, float f) {
    return a + f * (b - a);
}

// Truncated toward zero; a result outside the integer's range stops at its end, one that is no
// number keeps the earlier value.
int32_t LerpInt(int32_t a, int32_t b, float f) {
    // The difference is taken in float, as b - a could overflow an int. Between 1 and 4 at 0.5 the
    // blend is 2.5 and gives 2; between -1 and -4 it is -2.5 and gives -2.
    const float blend = static_cast<float>(a) + f * (static_cast<float>(b) - static_cast<float>(a));
    if (std::isnan(blend))
        return a;
    // INT32_MAX has no exact float, so the test is against 2^31, the first value that does not
    // fit. Casting such a value would be undefined.
    if (blend >= 2147483648.0f)
        return INT32_MAX;
    if (blend < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(blend);
}

// The value between an earlier key a and a later key b at fraction f.
template <class T> T Interpolate(const T &a, const T &b, float f) {
    if constexpr (std::is_same_v<T, int>) {
        return LerpInt(a, b, f);
    } else if constexpr (std::is_same_v<T, float>) {
        return LerpBetweenKeys(a, b, f);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        return Vector3(LerpBetweenKeys(a.x, b.x, f), LerpBetweenKeys(a.y, b.y, f),
                       LerpBetweenKeys(a.z, b.z, f));
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        Quaternion out;
        a.Slerp(b, f, out);
        return out;
    } else if constexpr (std::is_same_v<T, Color>) {
        return Color(LerpBetweenKeys(a.r, b.r, f), LerpBetweenKeys(a.g, b.g, f), LerpBetweenKeys(a.b, b.b, f),
                     LerpBetweenKeys(a.a, b.a, f));
    } else {
        // These types have nothing in between, so they switch to the later key halfway through the
        // interval.
        return f >= 0.5f ? b : a; // d_bool, String
    }
}

// What a curve without keys computes to.
template <class T> T EmptyValue() {
    // The zeros are written out for rotations and colours, so the result does not depend on their
    // default constructors. A zero quaternion is not a rotation; ComputeValue pairs it with a
    // contribution of 0.
    if constexpr (std::is_same_v<T, Quaternion>)
        return Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
    else if constexpr (std::is_same_v<T, Color>)
        return Color(0.0f, 0.0f, 0.0f, 0.0f);
    else
        return T{};
}

// Left squared to save a root: the limit of 1e-12 in MiddleKeyMatches means a distance of 1e-6.
float KeyDistanceSquared(const Vector3 &a, const Vector3 &b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool ColorsMatch(const Color &a, const Color &b) {
    return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f && std::fabs(a.b - b.b) < 1e-6f &&
           std::fabs(a.a - b.a) < 1e-6f;
}

// Whether a middle key of value m is what its neighbours predict (p).
template <class T> bool MiddleKeyMatches(const T &p, const T &m) {
    if constexpr (std::is_same_v<T, float>)
        return m - 1e-6f <= p && p <= m + 1e-6f;
    else if constexpr (std::is_same_v<T, Vector3>)
        return KeyDistanceSquared(p, m) < 1e-12f;
    else if constexpr (std::is_same_v<T, Quaternion>)
        return Quaternion::ApproxEquals(p, m);
    else if constexpr (std::is_same_v<T, Color>)
        return ColorsMatch(p, m);
    else if constexpr (std::is_same_v<T, d_bool>)
        return bool(p) == bool(m);
    else
        return p == m; // int, String (byte for byte)
}

// Whether the second of the last two keys repeats the first.
template <class T> bool LastKeysMatch(const T &a, const T &b) {
    if constexpr (std::is_same_v<T, float>) {
        return b - 1e-6f <= a && a <= b + 1e-6f;
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // The components are compared one by one, so q and -q, although the same rotation, do not
        // match and both keys stay.
        return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f &&
               std::fabs(a.z - b.z) <= 0.001f && std::fabs(a.w - b.w) <= 0.001f;
    } else {
        return MiddleKeyMatches(a, b);
    }
}

bool InSpan(float time, float start, float end) {
    // Both ends belong to the span, and the slack keeps a key on the edge inside it despite small
    // rounding errors.
    return start - kSpanSlack <= time && time <= end + kSpanSlack;
}

} // namespace

template <class T> KeyframedValue<T>::KeyframedValue() : mMinVal(), mMaxVal() {}

template <class T> KeyframedValue<T>::~KeyframedValue() = default;

template <class T> void KeyframedValue<T>::SetValue(float time, const T &value, d_bool interpolateToNextKey) {
    for (int32_t i = 0; i < mSamples.mSize; ++i) {
        const float key = mSamples.mpStorage[i].mTime;
        // The warning comes once for each key within the window and stops nothing: the new key is
        // added and the old ones stay.
        if (key - kCoincidentWindow <= time && time <= key + kCoincidentWindow)
            if (ConsoleBase *console = ConsoleFor())
                *console << "SetValue"
                         << ": Coincident samples!\n";
    }
    Sample &sample = mSamples.Push_Back();
    sample.mTime = time;
    sample.mValue = value;
    sample.mbInterpolateToNextKey = interpolateToNextKey;
    SortSamples();
    UpdateRecipTimes();
}

template <class T> void KeyframedValue<T>::SortSamples() {
    // Keys of equal time come out in no guaranteed order, as std::sort is not stable.
    std::sort(mSamples.mpStorage, mSamples.mpStorage + mSamples.mSize,
              [](const Sample &a, const Sample &b) { return a.mTime < b.mTime; });
}

// ---- Key editing ----

template <class T> String KeyframedValue<T>::GetValueName() {
    return this->mName;
}

template <class T> int32_t KeyframedValue<T>::GetNumSamples() {
    return mSamples.mSize;
}

template <class T> void KeyframedValue<T>::RemoveSample(int32_t index) {
    // A bad index changes nothing and does not count as an edit. After a removal the key before
    // the gap still has its old reciprocal, so a caller that removes keys must run
    // UpdateRecipTimes when done, as Trim does.
    if (!ValidIndex(index))
        return;
    ++mTransaction;
    mSamples.RemoveElement(index);
}

template <class T> float KeyframedValue<T>::GetSampleTime(int32_t index) {
    // The 0 for a bad index looks the same as a key at time 0.
    return ValidIndex(index) ? mSamples.mpStorage[index].mTime : 0.0f;
}

template <class T> void KeyframedValue<T>::SetSampleTime(int32_t index, float time) {
    if (!ValidIndex(index))
        return;
    ++mTransaction;
    // The key stays at its index and no reciprocal is renewed. If the new time passes a neighbour,
    // the list is out of order until SortSamples runs.
    mSamples.mpStorage[index].mTime = time;
}

template <class T> bool KeyframedValue<T>::IsSampleSelected(int32_t index) {
    return ValidIndex(index) && mSamples.mpStorage[index].mbSelected;
}

template <class T> void KeyframedValue<T>::SetSampleSelected(int32_t index, bool selected) {
    if (!ValidIndex(index))
        return;
    ++mTransaction;
    mSamples.mpStorage[index].mbSelected = selected;
}

template <class T> bool KeyframedValue<T>::GetInterpolateToNextKey(int32_t index) {
    return ValidIndex(index) && mSamples.mpStorage[index].mbInterpolateToNextKey;
}

template <class T> void KeyframedValue<T>::SetInterpolateToNextKey(int32_t index, bool interpolate) {
    if (!ValidIndex(index))
        return;
    ++mTransaction;
    mSamples.mpStorage[index].mbInterpolateToNextKey = interpolate;
}

template <class T> void KeyframedValue<T>::UpdateRecipTimes() {
    const int32_t count = mSamples.mSize;
    if (count == 0)
        return;
    ++mTransaction;
    Sample *samples = mSamples.mpStorage;
    // Keys at 0, 0.5 and 2.5 get the reciprocals 2 and 0.5, and the last key gets 1. That last
    // value only fills the field, as ValueAt returns the last key's value without blending.
    for (int32_t i = 0; i + 1 < count; ++i)
        samples[i].mRecipTimeToNextSample = 1.0f / (samples[i + 1].mTime - samples[i].mTime);
    samples[count - 1].mRecipTimeToNextSample = 1.0f;
}

template <class T> bool KeyframedValue<T>::TestValueFlags(int32_t mask) {
    // One shared bit is enough; the mask need not match in full.
    return (this->mFlags & mask) != 0;
}

// ---- Evaluation ----

template <class T> void KeyframedValue<T>::ValueAt(float time, int32_t &cachedIndex, T &value) const {
    // Needs at least one key, as the first is read unchecked. ComputeValue tests for that, and
    // Trim calls this only from a loop over the keys.
    const int32_t count = mSamples.mSize;
    const Sample *samples = mSamples.mpStorage;
    // Before the first key its value holds, and from the last key on the last value does, so
    // nothing is extrapolated.
    if (time < samples[0].mTime || count == 1) {
        value = samples[0].mValue;
        return;
    }
    if (time >= samples[count - 1].mTime) {
        value = samples[count - 1].mValue;
        return;
    }
    // Times mostly grow from frame to frame: the interval is usually the cached one or the next.
    int32_t upper = 1;
    const int32_t cached = cachedIndex;
    // The cached index names the upper key of an interval. It may be out of date after keys were
    // removed, hence the range check; if it does not help, the search starts from the first
    // interval. Here cached + 1 stays inside the list, because a time at or past the last key has
    // already returned.
    if (cached >= 1 && cached < count) {
        if (time > samples[cached].mTime)
            upper = cached + 1;
        else if (time > samples[cached - 1].mTime)
            upper = cached;
    }
    // A time equal to an inner key's stops at the interval that ends there. After a key that does
    // not interpolate, the held value therefore still applies at that exact time.
    while (upper < count - 1 && time > samples[upper].mTime)
        ++upper;
    cachedIndex = upper;
    const Sample &earlier = samples[upper - 1];
    if (!earlier.mbInterpolateToNextKey) {
        value = earlier.mValue;
        return;
    }
    // Between a key of 10 at time 1 and one of 20 at time 3, time 1.5 gives 0.5 * 0.5 = 0.25 and
    // so 12.5.
    const float fraction = (time - earlier.mTime) * earlier.mRecipTimeToNextSample;
    value = Interpolate(earlier.mValue, samples[upper].mValue, fraction);
}

template <class T> void KeyframedValue<T>::ComputeValue(float time) {
    // An empty curve must not reach ValueAt. Its contribution of 0 tells it apart from a curve
    // whose value happens to be zero.
    if (mSamples.mSize == 0) {
        this->mContribution = 0.0f;
        this->mValue = EmptyValue<T>();
        return;
    }
    this->mContribution = 1.0f;
    ValueAt(time, mCachedIndex, this->mValue);
}

template <class T>
void KeyframedValue<T>::SetBlindValue(const void *value, MetaClassDescription *, float time) {
    // The description is ignored, so the pointer must really lead to a T. The new key holds its
    // value instead of blending to the next.
    if (value)
        SetValue(time, *static_cast<const T *>(value), d_bool(false));
}

template <class T> float KeyframedValue<T>::GetMinTime() {
    // The answer for an empty curve lies above its maximum of 0, so a search for the earliest
    // start among curves is not pulled down to 0 by it.
    return mSamples.mSize ? mSamples.mpStorage[0].mTime : 1000000.0f;
}

template <class T> float KeyframedValue<T>::GetMaxTime() {
    return mSamples.mSize ? mSamples.mpStorage[mSamples.mSize - 1].mTime : 0.0f;
}

template <class T> bool KeyframedValue<T>::IsPoseValue() const {
    // With one key or none the value is the same at every time.
    return mSamples.mSize < 2;
}

// ---- Span operations ----

template <class T> void KeyframedValue<T>::Bias(float delta) {
    // One shift for all keys keeps their order and their gaps, so neither a sort nor new
    // reciprocals are needed.
    for (int32_t i = 0; i < mSamples.mSize; ++i)
        mSamples.mpStorage[i].mTime += delta;
}

template <class T> void KeyframedValue<T>::ClearTime(float start, float end) {
    // Surviving keys slide down over the cleared ones in a single pass, then the leftover tail is
    // cut off. Clearing 1 to 2 from keys at 0, 1, 2, 3 leaves 0 and 3, still in order.
    int32_t kept = 0;
    for (int32_t i = 0; i < mSamples.mSize; ++i)
        if (!InSpan(mSamples.mpStorage[i].mTime, start, end)) {
            // Skips moving a key onto itself.
            if (kept != i)
                mSamples.mpStorage[kept] = std::move(mSamples.mpStorage[i]);
            ++kept;
        }
    while (mSamples.mSize > kept)
        mSamples.RemoveElement(mSamples.mSize - 1);
    UpdateRecipTimes();
}

template <class T> void KeyframedValue<T>::MoveData(float start, float end, float offset) {
    for (int32_t i = 0; i < mSamples.mSize; ++i) {
        Sample &sample = mSamples.mpStorage[i];
        if (InSpan(sample.mTime, start, end))
            sample.mTime += offset;
    }
    // Moved keys may have passed keys outside the span.
    SortSamples();
    UpdateRecipTimes();
}

// The control curves of chore resources move the start or the end of a span without changing the
// speed of their data: a "time" curve's keys take on the value the curve had where they now lie.
template <class T> void KeyframedValue<T>::Trim(float start, float end, float amount, bool atStart) {
    if constexpr (std::is_same_v<T, float>) {
        // A float curve with neither flag keeps its keys and values; it is only sorted and its
        // reciprocals renewed. Curves of other types are left untouched.
        if (this->mFlags &
            (AnimationValueInterfaceBase::kTimeCurve | AnimationValueInterfaceBase::kContributionCurve)) {
            if (this->mFlags & AnimationValueInterfaceBase::kTimeCurve) {
                // The probe values come from the keys as they stand, before any key changes.
                const int32_t count = mSamples.mSize;
                std::vector<float> adjusted(static_cast<size_t>(count));
                // A copy of the cached index, so that probing does not disturb the one used for
                // evaluation.
                int32_t probeIndex = mCachedIndex;
                for (int32_t i = 0; i < count; ++i) {
                    const Sample &sample = mSamples.mpStorage[i];
                    if (!InSpan(sample.mTime, start, end))
                        continue;
                    float probe = 0.0f;
                    ValueAt(sample.mTime + kTrimProbe, probeIndex, probe);
                    // The slope over the probe distance times the amount. On a curve that rises 1
                    // per unit of time, a key of 2 at time 2 probes 2.1; with amount 0.5 the step
                    // is 0.5, so trimming at the start gives the key 2.5 at time 2.5, still on the
                    // same line.
                    const float step = (amount / kTrimProbe) * (probe - sample.mValue);
                    adjusted[static_cast<size_t>(i)] = atStart ? sample.mValue + step : sample.mValue - step;
                }
                for (int32_t i = 0; i < count; ++i) {
                    Sample &sample = mSamples.mpStorage[i];
                    if (InSpan(sample.mTime, start, end))
                        sample.mValue = adjusted[static_cast<size_t>(i)];
                }
            }
            // The span after the trim. With 0 to 10 and amount 2 at the start it becomes 2 to 10:
            // a key at 1 moves to 3 and stays, while one at 9 would land on 11 and is removed.
            const float low = atStart ? start + amount : start;
            const float high = atStart ? end : end + amount;
            for (int32_t i = 0; i < mSamples.mSize;) {
                Sample &sample = mSamples.mpStorage[i];
                if (!InSpan(sample.mTime, start, end)) {
                    ++i;
                    continue;
                }
                const float moved = sample.mTime + amount;
                if (InSpan(moved, low, high)) {
                    sample.mTime = moved;
                    ++i;
                } else {
                    // The next key slides into this index, so i must not advance.
                    RemoveSample(i);
                }
            }
        }
        SortSamples();
        UpdateRecipTimes();
    } else {
        (void)start, (void)end, (void)amount, (void)atStart;
    }
}

template <class T> void KeyframedValue<T>::TrimDataStart(float start, float end, float amount) {
    Trim(start, end, amount, true);
}

template <class T> void KeyframedValue<T>::TrimDataEnd(float start, float end, float amount) {
    Trim(start, end, amount, false);
}

template <class T> void KeyframedValue<T>::ScaleDataStart(float start, float end, float amount) {
    if constexpr (std::is_same_v<T, float>) {
        // A span without length cannot be stretched.
        const float span = end - start;
        // The ratio below divides by the span.
        if (span == 0.0f)
            return;
        // Contribution curves are shifted and cut instead of stretched, which keeps the gaps
        // between their remaining keys.
        if (this->mFlags & AnimationValueInterfaceBase::kContributionCurve) {
            Trim(start, end, amount, true);
            return;
        }
        // The end stays fixed while the start moves by the amount. For 0 to 10 and amount 2 the
        // ratio is 0.8, so a key at 0 goes to 2, one at 5 to 6, and one at 10 stays.
        const float ratio = (span - amount) / span;
        for (int32_t i = 0; i < mSamples.mSize; ++i) {
            Sample &sample = mSamples.mpStorage[i];
            if (InSpan(sample.mTime, start, end))
                sample.mTime = end - (end - sample.mTime) * ratio;
        }
        SortSamples();
        UpdateRecipTimes();
    } else {
        (void)start, (void)end, (void)amount;
    }
}

template <class T> void KeyframedValue<T>::ScaleDataEnd(float start, float end, float amount) {
    if constexpr (std::is_same_v<T, float>) {
        const float span = end - start;
        if (span == 0.0f)
            return;
        if (this->mFlags & AnimationValueInterfaceBase::kContributionCurve) {
            Trim(start, end, amount, false);
            return;
        }
        // The mirror case with the start fixed: for 0 to 10 and amount 2 the ratio is 1.2, so 5
        // goes to 6 and 10 to 12.
        const float ratio = (span + amount) / span;
        for (int32_t i = 0; i < mSamples.mSize; ++i) {
            Sample &sample = mSamples.mpStorage[i];
            if (InSpan(sample.mTime, start, end))
                sample.mTime = start + (sample.mTime - start) * ratio;
        }
        SortSamples();
        UpdateRecipTimes();
    } else {
        (void)start, (void)end, (void)amount;
    }
}

template <class T> bool KeyframedValue<T>::SetRange(float minimum, float maximum) {
    // Answers whether either limit changed. Curves of other types ignore the range and answer
    // false.
    if constexpr (std::is_same_v<T, float>) {
        bool changed = false;
        if (minimum != mMinVal) { // also when either is no number
            mMinVal = minimum;
            changed = true;
        }
        if (maximum != mMaxVal) {
            mMaxVal = maximum;
            changed = true;
        }
        return changed;
    } else {
        (void)minimum, (void)maximum;
        return false;
    }
}

// ---- Loading, optimising and conversions ----

template <class T> void KeyframedValue<T>::OnLoad() {
    UpdateRecipTimes();
}

template <class T> bool KeyframedValue<T>::DoOptimize() {
    bool removed = false;
    // Looks at three keys at a time and drops the middle one if its neighbours predict it. After a
    // removal i stays, so the widened gap is tested against the next key. Keys 0, 1, 2, 3 at equal
    // steps on a straight line shrink to the first and last. The size is signed, so short lists
    // skip the loop.
    for (int32_t i = 0; i < mSamples.mSize - 2;) {
        const Sample *samples = mSamples.mpStorage;
        // Both keys must blend onward: if either holds its value, removing the middle key would
        // change the curve's shape.
        if (samples[i].mbInterpolateToNextKey && samples[i + 1].mbInterpolateToNextKey) {
            const float fraction =
                (samples[i + 1].mTime - samples[i].mTime) / (samples[i + 2].mTime - samples[i].mTime);
            const T predicted = Interpolate(samples[i].mValue, samples[i + 2].mValue, fraction);
            if (MiddleKeyMatches(predicted, samples[i + 1].mValue)) {
                mSamples.RemoveElement(i + 1);
                removed = true;
                continue;
            }
        }
        ++i;
    }
    // Two keys of matching value say no more than one, and with one left IsPoseValue becomes true.
    if (mSamples.mSize == 2 && LastKeysMatch(mSamples.mpStorage[0].mValue, mSamples.mpStorage[1].mValue)) {
        mSamples.RemoveElement(1);
        removed = true;
    }
    UpdateRecipTimes();
    return removed;
}

// Position and rotation curves are stored as compressed key sets; one without keys is handed to
// nobody, and mover curves are kept as they are.
template <class T> AnimationValueInterfaceBase *KeyframedValue<T>::Compress() {
    // The answer may be null, this very curve or a newly allocated set, so a caller must compare
    // pointers before it releases anything.
    if constexpr (std::is_same_v<T, Vector3> || std::is_same_v<T, Quaternion>) {
        if (mSamples.mSize == 0)
            return nullptr;
        if (this->mFlags & AnimationValueInterfaceBase::kMoverValue)
            return this;
        using Compressed =
            std::conditional_t<std::is_same_v<T, Vector3>, CompressedVector3Keys, CompressedQuaternionKeys>;
        auto *compressed = new Compressed();
        compressed->CompressFrom(*this);
        return compressed;
    }
    return this;
}

template <class T> AnimationValueInterfaceBase *KeyframedValue<T>::Decompress() {
    return this;
}

// Positions become multiples of the length of the joint of the curve's name, once.
template <class T> void KeyframedValue<T>::Homogenize(const Handle<Skeleton> &skeleton) {
    if constexpr (std::is_same_v<T, Vector3>) {
        if (this->mFlags & AnimationValueInterfaceBase::kHomogenized)
            return;
        const Skeleton *bones = skeleton.GetObject();
        const int32_t entry = bones ? bones->FindEntry(this->mName) : -1;
        // Without a skeleton or a matching joint the flag stays clear, so a later call can still
        // do the work.
        if (entry < 0)
            return;
        const float length = Length(bones->mEntries.mpStorage[entry].mLocalPos);
        // Dividing by a length near zero would blow the positions up, so they stay as they are,
        // yet the curve is still marked as done. With a joint of length 2, a position of (4, 0, 0)
        // becomes (2, 0, 0).
        if (length > 1e-7f) {
            const float scale = 1.0f / length;
            for (int32_t i = 0; i < mSamples.mSize; ++i)
                mSamples.mpStorage[i].mValue *= scale;
        }
        UpdateRecipTimes();
        this->mFlags |= AnimationValueInterfaceBase::kHomogenized;
    } else {
        (void)skeleton;
    }
}

// ---- Reflection ----

template <class T> MetaClassDescription *KeyframedValue<T>::GetMetaClassDescription() {
    return MetaClassDescription_Typed<KeyframedValue>::GetMetaClassDescription();
}

template <class T> void *KeyframedValue<T>::GetMetaClassObjPointer() {
    // The cast gives the address of the interface part, which can differ from the start of the
    // object when there are several bases.
    return static_cast<KeyframedValueInterface *>(this);
}

template <class T> MetaClassDescription *KeyframedValue<T>::InternalGetMetaClassDescription() {
    return AnimatedValueDescriptions::RegisterKeyframedValue<KeyframedValue, AnimatedValueInterface<T>,
                                                             KeyframedValueInterface>();
}

template <class T> MetaClassDescription *KeyframedValue<T>::Sample::InternalGetMetaClassDescription() {
    return AnimatedValueDescriptions::RegisterKeyframedSample<Sample>();
}

// The member bodies live in this source file, so other sources can link only against the types
// listed here. A curve of a new value type needs its own line.
template class KeyframedValue<int>;
template class KeyframedValue<float>;
template class KeyframedValue<d_bool>;
template class KeyframedValue<Vector3>;
template class KeyframedValue<Quaternion>;
template class KeyframedValue<String>;
template class KeyframedValue<Color>;
