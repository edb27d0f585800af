#pragma once
// The calls of script functions that data and scripts name for events of the world (triggers,
// rollovers): the name is looked up among the script globals, never compiled, and the function is
// started as a script thread with up to two agents as its arguments.
#include "core/String.h"

class Agent;

class ScriptCallback {
public:
    // Whether a global function of exactly that name exists; any text can name one ("Choice 1Entered
    // Zone" as well as "OnEnter"), since nothing is compiled.
    static bool Exists(const String &name);
    // Starts the named global function with the agents given (null ones are left out); the script
    // manager reports a function that does not exist.
    static void Call(const String &name, Agent *first, Agent *second);
};
