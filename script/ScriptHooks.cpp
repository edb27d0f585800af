/*
 * Defines the one hook table, ready before any dynamic initializer runs.
 */
#include "script/ScriptHooks.h"

constinit ScriptHooks ScriptHooks::sHooks;
