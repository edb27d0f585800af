#pragma once
// The table functions that loop in C over a length or position the script chooses, as Lua 5.1's
// own, looking to the script guard as they go. table.sort has Lua 5.1's algorithm: the same
// comparisons in the same order, so the same results and the same errors ("invalid order function
// for sorting", "attempt to compare ..."); it lets the guard look in every 1,024 comparisons, so a
// sort that runs its quadratic worst case, with or without an order function, is parked, named
// and ended like a loop of Lua instructions. table.insert moves the elements above its position
// up one by one, from a position that may lie billions below the table's end; it lets the guard
// look in every 1,024 moves. table.remove moves the elements above its position down one by one,
// over a length that a sparse table may make a billion; table.concat joins a range the script
// chooses: each lets the guard look in every 1,024 moves or fields, with Lua 5.1's results and
// errors.
//
// They raise Lua errors and may be unwound by the guard: it keeps its state in plain values on the
// C stack, never a C++ object that needs destroying.
#include <lua.hpp>

class LuaTableFunctions {
public:
    // Comparisons (or moves) between two of the guard's checks.
    static constexpr int kComparisonsPerCheck = 1024;

    // Replaces the state's table.sort, table.insert, table.remove and table.concat.
    static void OpenLibrary(lua_State *L);

    static int Sort(lua_State *L);
    static int Insert(lua_State *L);
    static int Remove(lua_State *L);
    static int Concat(lua_State *L);
};
