#pragma once
// The cursor module: "module_cursor.prop" is the prototype of cursor property sets, the keys the
// cursor is drawn from. It attaches nothing to agents.
#include "core/Ptr.h"

class Agent;

// Writes "module_cursor.prop" with its keys and defaults.
void CreateCursorModuleProperties();
// The cursor module's set-up step; it does nothing.
void SetupCursorAgent(Ptr<Agent> &agent);
