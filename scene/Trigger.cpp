/*
 * Finds which selectables overlap each trigger's box and calls a script function when that
 * changes. UpdateAll walks the triggers; Update compares each overlap with mInsideList and hands
 * only the changes to OnEnterExit, which chooses the function and its arguments. The box is that
 * of the selectable on the trigger's own node. Since the functions may delete objects the walk
 * stands on, its position is kept in the shared sCursor, which ~Trigger and
 * RemoveSelectableFromAll correct. There is one cursor, so only one update may run at a time.
 */
#include "scene/Trigger.h"

#include <algorithm>

#include "core/Overlap.h"
#include "meta/MetaHelpers.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/ScriptCallback.h"
#include "scene/Selectable.h"
#include "script/ScriptManager.h"

namespace {

LinkedList<Trigger> &Triggers() {
    static LinkedList<Trigger> list;
    return list;
}

// Where the update stands. Script functions run inside the update, at the moment a change is
// found, and may remove selectables and triggers: the update goes on from what is left.
struct UpdateCursor {
    Trigger *mpNextTrigger = nullptr;
    Trigger *mpTrigger = nullptr; // the trigger being updated; null once it is gone
    Selectable *mpOwn = nullptr;  // its own selectable; null once it is gone
    Selectable *mpNext = nullptr; // the next selectable to test
};
// Outside an update its pointers are null, so the comparisons made on removal match nothing.
UpdateCursor sCursor;

} // namespace

Trigger::Trigger() {
    Triggers().AddTail(this);
}

Trigger::~Trigger() {
    if (mpAgent)
        if (PropertySet *props = mpAgent->GetProps().GetObject())
            props->RemoveAllCallbacks(this);
    // The walk is moved on while mpNext is still valid, so this must stay before the removal from
    // the list.
    if (sCursor.mpNextTrigger == this)
        sCursor.mpNextTrigger = mpNext;
    // Tells the running Update, once the script function returns, to stop before it touches this
    // object again.
    if (sCursor.mpTrigger == this)
        sCursor.mpTrigger = nullptr;
    Triggers().Remove(this);
    mInsideList.clear();
    mpAgent = nullptr;
}

const LinkedList<Trigger> &Trigger::GetTriggerList() {
    return Triggers();
}

void Trigger::SetupAgent(Ptr<Agent> &agent) {
    if (!agent || !agent->InheritsFrom(AgentModules::PrototypeFileName(AgentModules::ePrototype_Trigger)))
        return;
    Node *node = agent->GetNode();
    if (!node)
        return;
    auto *trigger = new Trigger;
    trigger->SetAgent(agent);
    node->AddObjData(trigger, String());
}

void Trigger::CreateModuleProperties() {
    PropertySet set;
    // With the selectable prototype as parent, an agent that inherits this one passes the
    // selectable module's test too and so gets the box that Update needs.
    set.AddParent(
        Handle<PropertySet>(String(AgentModules::PrototypeFileName(AgentModules::ePrototype_Selectable))));
    set.SetKeyValue("Game Selectable", d_bool(false));
    set.SetKeyValue("Selection Color", Color(1.0f, 0.25f, 0.25f, 1.0f));
    // The default box stands on the node's origin, with y from 0 to 1, where the selectable's own
    // default is centered on it.
    set.SetKeyValue("Extents Max", Vector3(0.5f, 1.0f, 0.5f));
    set.SetKeyValue("Extents Min", Vector3(-0.5f, 0.0f, -0.5f));
    set.SetKeyValue("Trigger Entered Callback", String());
    set.SetKeyValue("Trigger Exited Callback", String());
    set.SetKeyValue("Trigger Target Name", String());
    set.SetKeyValue("Trigger Enabled", d_bool(true));
    AgentModules::WritePrototype(AgentModules::PrototypeFileName(AgentModules::ePrototype_Trigger), set);
}

void Trigger::SetAgent(Ptr<Agent> agent) {
    mpAgent = agent;
    PropertySet *props = agent ? agent->GetProps().GetObject() : nullptr;
    if (!props)
        return;
    props->AddCallback<String>("Trigger Entered Callback", this, &Trigger::SetEnteredCallback);
    props->AddCallback<String>("Trigger Exited Callback", this, &Trigger::SetExitedCallback);
    props->AddCallback<String>("Trigger Target Name", this, &Trigger::SetTargetName);
    props->AddCallback<d_bool>("Trigger Enabled", this, &Trigger::SetEnabled);
    props->CallAllCallbacks(this);
}

void Trigger::UpdateAll() {
    // The step reads the cursor and not the trigger, which may be gone after its Update.
    for (Trigger *trigger = Triggers().mpHead; trigger; trigger = sCursor.mpNextTrigger) {
        sCursor.mpNextTrigger = trigger->mpNext;
        trigger->Update();
    }
    sCursor = UpdateCursor();
}

void Trigger::Update() {
    Agent *agent = mpAgent;
    Node *node = agent ? agent->GetNode() : nullptr;
    // A disabled trigger leaves here with its inside list untouched, so nothing is reported for
    // it.
    if (!mbEnabled || !node)
        return;
    // A trigger agent without a selectable has no volume to test.
    Selectable *own = node->GetObjData<Selectable>(String(), false);
    if (!own)
        return;
    sCursor.mpTrigger = this;
    sCursor.mpOwn = own;
    for (Selectable *other = Selectable::GetSelectableList().mpHead; other; other = sCursor.mpNext) {
        sCursor.mpNext = other->mpNext;
        Agent *otherAgent = other->mpAgent;
        Node *otherNode = otherAgent ? otherAgent->GetNode() : nullptr;
        // Without a target name only selectables of the trigger's own scene count; with one, those
        // of other scenes are tested as well. The name itself is compared later, in OnEnterExit,
        // so others still enter the inside list but call nothing.
        if (other == own || !otherNode ||
            (mTargetName.empty() && otherAgent->GetScene() != agent->GetScene()))
            continue;
        const bool wasInside = std::find(mInsideList.begin(), mInsideList.end(), other) != mInsideList.end();
        const bool overlap = TestBoxOverlap(own->mBoundingBox, node->GetWorldTransform(), other->mBoundingBox,
                                            otherNode->GetWorldTransform());
        // Only a change goes on. For a box that is outside, inside, inside, outside over four
        // updates, the second reports an entry and the fourth an exit.
        if (overlap == wasInside)
            continue;
        // The list is brought up to date before the script function runs: afterwards the trigger
        // or the other selectable may no longer exist.
        if (overlap)
            mInsideList.push_back(other);
        else
            mInsideList.remove(other);
        OnEnterExit(other, overlap);
        // After the call neither this object nor the local pointers may be used until the cursor
        // shows that the trigger and its selectable are still there.
        if (!sCursor.mpTrigger || !sCursor.mpOwn)
            break;
    }
    // mpNextTrigger is left alone, because UpdateAll still needs it for its next step.
    sCursor.mpTrigger = nullptr;
    sCursor.mpOwn = nullptr;
    sCursor.mpNext = nullptr;
}

void Trigger::OnEnterExit(Ptr<Selectable> selectable, bool entered) {
    Agent *mover = selectable ? selectable->mpAgent.get() : nullptr;
    Agent *agent = mpAgent;
    if (!mover || !agent)
        return;
    // The target name must match exactly, including case.
    if (!mTargetName.empty() && mover->GetName() != mTargetName)
        return;
    // The names are copied: the function may change the trigger, or remove it.
    const String configured = entered ? mEnteredCallback : mExitedCallback;
    // Without a configured function the name is built from both agents: "Max" entering "Zone"
    // looks for "MaxEnteredZone", and leaving it for "MaxExitedZone". That function gets no
    // arguments, as its name already says who and where.
    if (configured.empty()) {
        const String built = mover->GetName() + (entered ? "Entered" : "Exited") + agent->GetName();
        if (ScriptCallback::Exists(built))
            ScriptCallback::Call(built, nullptr, nullptr);
        return;
    }
    // Asking first keeps a missing function silent here, since a call would have the script
    // manager report it.
    if (!ScriptCallback::Exists(configured))
        return;
    // With a target name the mover is already known, so the function gets only the trigger's
    // agent; otherwise it gets the mover first and then the trigger's agent.
    if (!mTargetName.empty())
        ScriptCallback::Call(configured, agent, nullptr);
    else
        ScriptCallback::Call(configured, mover, agent);
}

void Trigger::RemoveSelectable(Ptr<Selectable> selectable) {
    // Taking out a selectable that is not listed changes nothing, and no exit function is called.
    mInsideList.remove(selectable);
}

void Trigger::RemoveSelectableFromAll(Selectable *selectable) {
    if (!selectable)
        return;
    // Steps the running walk past the selectable, which must therefore still be linked in the
    // global list when this is called.
    if (sCursor.mpNext == selectable)
        sCursor.mpNext = selectable->mpNext;
    // Without its own box the trigger being updated cannot test further, and Update ends its loop
    // on this null.
    if (sCursor.mpOwn == selectable)
        sCursor.mpOwn = nullptr;
    for (Trigger *trigger = Triggers().mpHead; trigger; trigger = trigger->mpNext)
        trigger->RemoveSelectable(selectable);
}

// What still overlaps an enabled trigger counts as new at its next update, so its entered function
// can run again.
void Trigger::ClearAllInsideLists() {
    for (Trigger *trigger = Triggers().mpHead; trigger; trigger = trigger->mpNext)
        trigger->mInsideList.clear();
}

// The selectable stays on the global list, so the cursor needs no correction. If the agent still
// overlaps a trigger at the next update, it is reported as entering anew.
void Trigger::RemoveAgentFromAll(Ptr<Agent> agent) {
    Node *node = agent ? agent->GetNode() : nullptr;
    Selectable *selectable = node ? node->GetObjData<Selectable>(String(), false) : nullptr;
    if (!selectable)
        return;
    // The agent's own trigger is passed over; Update does not list a trigger's own selectable.
    for (Trigger *trigger = Triggers().mpHead; trigger; trigger = trigger->mpNext)
        if (trigger->mpAgent.get() != agent.get())
            trigger->RemoveSelectable(selectable);
}

MetaClassDescription *Trigger::InternalGetMetaClassDescription() {
    return MetaHelpers::Register<Trigger>([](MetaClassDescription &description) {
        static MetaHelpers::MemberStorage<String> entered, exited, target;
        static MetaHelpers::MemberStorage<d_bool> enabled;
        using T = Trigger;
        // The inside list is not among the described members; it is rebuilt by the updates.
        MetaHelpers::AddMember(description, entered, "mEnteredCallback",
                               MetaHelpers::MemberOffset<T>(&T::mEnteredCallback));
        MetaHelpers::AddMember(description, exited, "mExitedCallback",
                               MetaHelpers::MemberOffset<T>(&T::mExitedCallback));
        MetaHelpers::AddMember(description, target, "mTargetName",
                               MetaHelpers::MemberOffset<T>(&T::mTargetName));
        MetaHelpers::AddMember(description, enabled, "mbEnabled",
                               MetaHelpers::MemberOffset<T>(&T::mbEnabled));
    });
}
