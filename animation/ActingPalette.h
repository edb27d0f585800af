#pragma once
// A named set of gestures (animations or chores) of a style guide, with the priority their chore
// resources get, the gap between two gestures and the part of a conversation it acts in. Its pick
// state (which gestures were used, and the last pick) is transient and never stored.
#include <cstdint>

#include "animation/AnimOrChore.h"
#include "core/DArray.h"
#include "core/DCArray.h"
#include "core/String.h"
#include "core/TRange.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"

class ActingPalette {
public:
    // When the palette acts.
    class EnumActiveDuring {
    public:
        enum : int32_t {
            eAlways = 1,
            eTalking = 2,
            eListening = 3,
        };

        // A new int curve; with a value given, keyed at time 0 with that value.
        static void MetaOperation_CreateKeyFramedValue(void *pObj, const MetaClassDescription *pClass,
                                                       const MetaMemberDescription *pMember, void *pArgs);
        static MetaClassDescription *InternalGetMetaClassDescription();

        int32_t mVal = eTalking;
    };

    ActingPalette();

    // Whether some gesture's animation, or else its chore, loads.
    bool IsValid() const;
    // Grows the used switches to the gesture count (never shrinks them) and clears them.
    void ClearUsed();
    void SetUsed(int32_t index);
    // A gesture not used since the last reset, never the last pick right after a reset; resets
    // once every gesture is used. -1 for a palette without gestures.
    int32_t PickRandomIndex();

    static void MetaOperation_AddToPanel(void *pObj, const MetaClassDescription *pClass,
                                         const MetaMemberDescription *pMember, void *pArgs);
    static MetaClassDescription *InternalGetMetaClassDescription();

    String mName = "please enter palette name";
    int32_t mPriority = 30;
    d_bool mbActiveByDefault = d_bool(true);
    TRange<float> mTimeBetweenActions = TRange<float>(2.0f, 10.0f);
    DCArray<AnimOrChore> mAnimsOrChores;
    DArray<d_bool> mUsed;
    int32_t mLastPick = -1;
    EnumActiveDuring mActiveDuring;
};
