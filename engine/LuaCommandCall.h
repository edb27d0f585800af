#pragma once
// A command line whose first word names no engine command calls the Lua function of that name with
// the other words as arguments. Each word reaches Lua as a value, never as source text: true, false
// and nil become those values, a word that would have been written bare (no letter, no comma) and
// reads as a number becomes that number, every other word a string.
#include "core/DCArray.h"
#include "core/String.h"

// Calls words[0] (a global, or a field path such as "a.b") as a script thread with the other words;
// answers the values it returned or first yielded, as texts. Nothing when there is no Lua state or no
// such function (then a line on "ScriptError").
DCArray<String> CallLuaCommand(const DCArray<String> &words);
