#pragma once
// Lua's own file functions for a game folder's scripts, which may come from anyone: io.open,
// io.lines, io.input, io.output, os.remove and os.rename reach only the game's data folder, the
// user directory and the user's data and cache folders the engine made for the game. Each file is
// opened confined beneath its folder (ConfinedOpen): a link that leads or dangles out of it, and a
// FIFO, a device or a socket, are refused like a path outside. A refused path looks to the script
// like a file it cannot open (Lua's own answer for that function, with "Permission denied"), and
// one WARNING a place names the function, the path and the script's file and line.
#include <lua.hpp>

class ScriptFileAccess {
public:
    // Puts the guarded functions in place of Lua's in the state's io and os tables. Lua's own stay
    // reachable from no table, registry entry or upvalue.
    static void Guard(lua_State *L);
};
