#pragma once
// The calls of script functions that data and scripts name for events of the world (triggers,
// rollovers): the name is looked up among the script globals, never compiled, and the function is
// started as a script thread with up to two agents as its arguments.
#include "core/String.h"

class Agent;

class ScriptCallback {
public:
    // A Lua name (a letter or '_', then letters, digits and '_') that is not a reserved word.
    static bool IsFunctionName(const String &name);
    // The same; a name that is not is refused with a "ScriptError" line that begins with the
    // caller's operation.
    static bool CheckFunctionName(const char *operation, const String &name);
    // Whether the name is a function name and a global function of that name exists.
    static bool Exists(const String &name);
    // Starts the named global function with the agents given (null ones are left out); the script
    // manager reports a function that does not exist.
    static void Call(const String &name, Agent *first, Agent *second);
};
