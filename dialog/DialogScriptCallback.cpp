/*
 * Calls a script function by name: the Call overloads pack their arguments into arrays, and Start
 * pushes function and arguments onto the Lua stack, then hands them to the script manager.
 */
#include "dialog/DialogScriptCallback.h"

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "script/ScriptManager.h"

bool DialogScriptCallback::Exists() const { return !mName.empty() && ScriptManager::FunctionExists(mName); }

bool DialogScriptCallback::Call() const { return Start(nullptr, 0, nullptr, 0); }

bool DialogScriptCallback::Call(int32_t value) const { return Start(nullptr, 0, &value, 1); }

bool DialogScriptCallback::Call(const String &first, const String &second) const {
    const String texts[2] = {first, second};
    return Start(texts, 2, nullptr, 0);
}

bool DialogScriptCallback::Start(const String *texts, int32_t textCount, const int32_t *numbers,
                                 int32_t numberCount) const {
    lua_State *L = ScriptManager::GetLuaState();
    // The extra slot holds the function itself, so two texts reserve three.
    if (!L || mName.empty() || !lua_checkstack(L, textCount + numberCount + 1))
        return false;
    const int base = lua_gettop(L);
    int index = 0;
    // A name that is no function is reported by the script system.
    if (!ScriptManager::PushFunction(L, mName, index)) {
        lua_settop(L, base);
        return false;
    }
    // Texts precede numbers in the script's parameter order; passing the size keeps embedded zero
    // bytes.
    for (int32_t i = 0; i < textCount; ++i)
        lua_pushlstring(L, texts[i].data(), texts[i].size());
    for (int32_t i = 0; i < numberCount; ++i)
        lua_pushnumber(L, numbers[i]);
    ScriptManager::StartThreadAndCollect(L, index);
    // Leaves the stack at its entry height; true means the call was handed over, not what the
    // script returned.
    lua_settop(L, base);
    return true;
}
