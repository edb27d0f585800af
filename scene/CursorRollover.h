#pragma once
// Rolling the cursor onto agents and off them again, once a frame. The cursor pass hands in the
// agent under the cursor; when it changes, the old agent is rolled off and the new one on, either by
// calling the script functions named for rolling on and off, with the agent, or by switching the
// cursor's property set to the rollover's set and back to the default one. The render device draws
// the cursor, takes a cursor property set on and runs the update from its cursor pass.
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;

class CursorRollover {
public:
    // Empty names switch cursor property sets instead of calling functions.
    static void SetRolledOnCallback(const String &name);
    static void SetRolledOffCallback(const String &name);
    // The set becomes the default and the current cursor property set, and is applied.
    static void SetCursorProps(const Handle<PropertySet> &props);
    static const Handle<PropertySet> &GetCurrentCursorProps();
    static const Handle<PropertySet> &GetDefaultCursorProps();

    // Once a frame while the cursor is shown over the game window, with the game-selectable agent
    // under the cursor (null for none): a new agent rolls the old one off and itself on.
    static void Update(Ptr<Agent> underCursor);
    static void RollOn(Ptr<Agent> agent);
    // Nothing when no live agent is rolled on.
    static void RollOff();
    // The rolled-on agent; null once it is destroyed.
    static Agent *GetRolledOnAgent();

    // Forgets the agent and the cursor property sets; the names stay.
    static void ReleaseHandles();
    // Forgets the agent, the names and the cursor property sets.
    static void Shutdown();
};
