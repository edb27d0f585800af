// The category "LuaMovie": the script function that plays a movie through the shell's movie player.
#include <lua.hpp>

#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"
#include "scriptapi/MoviePlayerHooks.h"

MoviePlayerHooks MoviePlayerHooks::sHooks;

LUA_SCRIPT_FUNCTION(LuaMovie, MoviePlay, "nil MoviePlay(movie_file)", "Play the move");

static int luaMoviePlay(lua_State *L) {
    LuaCallFrame frame(L, sMoviePlayReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // The player holds the game thread until the movie has ended or was skipped; the script goes
    // on at the next script update.
    MoviePlayerHooks::PlayMovie(name);
    return LuaMedia::YieldOneFrame(L, frame);
}
