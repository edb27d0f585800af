/*
 * Computes one blended value from weighted entries sorted by controller priority. AddValue keeps
 * the list in order and sizes two scratch arrays, which ComputeValue then fills without bounds
 * checks. ComputeValue gathers the contributing values of one priority in mCollected, and
 * CloseLayer folds them into one record of mLayers. Finally the layers are laid over one another
 * from the lowest priority up. The mixer's mContribution gathers the largest layer weight during
 * the walk and then serves as the divisor for that overlay.
 */
#include "animation/AnimationMixer.h"

#include <algorithm>
#include <type_traits>

#include "core/BlockPool.h"

namespace {

// Weights up to this count as nothing, which also keeps the sum that CloseLayer divides by away
// from zero.
constexpr float kNegligible = 0.00001f;
// A layer whose largest weight is above this is whole.
constexpr float kFullLayerWeight = 0.99999f;

float BlendLayer(float a, float b, float t) {
    return a + (b - a) * t;
}

// A mixer's controllers and values lie wherever their owners allocated them (its entries, from their
// pool, lie side by side), so a walk that touched them in turn would wait on each. The walk asks
// ahead instead: for the entry after the next, and for the next entry's controller and value (that
// entry was asked for one step earlier).
template <class Entry> void PrefetchMixerEntries(const Entry *next) {
    if (!next)
        return;
    // A prefetch of a null address does not fault, so the last entry's null link needs no test.
    __builtin_prefetch(next->mpNext);
    __builtin_prefetch(next->mpController.get());
    __builtin_prefetch(next->mpAnimatedValue.get());
}

template <class T>
constexpr bool kAveraged = std::is_same_v<T, float> || std::is_same_v<T, Vector3> || std::is_same_v<T, Color>;

// A type without a branch here compiles to no addition at all, so the branches must cover every
// type that kAveraged names.
template <class T> void AddScaled(T &sum, const T &value, float scale) {
    if constexpr (std::is_same_v<T, float>) {
        sum += scale * value;
    } else if constexpr (std::is_same_v<T, Vector3>) {
        sum.x += scale * value.x;
        sum.y += scale * value.y;
        sum.z += scale * value.z;
    } else if constexpr (std::is_same_v<T, Color>) {
        sum.r += scale * value.r;
        sum.g += scale * value.g;
        sum.b += scale * value.b;
        sum.a += scale * value.a;
    }
}

template <class T> T Zero() {
    if constexpr (std::is_same_v<T, Color>)
        return Color(0.0f, 0.0f, 0.0f, 0.0f);
    else
        return T{};
}

// The running value with a higher layer laid over it by t.
template <class T> void LayOver(T &running, const T &layer, float t) {
    if constexpr (std::is_same_v<T, float>) {
        running = BlendLayer(running, layer, t);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        running = Vector3(BlendLayer(running.x, layer.x, t), BlendLayer(running.y, layer.y, t),
                          BlendLayer(running.z, layer.z, t));
    } else if constexpr (std::is_same_v<T, Color>) {
        running = Color(BlendLayer(running.r, layer.r, t), BlendLayer(running.g, layer.g, t),
                        BlendLayer(running.b, layer.b, t), BlendLayer(running.a, layer.a, t));
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        Quaternion out;
        running.Slerp(layer, t, out);
        running = out;
    } else if (t >= 0.5f) { // d_bool, String
        // These types cannot be interpolated, so the higher layer wins from half weight on: t =
        // 0.4 keeps the running value, t = 0.5 replaces it.
        running = layer;
    }
}

// The entries of every mixer share one pool: the entries a holder adds one after another (a
// skeleton's joints, each with its position and rotation mixer) lie side by side in the order the
// frame computes them, not scattered among the values and keys loaded with them. An entry is two
// list links, two pointers and the weight, the same for every value type.
constexpr size_t kMixerEntrySize = 4 * sizeof(void *) + sizeof(float);

BlockPool<kMixerEntrySize> &MixerEntryPool() {
    // Created on first use and never destroyed, so that mixers dying during static destruction can
    // still give their entries back.
    static BlockPool<kMixerEntrySize> &pool = *new BlockPool<kMixerEntrySize>;
    return pool;
}

} // namespace

template <class T, bool P> void *AnimationMixer<T, P>::ValueInfo::operator new(size_t bytes) {
    return MixerEntryPool().Alloc(bytes);
}

template <class T, bool P> void AnimationMixer<T, P>::ValueInfo::operator delete(void *block, size_t bytes) {
    MixerEntryPool().Free(block, bytes);
}

template <class T, bool P> AnimationMixer<T, P>::AnimationMixer() = default;

template <class T, bool P> AnimationMixer<T, P>::~AnimationMixer() {
    // The list owns its entries. Deleting one releases its counted controller reference; the
    // animated value stays with its owner.
    while (ValueInfo *entry = mMixedValues.RemoveHead())
        delete entry;
}

template <class T, bool P>
AnimationMixer<T, P>::AnimationMixer(AnimationMixer &&other) noexcept
    : AnimatedValueInterface<T>(other), mCollected(std::move(other.mCollected)), mLayers(std::move(other.mLayers)) {
    // Entries are relinked, not copied, and head to tail keeps their priority order. The scratch
    // arrays had to move with them, because ComputeValue relies on one slot per entry.
    while (ValueInfo *entry = other.mMixedValues.RemoveHead())
        mMixedValues.AddTail(entry);
}

template <class T, bool P> AnimationMixer<T, P> &AnimationMixer<T, P>::operator=(AnimationMixer &&other) noexcept {
    // Without this test a self-move would delete the very entries it is about to take over.
    if (this == &other)
        return *this;
    while (ValueInfo *entry = mMixedValues.RemoveHead())
        delete entry;
    AnimatedValueInterface<T>::operator=(other);
    while (ValueInfo *entry = other.mMixedValues.RemoveHead())
        mMixedValues.AddTail(entry);
    mCollected = std::move(other.mCollected);
    mLayers = std::move(other.mLayers);
    return *this;
}

template <class T, bool P>
void AnimationMixer<T, P>::AddValue(PlaybackController *controller, Ptr<AnimationValueInterfaceBase> value,
                                    float scale) {
    // The cast is unchecked: a value of another type would later be read as a T in ComputeValue.
    AddValue(controller, static_cast<AnimatedValueInterface<T> *>(value.get()), scale);
}

template <class T, bool P>
void AnimationMixer<T, P>::AddValue(PlaybackController *controller, AnimatedValueInterface<T> *value,
                                    float scale) {
    if (!controller || !value)
        return;
    auto *entry = new ValueInfo();
    entry->mpController = controller;
    entry->mpAnimatedValue = value;
    entry->mContributionScale = scale;
    // In front of the first entry of a lower or equal priority: the newest first among equals.
    ValueInfo *before = mMixedValues.mpHead;
    // With priorities 5, 3, 1 in the list, a new 3 passes the 5 and goes in front of the old 3.
    // The place is chosen once, from the priority at this moment; nothing here sorts again if it
    // changes.
    while (before && before->mpController->mPriority > controller->mPriority)
        before = before->mpNext;
    if (before)
        mMixedValues.InsertBefore(entry, before);
    else
        mMixedValues.AddTail(entry);
    const size_t count = static_cast<size_t>(mMixedValues.mCount);
    // One slot per entry covers both extremes: all entries in one layer, or each entry in a layer
    // of its own. RemoveValue does not shrink the arrays.
    if (mCollected.size() < count) {
        mCollected.resize(count);
        mLayers.resize(count);
    }
}

template <class T, bool P> void AnimationMixer<T, P>::RemoveValue(PlaybackController *controller) {
    ValueInfo *next = nullptr;
    for (ValueInfo *entry = mMixedValues.mpHead; entry; entry = next) {
        // Read before the entry is deleted. The walk goes on after a match because one controller
        // may have several entries.
        next = entry->mpNext;
        if (entry->mpController.get() == controller) {
            mMixedValues.Remove(entry);
            delete entry;
        }
    }
}

template <class T, bool P>
bool AnimationMixer<T, P>::CloseLayer(int32_t collected, float weightSum, int32_t &layers) {
    // The negated form also refuses a NaN sum. A refused layer takes no slot and hides nothing;
    // past this test at least one item has been collected.
    if (!(weightSum > kNegligible))
        return false;
    TempValue &layer = mLayers[static_cast<size_t>(layers++)];
    // Coverage is the largest single weight, not the sum: two entries of 0.6 add up to 1.2, yet
    // the layer counts as 0.6 and lower layers still show through.
    float largest = 0.0f;
    for (int32_t i = 0; i < collected; ++i)
        largest = std::max(largest, mCollected[static_cast<size_t>(i)].mContribution);
    if constexpr (kAveraged<T>) {
        layer.mValue = Zero<T>();
        for (int32_t i = 0; i < collected; ++i) {
            const TempValue &item = mCollected[static_cast<size_t>(i)];
            // Dividing by the sum makes the shares add up to one: values 3 and 6 with weights 0.5
            // and 1 give 1 + 4 = 5.
            AddScaled(layer.mValue, item.mValue, item.mContribution / weightSum);
        }
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // q and -q are one rotation: each term joins the sum on the side it already leans to.
        Quaternion sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < collected; ++i) {
            const TempValue &item = mCollected[static_cast<size_t>(i)];
            const float share = item.mContribution / weightSum;
            const Quaternion term(share * item.mValue.x, share * item.mValue.y, share * item.mValue.z,
                                  share * item.mValue.w);
            const float dot = term.x * sum.x + term.y * sum.y + term.z * sum.z + term.w * sum.w;
            // For the first term the sum is still zero, so the dot product is 0 and the term keeps
            // its sign.
            const float sign = dot < 0.0f ? -1.0f : 1.0f;
            sum.x += sign * term.x;
            sum.y += sign * term.y;
            sum.z += sign * term.z;
            sum.w += sign * term.w;
        }
        // Not brought to unit length here; ComputeValue normalizes once, after the layers are
        // combined.
        layer.mValue = sum;
    } else {
        // Weights are not compared: the last item collected wins, which, with the newest first
        // among equals, is the one added earliest.
        layer.mValue = mCollected[static_cast<size_t>(collected - 1)].mValue; // d_bool, String
    }
    layer.mContribution = largest;
    this->mContribution = std::max(this->mContribution, largest);
    return largest > kFullLayerWeight;
}

// The time passed in is ignored, since each value is computed at its own controller's time.
template <class T, bool P> void AnimationMixer<T, P>::ComputeValue(float) {
    ValueInfo *entry = mMixedValues.mpHead;
    if (!entry) {
        this->mContribution = 0.0f;
        return;
    }
    // Must be reset before the walk, because CloseLayer only ever raises it and last time's
    // maximum would otherwise remain.
    this->mContribution = 0.0f;
    int32_t layers = 0;
    int32_t collected = 0;
    float weightSum = 0.0f;
    __builtin_prefetch(entry->mpNext);
    int32_t priority = entry->mpController->mPriority;
    bool stopped = false;
    for (; entry; entry = entry->mpNext) {
        PrefetchMixerEntries(entry->mpNext);
        PlaybackController *controller = entry->mpController;
        // The list is sorted, so a change of priority means the collected layer is complete.
        if (controller->mPriority != priority) {
            if (CloseLayer(collected, weightSum, layers)) {
                // Remembers that this layer is already closed, so that it is not closed again
                // after the loop.
                stopped = true;
                break;
            }
            priority = controller->mPriority;
            collected = 0;
            weightSum = 0.0f;
        }
        const float weight = controller->GetContribution() * entry->mContributionScale;
        AnimatedValueInterface<T> *value = entry->mpAnimatedValue;
        if (weight < kNegligible || !controller->GetActive() ||
            (value->mFlags & AnimationValueInterfaceBase::kDisabled))
            continue;
        if constexpr (!P)
            if (controller->GetPaused())
                continue;
        // Must come before the contribution and value are read, as both may depend on the computed
        // time.
        value->ComputeValue(controller->GetTime());
        // A controller contribution of 0.5, a scale of 0.8 and a value contribution of 0.5 give a
        // weight of 0.2.
        const float w = weight * value->GetContribution();
        if (w > kNegligible) {
            weightSum += w;
            TempValue &item = mCollected[static_cast<size_t>(collected++)];
            // Dereferenced without a test: a value that reports a contribution must also return a
            // T.
            item.mValue = *static_cast<const T *>(value->GetValue());
            item.mContribution = w;
        }
    }
    // No priority change follows the lowest layer, so it is closed here; the answer is unused
    // because nothing lies below.
    if (!stopped)
        CloseLayer(collected, weightSum, layers);

    if (layers == 0) {
        // mValue keeps its earlier content, so a zero contribution is what tells the caller to
        // disregard it.
        this->mContribution = 0.0f;
        return;
    }
    this->mValue = mLayers[static_cast<size_t>(layers - 1)].mValue;
    for (int32_t i = layers - 2; i >= 0; --i) {
        const TempValue &layer = mLayers[static_cast<size_t>(i)];
        // Contributions of 0.25 above and 0.5 below give t = 0.25 / 0.5 = 0.5. The layer with the
        // largest contribution gets t = 1 and covers what lies under it.
        LayOver(this->mValue, layer.mValue, layer.mContribution / this->mContribution);
    }
    if constexpr (std::is_same_v<T, Quaternion>)
        this->mValue.Normalize();
}

template <class T, bool P> MetaClassDescription *AnimationMixer<T, P>::GetMetaClassDescription() {
    // Inside the template the bare name means this very instantiation, so each pairing of T and P
    // has its own description.
    return MetaClassDescription_Typed<AnimationMixer>::GetMetaClassDescription();
}

template <class T, bool P> MetaClassDescription *AnimationMixer<T, P>::InternalGetMetaClassDescription() {
    return AnimatedValueDescriptions::RegisterAnimationMixer<AnimationMixer, AnimatedValueInterface<T>>();
}

template <class T, bool P>
MetaClassDescription *AnimationMixer<T, P>::ValueInfo::InternalGetMetaClassDescription() {
    return AnimatedValueDescriptions::RegisterMixerValueInfo<ValueInfo>();
}

// The member definitions are visible only in this file, so a combination missing here fails to
// link elsewhere. Keep the list in step with the extern declarations in the header.
template class AnimationMixer<Vector3, true>;
template class AnimationMixer<Quaternion, true>;
template class AnimationMixer<float, true>;
template class AnimationMixer<d_bool, true>;
template class AnimationMixer<String, true>;
template class AnimationMixer<Color, true>;
template class AnimationMixer<Vector3, false>;
template class AnimationMixer<Quaternion, false>;
