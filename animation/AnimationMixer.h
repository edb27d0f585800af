#pragma once
// Blends the values that several playback controllers drive into one value of the same type. The
// entries are kept in the order of their controllers' priorities, highest first; a computation
// averages each priority layer by weight, stops descending below a layer of full weight, and lays
// the layers over one another from the lowest up. With kPausedCounts false, entries whose
// controller is paused are skipped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "animation/AnimMixerTempValue.h"
#include "animation/AnimatedValueInterface.h"
#include "chore/PlaybackController.h"
#include "core/Color.h"
#include "core/LinkedList.h"
#include "core/Quaternion.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"

template <class MixedType, bool kPausedCounts>
class AnimationMixer : public AnimatedValueInterface<MixedType> {
public:
    // One entry: the controller (held by a counted reference), the value (neither owned nor
    // counted: its owner keeps it alive while the entry exists) and the weight.
    class ValueInfo : public ListNode<ValueInfo> {
    public:
        Ptr<PlaybackController> mpController;
        Ptr<AnimatedValueInterface<MixedType>> mpAnimatedValue;
        float mContributionScale = 1.0f;

        // Entries come from one pool shared by all mixers, side by side in the order they are added.
        static void *operator new(size_t bytes);
        static void operator delete(void *block, size_t bytes);
        static void *operator new(size_t, void *place) noexcept { return place; }
        static void operator delete(void *, void *) noexcept {}

        static MetaClassDescription *InternalGetMetaClassDescription();
    };

    AnimationMixer();
    ~AnimationMixer() override;
    AnimationMixer(const AnimationMixer &) = delete;
    AnimationMixer &operator=(const AnimationMixer &) = delete;
    // Takes the other mixer's entries over, in order, with its value and flags; the other is left
    // without entries.
    AnimationMixer(AnimationMixer &&other) noexcept;
    AnimationMixer &operator=(AnimationMixer &&other) noexcept;

    void ComputeValue(float time) override;
    // The value's class must be MixedType's; null controllers and values are refused.
    void AddValue(PlaybackController *controller, Ptr<AnimationValueInterfaceBase> value,
                  float scale) override;
    void AddValue(PlaybackController *controller, AnimatedValueInterface<MixedType> *value, float scale);
    // Removes every entry of the controller, releasing its references; the values are untouched.
    void RemoveValue(PlaybackController *controller);
    MetaClassDescription *GetMetaClassDescription() override;
    void *GetMetaClassObjPointer() override { return this; }
    virtual void SetName(const String &name) { this->mName = name; }
    virtual AnimationValueInterfaceBase *GetAnimatedValue() { return this; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    LinkedList<ValueInfo> mMixedValues;

private:
    using TempValue = AnimMixerTempValue<MixedType>;

    // Combines the collected entries into the next layer result; true when the layer hides
    // everything below it.
    bool CloseLayer(int32_t collected, float weightSum, int32_t &layers);

    // Scratch room for one computation, one record per entry, grown when entries are added, so a
    // computation allocates nothing.
    std::vector<TempValue> mCollected;
    std::vector<TempValue> mLayers;
};

extern template class AnimationMixer<Vector3, true>;
extern template class AnimationMixer<Quaternion, true>;
extern template class AnimationMixer<float, true>;
extern template class AnimationMixer<d_bool, true>;
extern template class AnimationMixer<String, true>;
extern template class AnimationMixer<Color, true>;
extern template class AnimationMixer<Vector3, false>;
extern template class AnimationMixer<Quaternion, false>;
