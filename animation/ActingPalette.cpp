/*
 * Chooses gestures at random so that they don't repeat until all have been used, and describes the
 * palette to the reflection system. The switches in mUsed run parallel to mAnimsOrChores, and
 * mLastPick remembers the latest choice across a reset. PickRandomIndex only proposes an index:
 * the caller reports it through SetUsed, or the same gesture can come up again. ClearUsed has to
 * size the switches before SetUsed can mark them.
 */
#include "animation/ActingPalette.h"

#include "animation/KeyframedValue.h"
#include "meta/MetaHelpers.h"

ActingPalette::ActingPalette() = default;

// One loadable gesture is enough; an empty palette is not valid.
bool ActingPalette::IsValid() const {
    for (int32_t i = 0; i < mAnimsOrChores.mSize; ++i) {
        const AnimOrChore &entry = mAnimsOrChores.mpStorage[i];
        if (entry.mhAnim.GetHandleObjectPointer() || entry.mhChore.GetHandleObjectPointer())
            return true;
    }
    return false;
}

void ActingPalette::ClearUsed() {
    const int32_t count = mAnimsOrChores.mSize;
    // Reserve is given the shortfall, not the total: capacity 4 with 10 gestures asks for 6 more.
    if (mUsed.mCapacity < count)
        mUsed.Reserve(count - mUsed.mCapacity);
    while (mUsed.mSize < count)
        mUsed.Append() = d_bool(false);
    // Switches beyond the gesture count are left alone, as no pick reads them. mLastPick is kept
    // too, because the pick after a reset needs it.
    for (int32_t i = 0; i < count; ++i)
        mUsed.mpStorage[i] = d_bool(false);
}

void ActingPalette::SetUsed(int32_t index) {
    if (index >= 0 && index < mUsed.mSize)
        mUsed.mpStorage[index] = d_bool(true);
    // Stored even when the index has no switch. An index outside the gesture list, such as -1,
    // simply excludes nothing later.
    mLastPick = index;
}

int32_t ActingPalette::PickRandomIndex() {
    const int32_t count = mAnimsOrChores.mSize;
    if (count <= 0)
        return -1;
    // Two rounds at most: the second follows a reset, after which every gesture is a candidate.
    for (int32_t round = 0; round < 2; ++round) {
        // A gesture without a switch yet, for instance one added after the last ClearUsed, counts
        // as unused.
        auto used = [&](int32_t i) { return i < mUsed.mSize && bool(mUsed.mpStorage[i]); };
        int32_t found = 0;
        bool allUnused = true;
        for (int32_t i = 0; i < count; ++i) {
            if (used(i))
                allUnused = false;
            else
                ++found;
        }
        // Right after a reset the last pick before it is no candidate.
        const int32_t excluded = allUnused && count > 1 && mLastPick >= 0 && mLastPick < count ? mLastPick : -1;
        // Excluding the last pick needs at least two gestures, so a palette with one can still
        // return it after a reset.
        if (excluded >= 0)
            --found;
        if (found > 0) {
            // Rounds to the nearest candidate number. With 3 candidates, a Unit result of 0.6
            // gives 2 * 0.6 + 0.5 = 1.7, cut to 1; results from 0 to 1 stay within 0 to found - 1.
            const int32_t wanted = static_cast<int32_t>((found - 1) * Random::Unit() + 0.5);
            // Turns the candidate number into a gesture index by skipping the same entries as the
            // count did. With 4 gestures, index 1 used and wanted 1, index 0 is candidate 0 and
            // index 2 is returned.
            for (int32_t i = 0, candidate = 0; i < count; ++i) {
                if (used(i) || i == excluded)
                    continue;
                if (candidate++ == wanted)
                    return i;
            }
        }
        // Reached when no candidate is left. The next round then sees all switches clear and
        // excludes only mLastPick.
        ClearUsed();
    }
    return -1;
}

void ActingPalette::MetaOperation_AddToPanel(void *, const MetaClassDescription *, const MetaMemberDescription *,
                                             void *) {}

// The curve passes to the caller through pArgs, who then owns it; without a place to return it, it
// is deleted here.
void ActingPalette::EnumActiveDuring::MetaOperation_CreateKeyFramedValue(void *pObj, const MetaClassDescription *,
                                                                        const MetaMemberDescription *,
                                                                        void *pArgs) {
    auto *curve = new KeyframedValue<int>();
    if (pObj)
        curve->SetValue(0.0f, static_cast<const EnumActiveDuring *>(pObj)->mVal, d_bool(true));
    if (pArgs)
        *static_cast<AnimationValueInterfaceBase **>(pArgs) = curve;
    else
        delete curve;
}

MetaClassDescription *ActingPalette::EnumActiveDuring::InternalGetMetaClassDescription() {
    using E = EnumActiveDuring;
    return MetaHelpers::Register<E>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<int> value;
        MetaMemberDescription &member =
            MetaHelpers::AddEnumMember<int>(description, value, "mVal", MetaHelpers::MemberOffset<E>(&E::mVal));
        // Static, so that these records outlive the registration callback.
        static MetaEnumDescription always, talking, listening;
        MetaHelpers::AddEnumValue(member, listening, "listening", eListening);
        MetaHelpers::AddEnumValue(member, talking, "talking", eTalking);
        MetaHelpers::AddEnumValue(member, always, "always", eAlways);
        static MetaOperationDescription create;
        MetaHelpers::InstallOperation(description, create, Meta_CreateKeyFramedValue,
                                      &E::MetaOperation_CreateKeyFramedValue);
    });
}

// mUsed and mLastPick are deliberately absent from the members. A new field that should be
// reflected has to be added here, with its own static storage.
MetaClassDescription *ActingPalette::InternalGetMetaClassDescription() {
    using P = ActingPalette;
    return MetaHelpers::Register<P>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> name;
        static MetaHelpers::MemberStorage<int> priority;
        static MetaHelpers::MemberStorage<d_bool> active;
        static MetaHelpers::MemberStorage<TRange<float>> gap;
        static MetaHelpers::MemberStorage<DCArray<AnimOrChore>> gestures;
        static MetaHelpers::MemberStorage<EnumActiveDuring> during;
        MetaHelpers::AddMember(description, name, "mName", MetaHelpers::MemberOffset<P>(&P::mName));
        MetaHelpers::AddMember(description, priority, "mPriority", MetaHelpers::MemberOffset<P>(&P::mPriority));
        MetaHelpers::AddMember(description, active, "mbActiveByDefault",
                               MetaHelpers::MemberOffset<P>(&P::mbActiveByDefault));
        MetaHelpers::AddMember(description, gap, "mTimeBetweenActions",
                               MetaHelpers::MemberOffset<P>(&P::mTimeBetweenActions));
        MetaHelpers::AddMember(description, gestures, "mAnimsOrChores",
                               MetaHelpers::MemberOffset<P>(&P::mAnimsOrChores));
        MetaHelpers::AddMember(description, during, "mActiveDuring", MetaHelpers::MemberOffset<P>(&P::mActiveDuring));
        static MetaOperationDescription panel;
        MetaHelpers::InstallOperation(description, panel, MetaOp_AddToPanel, &P::MetaOperation_AddToPanel);
    });
}
