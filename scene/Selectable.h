#pragma once
// The selectable component of an agent whose properties inherit "module_selectable.prop": a box in
// the space of the agent's node that the player points at, that triggers test for overlap, and
// that the selection debug drawing shows. Every selectable stands on one global list in order of
// construction; picking and the trigger update walk it from the head.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/LinkedList.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/Vector3.h"
#include "meta/d_bool.h"

class Agent;
class MetaClassDescription;

class Selectable : public ListNode<Selectable> {
public:
    Selectable();
    // Drops the key callbacks, leaves every trigger's inside list and the global list.
    ~Selectable();
    Selectable(const Selectable &) = delete;
    Selectable &operator=(const Selectable &) = delete;

    // The selectable module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_selectable.prop" with the four keys and their defaults.
    static void CreateModuleProperties();

    // Binds the selectable to the agent's keys and runs their callbacks at once.
    void SetAgent(Ptr<Agent> agent);
    // Key callbacks.
    void SetExtentsMin(const Vector3 &extent) { mBoundingBox.mMin = extent; }
    void SetExtentsMax(const Vector3 &extent) { mBoundingBox.mMax = extent; }
    void SetSelectionColor(Color color) { mSelectionColor = color; }
    void SetGameSelectable(const d_bool &selectable) { mbGameSelectable = selectable; }

    // The selectable under a client pixel: the ray from the active camera of each selectable's
    // scene through the pixel, against the box in node space. The scene of the highest render
    // priority wins and, within it, the nearest hit; of equal hits the selectable constructed first.
    // Hidden agents and scenes, scenes without camera and the camera's own agent are passed over,
    // and so is a box the camera stands in. Null when nothing is hit.
    static Ptr<Selectable> PickAtScreenPos(int32_t x, int32_t y, bool gameSelectableOnly);
    static Ptr<Selectable> PickAtScreenPos(int32_t x, int32_t y) { return PickAtScreenPos(x, y, true); }

    static const LinkedList<Selectable> &GetSelectableList();
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    bool mbHighlighted = false;
    d_bool mbSelected = false;
    d_bool mbGameSelectable = true;
    int32_t mSelectionOrder = 0;
    Color mSelectionColor = Color(0.0f, 1.0f, 0.0f, 1.0f);
    BoundingBox mBoundingBox;
};
