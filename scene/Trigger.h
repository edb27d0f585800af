#pragma once
// The trigger component of an agent whose properties inherit "module_trigger.prop" (which inherits
// "module_selectable.prop": the trigger's volume is its agent's selectable box). Once a frame every
// enabled trigger tests its box against the boxes of the other selectables, keeps the list of those
// inside it and, for each one that enters or leaves, calls a script function: the one its keys
// name, or one named after the two agents.
#include <cstdint>

#include "core/LinkedList.h"
#include "core/List.h"
#include "core/ListNode.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/d_bool.h"

class Agent;
class MetaClassDescription;
class Selectable;

class Trigger : public ListNode<Trigger> {
public:
    Trigger();
    // Drops the key callbacks and leaves the global list.
    ~Trigger();
    Trigger(const Trigger &) = delete;
    Trigger &operator=(const Trigger &) = delete;

    // The trigger module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_trigger.prop" (parent "module_selectable.prop") with its keys and defaults.
    static void CreateModuleProperties();

    // Binds the trigger to the agent's keys and runs their callbacks at once.
    void SetAgent(Ptr<Agent> agent);
    // Key callbacks.
    void SetEnteredCallback(const String &name) { mEnteredCallback = name; }
    void SetExitedCallback(const String &name) { mExitedCallback = name; }
    void SetTargetName(const String &name) { mTargetName = name; }
    void SetEnabled(const d_bool &enabled) { mbEnabled = enabled; }

    // Once a frame: every trigger of the global list, from the head.
    static void UpdateAll();
    void Update();
    // The script call for a selectable that entered (or left) the trigger.
    void OnEnterExit(Ptr<Selectable> selectable, bool entered);
    // Every entry of the selectable leaves the inside list, without a script call.
    void RemoveSelectable(Ptr<Selectable> selectable);
    static void RemoveSelectableFromAll(Selectable *selectable);
    // Empties every inside list without script calls; the next update reports every overlap again.
    static void ClearAllInsideLists();
    // The agent's selectable leaves the inside list of every trigger of another agent, without a
    // script call.
    static void RemoveAgentFromAll(Ptr<Agent> agent);

    static const LinkedList<Trigger> &GetTriggerList();
    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    List<Ptr<Selectable>> mInsideList;
    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    d_bool mbEnabled = true;
};
