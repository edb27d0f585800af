#pragma once
// Argument readers the native script functions share beyond the script manager's own: numbers read
// as single-precision floats and truncated to integers, script objects looked up quietly, and
// engine objects pushed as their script-object tables.
#include <lua.hpp>

#include <cstdint>

#include "core/String.h"
#include "meta/MetaClassDescription_Typed.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

struct lua_State;
class LuaCallFrame;
class PropertySet;
class ScriptObject;

class LuaArguments {
public:
    // Lua's number conversion as a float (a numeric string counts, anything else is 0; a value
    // other than nil that is no number is named in the running function's warning).
    [[gnu::always_inline]] static float ReadFloat(lua_State *L, int index) {
        const lua_Number value = lua_tonumber(L, index);
        // lua_tonumber answers 0 for what is no number: only then is the value's kind asked.
        if (value == 0 && !lua_isnumber(L, index) && !lua_isnoneornil(L, index)) [[unlikely]]
            ScriptArguments::WarnExpected(L, index, "a number");
        return static_cast<float>(value);
    }
    // The float truncated toward zero; -1 for NaN and values no 32-bit integer holds, which no
    // position matches.
    static int32_t ReadIndex(lua_State *L, int index);
    // The script object a table at that position holds, without a message when it holds none.
    static ScriptObject *FindScriptObject(lua_State *L, int index);
    // Lua's string conversion: a number becomes its text, anything else the empty text.
    static String ReadString(lua_State *L, int index);
    // Whether a file name from a script stays inside the game's folders (no root, no drive, no
    // ".."); when it does not, the function's error line says so.
    static bool StaysInside(LuaCallFrame &frame, const String &name);
    // For a value a script chose that the engine stores in the set's own key: whether the scripts'
    // memory limit lets the key hold that many bytes in place of what it holds for scripts now
    // (ScriptMemory::MayHold; the caller raises its refusal). HoldInKey, after the store, charges
    // the key's record with them until its value changes again or it goes.
    static bool MayHoldInKey(lua_State *L, PropertySet *set, const char *key, size_t bytes);
    static void HoldInKey(PropertySet *set, const char *key, size_t bytes);
    // Pushes an engine object as its script-object table (the engine keeps it), or nil for none.
    template <class T> static void PushObject(lua_State *L, T *object) {
        if (object)
            ScriptManager::GetOrCreateScriptObject(object, MetaClassDescription_Typed<T>::GetMetaClassDescription())
                ->PushTable(L);
        else
            lua_pushnil(L);
    }
};
