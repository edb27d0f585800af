#pragma once
// The string library's pattern functions: string.find, string.match, string.gmatch (and its old
// name string.gfind) and string.gsub, with Lua 5.1's patterns, results and error texts. The
// matcher counts its steps (each match tried, each backtrack, each stretch of text scanned, weighed
// by the length of the class it is matched against) and lets the script guard look in every 1,024
// of them, within a long scan too, so that a pattern that backtracks for ever
// is parked, named and ended like a loop of Lua instructions. Its recursion is bounded ("pattern
// too complex"), so that no pattern overflows the native stack.
//
// The matcher raises Lua errors and may be unwound by the guard: it keeps its state in plain C
// structures on the stack, never a C++ object that needs destroying.
#include <lua.hpp>

class LuaPatternMatch {
public:
    // Steps between two of the guard's checks.
    static constexpr int kStepsPerCheck = 1024;
    // How deeply pattern items may nest in the matcher's recursion.
    static constexpr int kMaxDepth = 200;

    // Replaces the pattern functions of the state's string table (whose functions strings' methods are).
    static void OpenLibrary(lua_State *L);

    static int Find(lua_State *L);
    static int Match(lua_State *L);
    static int GMatch(lua_State *L);
    static int GSub(lua_State *L);
};
