#pragma once
// One control curve of a running chore: it turns the chore's time into the time ("time") or the
// weight ("contribution") of one resource's controller.
#include <cstdint>

#include "chore/PlaybackController.h"
#include "core/ListNode.h"

class AnimationValueInterfaceBase;

class ChoreControl : public ListNode<ChoreControl> {
public:
    enum Kind : int32_t {
        eTime = 0,
        eContribution = 1,
    };

    int32_t mKind = eTime;
    Ptr<PlaybackController> mpController;
    // A float curve owned by the resource's control animation.
    AnimationValueInterfaceBase *mpCurve = nullptr;
};
