// The category "LuaPlaybackController": script functions that start, pause, stop, fade, wait on,
// kill and inspect the playback controllers that the play functions hand out.
#include <lua.hpp>

#include "chore/PlaybackController.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"

// Exposes PlaybackController to scripts, mostly through four function templates that share the
// argument handling: one for plain actions, one for a number, one for a flag switch and one for
// reading a number. Each takes the small wrapper function or flag bit as a template argument and
// the registration object as a parameter, so a new function of these shapes needs only a
// registration, perhaps a wrapper, and a one-line body. Waiting, fading to a target, killing and
// the playing test need more and have bodies of their own. A table that no longer leads to a
// controller makes the actions do nothing and the getters give nil, 0 or false.
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerPlay, "nil ControllerPlay(playbackController)", "Play");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerPause, "nil ControllerPause(playbackController)", "Pause");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerStop, "nil ControllerStop(playbackController)", "Stop");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerWait, "nil ControllerWait(playbackController)",
                    "Wait for this controller to end");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerFadeIn, "nil ControllerFadeIn(playbackController,fadeSeconds)",
                    "Fade In");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerFadeOut,
                    "nil ControllerFadeOut(playbackController,fadeSeconds)", "Fade Out");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerFadeTo,
                    "nil ControllerFadeTo(playbackController,fadeSeconds,fadeTo)", "Fade To");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerKill, "nil ControllerKill(playbackController)", "Kill");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerGetLength, "float ControllerGetLength(playbackController)",
                    "Controller length, in seconds");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerIsPlaying, "d_bool ControllerIsPlaying(playbackController)",
                    "Is the playback controller playing?");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerSetVolume,
                    "nil ControllerSetVolume(playbackController,volume)", "Set the volume (0..1)");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerSetLooping,
                    "nil ControllerSetLooping(playbackController,looping)", "Set looping on or off");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerGetTime, "float ControllerGetTime(playbackController)",
                    "Get the current time");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerSetTime, "nil ControllerSetTime(playbackController,time)",
                    "Set the current time");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerSetTimePercent,
                    "nil ControllerSetTimePercent(playbackController,time)", "Set the current percentage (0..1)");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerGetContribution,
                    "float ControllerGetContribution(playbackController)",
                    "Get the contribution of the playback controller");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerSetContribution,
                    "nil ControllerSetContribution(playbackController,contibution)",
                    "Set the contribution of the playback controller");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerDisableTimeSync,
                    "nil ControllerDisableTimeSync(playbackController,onOff)",
                    "Disable/Enable the time syncronaztion for this controller");
LUA_SCRIPT_FUNCTION(LuaPlaybackController, ControllerSetMusic, "nil ControllerSetMusic(playbackController,onOff)",
                    "Set the controller as a music controller");

namespace {

// The result may be null, for instance for a table whose controller was killed through
// luaControllerKill, so callers test it before use.
PlaybackController *ReadController(lua_State *L, int index) {
    return ScriptManager::GetScriptObject<PlaybackController>(L, index);
}

// Changes the given bit alone. With flags 0101, switching 0010 on gives 0111, and switching 0100
// off gives 0001.
void SetBit(PlaybackController &controller, int32_t bit, bool on) {
    if (on)
        controller.mFlags.mFlags |= bit;
    else
        controller.mFlags.mFlags &= ~bit;
}

// The functions of one controller argument and no result.
template <void (*Apply)(PlaybackController &)> int OnController(lua_State *L, const LuaFunctionRegObject &reg) {
    // The registration object comes in as a parameter because one template serves several script
    // functions, and the frame has to be opened with the one that was called.
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    PlaybackController *controller = ReadController(L, 1);
    lua_settop(L, 0);
    // A missing controller is tolerated: Apply is skipped and the call ends normally with no
    // results.
    if (controller)
        Apply(*controller);
    return frame.Return(0);
}

// The functions of a controller and one number, and no result.
template <void (*Apply)(PlaybackController &, float)>
int OnControllerNumber(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(2))
        return 0;
    // Both arguments are read before the stack is cleared, since index 2 means nothing afterwards.
    PlaybackController *controller = ReadController(L, 1);
    const float value = LuaArguments::ReadFloat(L, 2);
    lua_settop(L, 0);
    // The number reaches Apply without a range check; any limits are up to the controller.
    if (controller)
        Apply(*controller, value);
    return frame.Return(0);
}

// The functions of a controller and one switch, and no result: the switch sets or clears a bit.
template <int32_t Bit> int OnControllerSwitch(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(2))
        return 0;
    PlaybackController *controller = ReadController(L, 1);
    // Lua truth rules apply: only nil and false switch the bit off. The number 0 counts as true,
    // so passing 0 for looping turns looping on.
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (controller)
        SetBit(*controller, Bit, on);
    return frame.Return(0);
}

// The getters of one number: the fallback when the controller is missing.
template <float (*Read)(const PlaybackController &)>
int ReadNumber(lua_State *L, const LuaFunctionRegObject &reg, bool nilWhenMissing) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    PlaybackController *controller = ReadController(L, 1);
    lua_settop(L, 0);
    // One value is pushed on each branch, matching Return(1). The flag picks what stands for a
    // missing controller: nil lets a script tell it from a real 0, while 0 keeps arithmetic in the
    // script working.
    if (controller)
        lua_pushnumber(L, Read(*controller));
    else if (nilWhenMissing)
        lua_pushnil(L);
    else
        lua_pushnumber(L, 0.0);
    return frame.Return(1);
}

// These wrappers exist because the templates take plain function pointers to a controller
// reference, which member functions do not match.
void Play(PlaybackController &c) { c.Play(); }
void Pause(PlaybackController &c) { c.Pause(); }
void Stop(PlaybackController &c) { c.Stop(); }
void FadeIn(PlaybackController &c, float seconds) { c.FadeIn(seconds); }
void FadeOut(PlaybackController &c, float seconds) { c.FadeOut(seconds); }
// A controller's volume is its contribution, set at once and unclamped.
void SetContribution(PlaybackController &c, float value) { c.mContribution = value; }
void SetTime(PlaybackController &c, float time) { c.SetTime(time); }
// The value is passed on unscaled. The registration text gives the range as 0 to 1, so half way is
// 0.5, not 50.
void SetTimePercent(PlaybackController &c, float fraction) { c.SetTimePercent(fraction); }
float Length(const PlaybackController &c) { return c.mLength; }
float Time(const PlaybackController &c) { return c.GetTime(); }
// Reads through GetContribution, whereas SetContribution writes the field directly.
float Contribution(const PlaybackController &c) { return c.GetContribution(); }

} // namespace

static int luaControllerPlay(lua_State *L) { return OnController<&Play>(L, sControllerPlayReg); }
static int luaControllerPause(lua_State *L) { return OnController<&Pause>(L, sControllerPauseReg); }
static int luaControllerStop(lua_State *L) { return OnController<&Stop>(L, sControllerStopReg); }

static int luaControllerWait(lua_State *L) {
    LuaCallFrame frame(L, sControllerWaitReg);
    if (!frame.Expect(1))
        return 0;
    PlaybackController *controller = ReadController(L, 1);
    lua_settop(L, 0);
    // With nothing to wait for, the script goes on at once instead of sleeping on a null
    // controller.
    if (!controller)
        return frame.Return(0);
    // WaitOn gets the open frame, so that the sleep and the way out of this call are settled
    // there; its result has to be returned as it is.
    return LuaMedia::WaitOn(L, frame, controller);
}

static int luaControllerFadeIn(lua_State *L) { return OnControllerNumber<&FadeIn>(L, sControllerFadeInReg); }
static int luaControllerFadeOut(lua_State *L) { return OnControllerNumber<&FadeOut>(L, sControllerFadeOutReg); }

static int luaControllerFadeTo(lua_State *L) {
    LuaCallFrame frame(L, sControllerFadeToReg);
    if (!frame.Expect(3))
        return 0;
    PlaybackController *controller = ReadController(L, 1);
    // The script passes the duration first and the target second. FadeTo takes the start level
    // between them, so the two numbers are not neighbours in the call below.
    const float seconds = LuaArguments::ReadFloat(L, 2);
    const float target = LuaArguments::ReadFloat(L, 3);
    lua_settop(L, 0);
    // The fade starts from the current contribution to avoid a jump. At 0.8, ControllerFadeTo(c,
    // 2, 0.2) becomes FadeTo(2, 0.8, 0.2).
    if (controller)
        controller->FadeTo(seconds, controller->GetContribution(), target);
    return frame.Return(0);
}

static int luaControllerKill(lua_State *L) {
    LuaCallFrame frame(L, sControllerKillReg);
    if (!frame.Expect(1))
        return 0;
    // The table stands for no controller afterwards: its script object lets go first, which may
    // report a leaked looping controller, and then the controller is killed.
    ScriptObject *object = ScriptManager::GetScriptObject(L, 1);
    // Taken from the same table before the script object lets go, because afterwards the table no
    // longer leads to the controller. This local pointer is what Kill is called on.
    PlaybackController *controller = ReadController(L, 1);
    lua_settop(L, 0);
    if (controller) {
        // The script object is tested apart from the controller, since the two come from separate
        // lookups. A second kill through the same table finds no controller and does nothing.
        if (object)
            object->SetObject(nullptr, nullptr);
        controller->Kill();
    }
    return frame.Return(0);
}

// Passes true, so a missing controller gives nil, unlike the time and contribution getters, which
// give 0.
static int luaControllerGetLength(lua_State *L) {
    return ReadNumber<&Length>(L, sControllerGetLengthReg, true);
}

static int luaControllerIsPlaying(lua_State *L) {
    // The one function of this category whose frame is opened with kQuery.
    LuaCallFrame frame(L, sControllerIsPlayingReg, LuaCallFrame::kQuery);
    if (!frame.Expect(1))
        return 0;
    PlaybackController *controller = ReadController(L, 1);
    lua_settop(L, 0);
    // A controller counts as playing when it is active or merely has its started bit set. A
    // missing controller gives false, not nil. luaPathAgentIsPathing uses the same test, so the
    // two answers agree for a walk's controller.
    lua_pushboolean(L, controller && (controller->GetActive() ||
                                      (controller->mFlags.mFlags & PlaybackController::kStarted) != 0));
    return frame.Return(1);
}

// Shares SetContribution with luaControllerSetContribution, so volume and contribution are one
// value and the later call wins. The range 0 to 1 in the registration text is not enforced here.
static int luaControllerSetVolume(lua_State *L) {
    return OnControllerNumber<&SetContribution>(L, sControllerSetVolumeReg);
}

// Touches the looping bit only, so it neither starts nor stops the controller.
static int luaControllerSetLooping(lua_State *L) {
    return OnControllerSwitch<PlaybackController::kLooping>(L, sControllerSetLoopingReg);
}

static int luaControllerGetTime(lua_State *L) { return ReadNumber<&Time>(L, sControllerGetTimeReg, false); }

static int luaControllerSetTime(lua_State *L) { return OnControllerNumber<&SetTime>(L, sControllerSetTimeReg); }

static int luaControllerSetTimePercent(lua_State *L) {
    return OnControllerNumber<&SetTimePercent>(L, sControllerSetTimePercentReg);
}

static int luaControllerGetContribution(lua_State *L) {
    return ReadNumber<&Contribution>(L, sControllerGetContributionReg, false);
}

static int luaControllerSetContribution(lua_State *L) {
    return OnControllerNumber<&SetContribution>(L, sControllerSetContributionReg);
}

// The switch has the sense of the function's name: true sets kNoTimeSync and turns syncing off,
// and false turns it back on.
static int luaControllerDisableTimeSync(lua_State *L) {
    return OnControllerSwitch<PlaybackController::kNoTimeSync>(L, sControllerDisableTimeSyncReg);
}

// Marks the controller with a flag bit and can take the mark away again with false; nothing else
// on the controller changes here.
static int luaControllerSetMusic(lua_State *L) {
    return OnControllerSwitch<PlaybackController::kMusic>(L, sControllerSetMusicReg);
}
