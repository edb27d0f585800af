#pragma once
// What the media script functions share beyond the common call frame: handing a new playback
// controller to Lua, making the calling script thread wait on a controller, reading integers that
// must fit, and checking the names of Lua callback functions.
#include <cstdint>

#include "core/String.h"

struct lua_State;
class LuaCallFrame;
class PlaybackController;

class LuaMedia {
public:
    // Pushes the table of a new script object for the controller (which locks it) and hands the
    // script object to Lua's collector.
    static void PushController(lua_State *L, PlaybackController *controller);
    // Puts the calling script thread to sleep until the controller is killed and yields it.
    // Outside a script thread there is nothing to suspend: an error line, and the call returns
    // with no values.
    static int WaitOn(lua_State *L, LuaCallFrame &frame, PlaybackController *controller);
    // Yields the calling script thread for one frame; outside a script thread as WaitOn.
    static int YieldOneFrame(lua_State *L, LuaCallFrame &frame);
    // True when a wait can suspend the calling thread; else an error line.
    static bool CanWait(lua_State *L, LuaCallFrame &frame);
    // The number at that position truncated toward zero; false, after an error line, when it is
    // not a number or no 32-bit integer holds it.
    static bool ReadInteger(lua_State *L, LuaCallFrame &frame, int index, int32_t &value);
    // Whether the name can name a global Lua function: empty (no callback) or an identifier.
    // Otherwise an error line, and false.
    static bool IsCallbackName(LuaCallFrame &frame, const String &name);
    // Texts of lines given to scripts lose their bracketed director's comments unless the
    // preference "Strip director's comments" says false.
    static String LineText(String text);
};
