#pragma once
// The rollover component of an agent whose properties inherit "module_rollover.prop": the cursor
// property set the cursor takes while it is over the agent. Rolling on and off is CursorRollover's.
#include "core/Ptr.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class Agent;
class MetaClassDescription;

class Rollover {
public:
    Rollover() = default;
    // Drops the key callback and releases the cursor property set.
    ~Rollover();
    Rollover(const Rollover &) = delete;
    Rollover &operator=(const Rollover &) = delete;

    // The rollover module's set-up step.
    static void SetupAgent(Ptr<Agent> &agent);
    // Writes "module_rollover.prop" with its keys and defaults.
    static void CreateModuleProperties();

    // Binds the rollover to the agent's "Rollover Cursor Props" and runs its callback at once.
    void SetAgent(Ptr<Agent> agent);
    // Key callback.
    void SetRolloverCursorProps(const Handle<PropertySet> &props) { mhRolloverCursorProps = props; }

    static MetaClassDescription *InternalGetMetaClassDescription();

    Ptr<Agent> mpAgent;
    Handle<PropertySet> mhRolloverCursorProps;
};
