// The category "LuaSubtitle": script functions that read the subtitles shown while language lines
// play (text, prefix, speaking agent, contribution, dialog instance), end them, let an agent
// display one, and name the Lua functions the subtitle system calls.
#include <lua.hpp>

#include "chore/PlaybackController.h"
#include "dialog/ActorAgentMapper.h"
#include "dialog/LanguageResource.h"
#include "dialog/Subtitle.h"
#include "scene/Agent.h"
#include "script/LuaCallFrame.h"
#include "script/LuaFunctionCategory.h"
#include "script/LuaFunctionRegObject.h"
#include "script/ScriptManager.h"
#include "scriptapi/LuaArguments.h"
#include "scriptapi/LuaMedia.h"

// Turns a subtitle id from a script into a live subtitle and then reads one value from it or acts
// on it. The functions share one order: check the argument count through a LuaCallFrame, take the
// arguments off the stack, clear the stack, do the work, and leave through the frame with the
// number of results. ReadLine serves the getters that need the language resource and SetCallback
// the four callback setters, both as templates given the differing step. An id that finds no
// subtitle raises no error here: actions do nothing, and getters return an empty string, zero or
// nil.
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleSetBeginSequenceCallback, "nil SubtitleSetBeginSequenceCallback(callback)",
                    "Sets the name of the lua function to call when a new subtitle sequence begins.\nThe lua function "
                    "must have the following prototype:\nlua_func()");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleGetAgentName, "string SubtitleGetAgentName(id)",
                    "Gets the name of the agent associated with the subtitle");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleGetContribution, "float SubtitleGetContribution(id)",
                    "Gets the playback controller contribution for the given subtitle");
LUA_SCRIPT_FUNCTION(LuaSubtitle, AdvanceActiveSubtitles, "nil AdvanceActiveSubtitles()",
                    "advances the currently active subtitle(s) to their end");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleAdvanceToEnd, "nil SubtitleAdvanceToEnd(id)",
                    "Terminates the subtitle with the given id");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleGetDlgInstanceID, "int SubtitleGetDlgInstanceID(id)",
                    "Gets the dialog instance ID associated with the subtitle with the given ID, or nil if none");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleUnbindDisplayAgent, "nil SubtitleUnbindDisplayAgent(id,agent)",
                    "Bind the subtitle to the agent used to display the subtitle");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleBindDisplayAgent, "nil SubtitleBindDisplayAgent(id,agent)",
                    "Bind the subtitle to the agent used to display the subtitle");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleGetText, "string SubtitleGetText(id)",
                    "Gets the text string for the subtitle with the given ID");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleGetPrefix, "string SubtitleGetPrefix(id)",
                    "Gets the prefix string for the subtitle with the given ID");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleSetDestroyCallback, "nil SubtitleSetDestroyCallback(callback)",
                    "Sets the name of the lua function to call when a new subtitle is being destroyed.\nThe lua "
                    "function must have the following prototype:\n\tlua_func( subtitle_ID )");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleSetCreateCallback, "nil SubtitleSetCreateCallback(callback)",
                    "Sets the name of the lua function to call when a new subtitle is created.\nThe lua function "
                    "must have the following prototype:\n\tlua_func( subtitle_ID )");
LUA_SCRIPT_FUNCTION(LuaSubtitle, SubtitleSetEndSequenceCallback, "nil SubtitleSetEndSequenceCallback(callback)",
                    "Sets the name of the lua function to call when a new subtitle sequence ends.\nThe lua function "
                    "must have the following prototype:\nlua_func()");

namespace {

// The subtitle of the id argument; ids no integer holds name none.
Subtitle *ReadSubtitle(lua_State *L, LuaCallFrame &frame, int index) {
    // This zero is never looked up by itself: FindByID runs only when ReadInteger reports success,
    // so a failed read gives a null subtitle. Callers must test the result.
    int32_t id = 0;
    return LuaMedia::ReadInteger(L, frame, index, id) ? Subtitle::FindByID(id) : nullptr;
}

// The length is passed explicitly, so a zero byte inside the text doesn't cut the Lua string
// short, and an empty String becomes an empty Lua string rather than nil.
void PushSubtitleText(lua_State *L, const String &text) {
    lua_pushlstring(L, text.data(), text.size());
}

// The line of a subtitle; null when there is none or it cannot be loaded.
const LanguageResource *LineOf(Subtitle *subtitle) {
    // GetObject is asked on every call and its answer can be null even for a live subtitle, so
    // callers have two reasons to test the result.
    return subtitle ? subtitle->mhLanguageResource.GetObject() : nullptr;
}

// Shared body of the getters for text, prefix and agent name. Read is a template argument, so each
// getter gets its own instance and differs only in how it turns the line into a String. It is
// called only with a line that exists, which is why it can take a reference.
template <String (*Read)(const LanguageResource &)>
int ReadLine(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    Subtitle *subtitle = ReadSubtitle(L, frame, 1);
    // The argument must be read before this point, since clearing the stack removes it. Afterwards
    // the pushed string is the sole value there, matching the count of one given to Return.
    lua_settop(L, 0);
    const LanguageResource *line = LineOf(subtitle);
    // A missing subtitle and a missing line both end as an empty string, so a script can't tell
    // them apart from a line whose text is empty.
    PushSubtitleText(L, line ? Read(*line) : String());
    return frame.Return(1);
}

// The three readers handed to ReadLine need this exact signature. Text passes the raw text through
// LineText first, while Prefix hands out the stored prefix unchanged.
String Text(const LanguageResource &line) { return LuaMedia::LineText(line.GetText()); }
String Prefix(const LanguageResource &line) { return line.GetPrefix(); }
// The agent name isn't stored with the line: it is worked out from the same prefix that
// SubtitleGetPrefix returns, so changing a line's prefix can change the agent reported for it.
String AgentName(const LanguageResource &line) { return ActorAgentMapper::GameActorToAgent(line.GetPrefix()); }

// Set is one of Subtitle's static setters, fixed at compile time. A name that fails the check
// never reaches it, so the callback set earlier stays in force.
template <void (*Set)(const String &)> int SetCallback(lua_State *L, const LuaFunctionRegObject &reg) {
    LuaCallFrame frame(L, reg);
    if (!frame.Expect(1))
        return 0;
    // The name is taken into a String of its own before the stack is cleared, because it is still
    // needed for the check and the setter after the Lua value has gone.
    const String name = LuaArguments::ReadString(L, 1);
    lua_settop(L, 0);
    // The subtitle system calls the function by its global name: only identifiers name one.
    if (LuaMedia::IsCallbackName(frame, name))
        Set(name);
    return frame.Return(0);
}

// The subtitle and the agent of a display function; false when either is missing.
bool ReadDisplay(lua_State *L, LuaCallFrame &frame, Subtitle *&subtitle, Agent *&agent) {
    // Both arguments are read before the clear, even when the first finds nothing. The out
    // parameters may therefore be half filled on failure, and callers may use them only when the
    // result is true.
    subtitle = ReadSubtitle(L, frame, 1);
    agent = ScriptManager::GetAgentObject(L, 2);
    lua_settop(L, 0);
    return subtitle && agent;
}

} // namespace

static int luaSubtitleSetBeginSequenceCallback(lua_State *L) {
    return SetCallback<&Subtitle::SetBeginSequenceCallback>(L, sSubtitleSetBeginSequenceCallbackReg);
}

static int luaSubtitleGetAgentName(lua_State *L) { return ReadLine<&AgentName>(L, sSubtitleGetAgentNameReg); }

static int luaSubtitleGetContribution(lua_State *L) {
    LuaCallFrame frame(L, sSubtitleGetContributionReg);
    if (!frame.Expect(1))
        return 0;
    Subtitle *subtitle = ReadSubtitle(L, frame, 1);
    lua_settop(L, 0);
    // Two things can be missing, the subtitle or its controller. Either leaves this null and gives
    // a contribution of 0, so a script gets a number rather than nil.
    const Ptr<PlaybackController> controller = subtitle ? subtitle->mpController : nullptr;
    lua_pushnumber(L, controller ? controller->GetContribution() : 0.0f);
    return frame.Return(1);
}

static int luaAdvanceActiveSubtitles(lua_State *L) {
    LuaCallFrame frame(L, sAdvanceActiveSubtitlesReg);
    if (!frame.Expect(0))
        return 0;
    Subtitle::AdvanceActiveSubtitle();
    return frame.Return(0);
}

static int luaSubtitleAdvanceToEnd(lua_State *L) {
    LuaCallFrame frame(L, sSubtitleAdvanceToEndReg);
    if (!frame.Expect(1))
        return 0;
    Subtitle *subtitle = ReadSubtitle(L, frame, 1);
    lua_settop(L, 0);
    // An id whose subtitle can't be found is passed over, so a script may call this for a line
    // that has already gone.
    if (subtitle)
        subtitle->AdvanceToEnd();
    return frame.Return(0);
}

static int luaSubtitleGetDlgInstanceID(lua_State *L) {
    LuaCallFrame frame(L, sSubtitleGetDlgInstanceIDReg);
    if (!frame.Expect(1))
        return 0;
    Subtitle *subtitle = ReadSubtitle(L, frame, 1);
    lua_settop(L, 0);
    // The value -1 marks a subtitle without a dialog instance and becomes nil, as does a missing
    // subtitle. An instance ID of 0 is valid and is returned as 0.
    if (subtitle && subtitle->mDialogInstanceID != -1)
        lua_pushnumber(L, subtitle->mDialogInstanceID);
    else
        lua_pushnil(L);
    return frame.Return(1);
}

static int luaSubtitleUnbindDisplayAgent(lua_State *L) {
    LuaCallFrame frame(L, sSubtitleUnbindDisplayAgentReg);
    if (!frame.Expect(2))
        return 0;
    Subtitle *subtitle = nullptr;
    Agent *agent = nullptr;
    // ReadDisplay comes first in the condition because it fills both pointers; the subtitle may be
    // used only once it has returned true.
    if (ReadDisplay(L, frame, subtitle, agent))
        subtitle->UnbindDisplayAgent();
    return frame.Return(0);
}

static int luaSubtitleBindDisplayAgent(lua_State *L) {
    LuaCallFrame frame(L, sSubtitleBindDisplayAgentReg);
    if (!frame.Expect(2))
        return 0;
    Subtitle *subtitle = nullptr;
    Agent *agent = nullptr;
    // The binding is made by the agent's name, not its pointer, but the agent must still be found
    // at the time of the call: a name without an agent binds nothing.
    if (ReadDisplay(L, frame, subtitle, agent))
        subtitle->BindDisplayAgent(agent->GetName());
    return frame.Return(0);
}

static int luaSubtitleGetText(lua_State *L) { return ReadLine<&Text>(L, sSubtitleGetTextReg); }

static int luaSubtitleGetPrefix(lua_State *L) { return ReadLine<&Prefix>(L, sSubtitleGetPrefixReg); }

static int luaSubtitleSetDestroyCallback(lua_State *L) {
    return SetCallback<&Subtitle::SetDestroyCallback>(L, sSubtitleSetDestroyCallbackReg);
}

static int luaSubtitleSetCreateCallback(lua_State *L) {
    return SetCallback<&Subtitle::SetCreateCallback>(L, sSubtitleSetCreateCallbackReg);
}

static int luaSubtitleSetEndSequenceCallback(lua_State *L) {
    return SetCallback<&Subtitle::SetEndSequenceCallback>(L, sSubtitleSetEndSequenceCallbackReg);
}
