#pragma once
// table.sort with Lua 5.1's algorithm: the same comparisons in the same order, so the same results
// and the same errors ("invalid order function for sorting", "attempt to compare ..."). It counts
// its comparisons and lets the script guard look in every 1,024 of them: a sort that runs its
// quadratic worst case, with or without an order function, is parked, named and ended like a loop
// of Lua instructions.
//
// It raises Lua errors and may be unwound by the guard: it keeps its state in plain values on the
// C stack, never a C++ object that needs destroying.
#include <lua.hpp>

class LuaTableSort {
public:
    // Comparisons between two of the guard's checks.
    static constexpr int kComparisonsPerCheck = 1024;

    // Replaces the state's table.sort.
    static void OpenLibrary(lua_State *L);

    static int Sort(lua_State *L);
};
