/*
 * Remembers the agent under the cursor and reacts when it changes. Update compares the new agent
 * with the remembered one and runs RollOff before RollOn, so the old agent's reaction comes first.
 * A reaction is either a script call or a change of the current property set. All of it works on
 * one state object, made on first use.
 */
#include "scene/CursorRollover.h"

#include "render/RenderDevice.h"
#include "resource/WeakPtr.h"
#include "scene/Agent.h"
#include "scene/Rollover.h"
#include "scene/ScriptCallback.h"

namespace {

struct RolloverState {
    WeakPtr<Agent> mRolledOn;
    String mRolledOnCallback;
    String mRolledOffCallback;
    Handle<PropertySet> mhCurrentProps;
    Handle<PropertySet> mhDefaultProps;
};

// Made on first use and released by Shutdown, so that no handle outlives the caches at exit.
RolloverState *spState = nullptr;

RolloverState &State() {
    if (!spState)
        spState = new RolloverState;
    return *spState;
}

void ApplyCurrent() { RenderDevice::ApplyCursorProps(); }

} // namespace

void CursorRollover::SetRolledOnCallback(const String &name) {
    State().mRolledOnCallback = name;
}

void CursorRollover::SetRolledOffCallback(const String &name) {
    State().mRolledOffCallback = name;
}

void CursorRollover::SetCursorProps(const Handle<PropertySet> &props) {
    State().mhDefaultProps = props;
    State().mhCurrentProps = props;
    ApplyCurrent();
}

const Handle<PropertySet> &CursorRollover::GetCurrentCursorProps() {
    return State().mhCurrentProps;
}

const Handle<PropertySet> &CursorRollover::GetDefaultCursorProps() {
    return State().mhDefaultProps;
}

Agent *CursorRollover::GetRolledOnAgent() {
    return State().mRolledOn.Get();
}

void CursorRollover::Update(Ptr<Agent> underCursor) {
    if (!underCursor) {
        RollOff();
        return;
    }
    if (underCursor.get() == GetRolledOnAgent())
        return;
    RollOff();
    RollOn(underCursor);
}

void CursorRollover::RollOn(Ptr<Agent> agent) {
    // The agent is remembered even if it has no Rollover, so Update does not roll it on again
    // every frame.
    RolloverState &state = State();
    state.mRolledOn = agent.get();
    Node *node = agent ? agent->GetNode() : nullptr;
    Rollover *rollover = node ? node->GetObjData<Rollover>(String(), false) : nullptr;
    if (!rollover)
        return;
    if (!state.mRolledOnCallback.empty()) {
        // The copy keeps the name intact if the script sets another callback during the call.
        const String name = state.mRolledOnCallback;
        ScriptCallback::Call(name, agent, nullptr);
        return;
    }
    state.mhCurrentProps = rollover->mhRolloverCursorProps;
    // A rollover set without an object is not applied; the default becomes current again in its
    // place.
    if (state.mhCurrentProps.GetObject())
        ApplyCurrent();
    else
        state.mhCurrentProps = state.mhDefaultProps;
}

void CursorRollover::RollOff() {
    RolloverState &state = State();
    Agent *agent = state.mRolledOn.Get();
    if (!agent)
        return;
    if (!state.mRolledOffCallback.empty()) {
        const String name = state.mRolledOffCallback;
        ScriptCallback::Call(name, agent, nullptr);
    } else {
        state.mhCurrentProps = state.mhDefaultProps;
        ApplyCurrent();
    }
    // The state is fetched anew because the script call may have led to Shutdown, which would
    // leave the local reference dangling.
    State().mRolledOn = nullptr;
}

void CursorRollover::ReleaseHandles() {
    // Returning here avoids making a state only to clear it.
    if (!spState)
        return;
    spState->mRolledOn = nullptr;
    spState->mhCurrentProps.ClearHandle();
    spState->mhDefaultProps.ClearHandle();
}

void CursorRollover::Shutdown() {
    delete spState;
    spState = nullptr;
}
