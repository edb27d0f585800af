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

int LuaTableFunctions::Remove(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int end = static_cast<int>(lua_objlen(L, 1));
    int position = luaL_optint(L, 2, end);
    // A position outside the table removes nothing.
    if (!(1 <= position && position <= end))
        return 0;
    lua_rawgeti(L, 1, position);
    int movesLeft = kComparisonsPerCheck;
    for (; position < end; ++position) {
        lua_rawgeti(L, 1, position + 1);
        lua_rawseti(L, 1, position);
        if (--movesLeft == 0) [[unlikely]] {
            movesLeft = kComparisonsPerCheck;
            ScriptGuard::Check(L);
        }
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, end);
    return 1;
}

namespace {

// Adds t[i] (the table at index 1) to the buffer: only strings and numbers join.
void AddConcatField(lua_State *L, luaL_Buffer *buffer, int i) {
    lua_rawgeti(L, 1, i);
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid value (%s) at index %d in table for " LUA_QS, luaL_typename(L, -1), i, "concat");
    luaL_addvalue(buffer);
}

} // namespace

int LuaTableFunctions::Concat(lua_State *L) {
    size_t separatorLength;
    const char *separator = luaL_optlstring(L, 2, "", &separatorLength);
    luaL_checktype(L, 1, LUA_TTABLE);
    int i = luaL_optint(L, 3, 1);
    const int last = luaL_opt(L, luaL_checkint, 4, static_cast<int>(lua_objlen(L, 1)));
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    int fieldsLeft = kComparisonsPerCheck;
    for (; i < last; ++i) {
        AddConcatField(L, &buffer, i);
        luaL_addlstring(&buffer, separator, separatorLength);
        if (--fieldsLeft == 0) [[unlikely]] {
            // The buffer's pieces on the stack are left as they are: the guard pushes nothing.
            fieldsLeft = kComparisonsPerCheck;
            ScriptGuard::Check(L);
        }
    }
    // The last field, when the range is not empty.
    if (i == last)
        AddConcatField(L, &buffer, i);
    luaL_pushresult(&buffer);
    return 1;
}

void LuaTableFunctions::OpenLibrary(lua_State *L) {
    lua_pushstring(L, LUA_TABLIBNAME);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, &LuaTableFunctions::Sort);
        lua_setfield(L, -2, "sort");
        lua_pushcfunction(L, &LuaTableFunctions::Insert);
        lua_setfield(L, -2, "insert");
        lua_pushcfunction(L, &LuaTableFunctions::Remove);
        lua_setfield(L, -2, "remove");
        lua_pushcfunction(L, &LuaTableFunctions::Concat);
        lua_setfield(L, -2, "concat");
    }
    lua_pop(L, 1);
}
