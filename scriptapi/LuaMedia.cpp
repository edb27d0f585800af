/*
 * Helpers for script functions that start playback or take callbacks. Both waiting calls go
 * through one check first, so a call that cannot be suspended ends with an error line and no
 * values instead of yielding. The integer and name checks also report their own errors, so a
 * caller only has to act on the returned false.
 */
#include "scriptapi/LuaMedia.h"

#include <lua.hpp>

#include <cmath>

#include "chore/PlaybackController.h"
#include "core/ConsoleBase.h"
#include "dialog/LineTextProcessing.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/d_bool.h"
#include "resource/PropertySet.h"
#include "script/LuaCallFrame.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

void LuaMedia::PushController(lua_State *L, PlaybackController *controller) {
    // No controller still pushes one value, nil, so the caller's result count holds either way.
    if (!controller) {
        lua_pushnil(L);
        return;
    }
    ScriptObject *object = ScriptManager::CreateScriptObject(
        controller, MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription());
    object->PushTable(L);
    ScriptManager::TransferToLua(object);
}

bool LuaMedia::CanWait(lua_State *L, LuaCallFrame &frame) {
    // Lua cannot suspend the main state, only the coroutine of a script thread.
    if (ScriptManager::GetCurrentThread() && L != ScriptManager::GetLuaState())
        return true;
    if (ConsoleBase *console = frame.Error())
        *console << "Cannot wait outside a script thread!\n";
    return false;
}

int LuaMedia::WaitOn(lua_State *L, LuaCallFrame &frame, PlaybackController *controller) {
    if (!CanWait(L, frame))
        return frame.Return(0);
    // The sleep is registered before the yield, while this thread is still the current one.
    ScriptManager::SleepThread(ScriptManager::GetCurrentThread(), controller);
    return frame.Yield();
}

int LuaMedia::YieldOneFrame(lua_State *L, LuaCallFrame &frame) {
    if (!CanWait(L, frame))
        return frame.Return(0);
    return frame.Yield();
}

bool LuaMedia::ReadInteger(lua_State *L, LuaCallFrame &frame, int index, int32_t &value) {
    // -3.7 becomes -3. NaN fails both comparisons below, and value stays untouched on failure. The
    // upper bound is exclusive because a float holds 2147483648 exactly but not 2147483647.
    const float number = std::trunc(static_cast<float>(lua_tonumber(L, index)));
    // Converting a float outside the integer range is undefined: such numbers name nothing.
    if (number >= -2147483648.0f && number < 2147483648.0f) {
        value = static_cast<int32_t>(number);
        return true;
    }
    if (ConsoleBase *console = frame.Error())
        *console << "Number is not a valid integer!\n";
    return false;
}

bool LuaMedia::IsCallbackName(LuaCallFrame &frame, const String &name) {
    bool valid = true;
    for (size_t i = 0; i < name.size() && valid; ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // Digits count only after the first character: "on_2" passes, "2on" fails at once.
        valid = letter || (i > 0 && c >= '0' && c <= '9');
    }
    if (!valid)
        if (ConsoleBase *console = frame.Error())
            *console << "\"" << name << "\" is not the name of a Lua function!\n";
    return valid;
}

String LuaMedia::LineText(String text) {
    Handle<PropertySet> prefs{String("prefs.prop")};
    PropertySet *set = prefs.GetObject();
    d_bool strip(true);
    // Only a stored false keeps the comments; a missing set or key strips them.
    if (!set || !set->GetKeyValue("Strip director's comments", strip, true) || strip)
        StripDirectorsComments(text);
    return text;
}
