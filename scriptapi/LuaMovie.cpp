// The category "LuaMovie": the script function that plays a movie through the shell's movie player.
#include <lua.hpp>

#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"
#include "scriptapi/MoviePlayback.h"

LUA_SCRIPT_FUNCTION(LuaMovie, MoviePlay, "nil MoviePlay(movie_file)", "Play the move");

static int luaMoviePlay(lua_State *L) {
    LuaCallFrame frame(L, sMoviePlayReg);
    if (!frame.Expect(1))
        return 0;
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    if (!LuaMedia::CanWait(L, frame))
        return frame.Return(0);
    // Without a movie the script goes on at the next script update; with one, the frame after the
    // movie has ended or was skipped.
    MoviePlayback *playback = MoviePlayback::Start(name);
    if (playback)
        ScriptManager::SleepThread(ScriptManager::GetCurrentThread(), playback->GetController());
    return frame.Yield();
}
