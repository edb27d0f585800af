/*
 * Keeps a Lua function in the registry and starts it as a script thread when a property key
 * changes. SetLuaFunction captures the function and notes the state generation; Call and the
 * release of the reference both depend on that generation still being current.
 */
#include "script/LUAPropertyKeyCallback.h"

#include <lua.hpp>

#include "core/Crc32.h"
#include "core/Set.h"
#include "script/LuaCompat.h"
#include "script/ScriptManager.h"

LUAPropertyKeyCallback::LUAPropertyKeyCallback() : FunctionBase(kKind) {}

LUAPropertyKeyCallback::~LUAPropertyKeyCallback() {
    if (RefIsCurrent())
        luaL_unref(ScriptManager::GetLuaState(), LUA_REGISTRYINDEX, mLuaRef);
}

bool LUAPropertyKeyCallback::RefIsCurrent() const {
    // A reference number has meaning only in the state that issued it; in a newer state the same
    // number could belong to another value.
    return mLuaRef != -1 && ScriptManager::GetLuaState() && mGeneration == ScriptManager::GetStateGeneration();
}

void LUAPropertyKeyCallback::SetLuaFunction(const String &name) {
    if (RefIsCurrent())
        luaL_unref(ScriptManager::GetLuaState(), LUA_REGISTRYINDEX, mLuaRef);
    // Reset before anything can return early, so that a missing state or a nil global leaves a
    // callback that does nothing.
    mLuaRef = -1;
    mLuaFunction = name;
    lua_State *L = ScriptManager::GetLuaState();
    if (!L)
        return;
    LuaCompat::GetGlobal(L, name.c_str());
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    mLuaRef = luaL_ref(L, LUA_REGISTRYINDEX);
    mGeneration = ScriptManager::GetStateGeneration();
}

FunctionBase::ID LUAPropertyKeyCallback::GetID() const {
    // Two names with one CRC must not count as one callback: the second word is the name's single
    // interned copy, so identities are equal exactly when the names are.
    static Set<String> sNames;
    ID id;
    id.mFunction[0] = ComputeCrc32(0, mLuaFunction.data(), static_cast<uint32_t>(mLuaFunction.size()));
    id.mFunction[1] = reinterpret_cast<uintptr_t>(&*sNames.insert(mLuaFunction).first);
    return id;
}

void LUAPropertyKeyCallback::Call(void *, MetaClassDescription *) {
    if (!RefIsCurrent())
        return;
    lua_State *L = ScriptManager::GetLuaState();
    const int base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mLuaRef);
    // With 3 values on the stack beforehand, the function is at 4, the key name at 5 and the value
    // at 6.
    const int function = lua_gettop(L);
    lua_pushlstring(L, mKeyName.data(), mKeyName.size());
    ScriptManager::PushKeyValue(L, mpOwner, mKeyName);
    ScriptManager::StartThreadAndCollect(L, function);
    lua_settop(L, base);
}
