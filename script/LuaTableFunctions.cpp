#include "script/LuaTableFunctions.h"

#include "script/ScriptGuard.h"

namespace {

// The sort's state: the table is at stack index 1, the order function (or nil) at index 2.
struct SortState {
    lua_State *L;
    int comparisonsLeft; // comparisons left before the guard's next check
};

[[gnu::noinline]] void LetGuardLookAtSort(SortState *state) {
    state->comparisonsLeft = LuaTableFunctions::kComparisonsPerCheck;
    ScriptGuard::Check(state->L);
}

// Whether the value at a is less than the one at b (negative indices, taken before anything is pushed).
bool SortsBefore(SortState *state, int a, int b) {
    if (--state->comparisonsLeft <= 0) [[unlikely]]
        LetGuardLookAtSort(state);
    lua_State *L = state->L;
    if (lua_isnil(L, 2))
        return lua_lessthan(L, a, b) != 0;
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    const bool less = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return less;
}

// Stores the value on top at t[i] and the one below it at t[j], and pops both.
void StoreTwo(lua_State *L, int i, int j) {
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

// Quicksort of t[low..high] with the median of three as its pivot; it recurses into the smaller
// part and loops over the larger, so its depth stays below log2 of the length.
void SortRange(SortState *state, int low, int high) {
    lua_State *L = state->L;
    while (low < high) {
        // Put t[low], t[middle] and t[high] in order.
        lua_rawgeti(L, 1, low);
        lua_rawgeti(L, 1, high);
        if (SortsBefore(state, -1, -2))
            StoreTwo(L, low, high);
        else
            lua_pop(L, 2);
        if (high - low == 1)
            break;
        int i = (low + high) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, low);
        if (SortsBefore(state, -2, -1)) {
            StoreTwo(L, i, low);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, high);
            if (SortsBefore(state, -1, -2))
                StoreTwo(L, i, high);
            else
                lua_pop(L, 2);
        }
        if (high - low == 2)
            break;
        // The pivot moves to high - 1; t[low] <= pivot <= t[high] already.
        lua_rawgeti(L, 1, i);
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, high - 1);
        StoreTwo(L, i, high - 1);
        i = low;
        int j = high - 1;
        for (;;) {
            // t[low..i] <= pivot <= t[j..high]; an order function that is no order runs off the range.
            while (lua_rawgeti(L, 1, ++i), SortsBefore(state, -1, -2)) {
                if (i > high)
                    luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), SortsBefore(state, -3, -1)) {
                if (j < low)
                    luaL_error(L, "invalid order function for sorting");
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);
                break;
            }
            StoreTwo(L, i, j);
        }
        // The pivot goes between the two parts.
        lua_rawgeti(L, 1, high - 1);
        lua_rawgeti(L, 1, i);
        StoreTwo(L, high - 1, i);
        if (i - low < high - i) {
            j = low;
            i = i - 1;
            low = i + 2;
        } else {
            j = i + 1;
            i = high;
            high = j - 2;
        }
        SortRange(state, j, i);
    }
}

} // namespace

int LuaTableFunctions::Sort(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int length = static_cast<int>(lua_objlen(L, 1));
    // The recursion's depth stays below 40 for any length an int holds; each level uses a few slots.
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    SortState state{L, kComparisonsPerCheck};
    SortRange(&state, 1, length);
    return 0;
}

int LuaTableFunctions::Insert(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    // The first empty element.
    int end = static_cast<int>(lua_objlen(L, 1)) + 1;
    int position;
    switch (lua_gettop(L)) {
    case 2:
        position = end;
        break;
    case 3: {
        position = luaL_checkint(L, 2);
        // A position past the end grows the array to it.
        if (position > end)
            end = position;
        int movesLeft = kComparisonsPerCheck;
        for (int i = end; i > position; --i) {
            lua_rawgeti(L, 1, i - 1);
            lua_rawseti(L, 1, i);
            if (--movesLeft == 0) [[unlikely]] {
                movesLeft = kComparisonsPerCheck;
                ScriptGuard::Check(L);
            }
        }
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to " LUA_QL("insert"));
    }
    lua_rawseti(L, 1, position);
    return 0;
}

void LuaTableFunctions::OpenLibrary(lua_State *L) {
    lua_pushstring(L, LUA_TABLIBNAME);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &LuaTableFunctions::Sort);
        lua_setfield(L, -2, "sort");
        lua_pushcfunction(L, &LuaTableFunctions::Insert);
        lua_setfield(L, -2, "insert");
    }
    lua_pop(L, 1);
}
