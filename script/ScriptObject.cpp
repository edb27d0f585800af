#include "script/ScriptObject.h"

#include <lua.hpp>

#include "meta/MetaClassDescription_Typed.h"
#include "meta/PerformMetaOperation.h"
#include "resource/CachedObjInterface.h"
#include "resource/PropertySet.h"
#include "script/LuaCompat.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptMemory.h"
#include "script/ScriptObjectRegistry.h"
#include "script/ScriptState.h"
#include "script/ScriptThreads.h"

namespace {

constexpr const char *kObjectField = "__ScriptObject";

void SetPropertyMetaTable(lua_State *L, int table) {
    if (!lua_istable(L, table))
        return;
    luaL_getmetatable(L, ScriptManager::kPropertySetMetaTable);
    if (lua_istable(L, -1))
        lua_setmetatable(L, table);
    else
        lua_pop(L, 1);
}

bool IsPropertySetRecord(void *object, MetaClassDescription *objectClass) {
    if (objectClass != MetaClassDescription_Typed<CachedObjInterface>::GetMetaClassDescription())
        return false;
    return static_cast<CachedObjInterface *>(object)->GetClassDescription() ==
           MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
}

} // namespace

ScriptObject::ScriptObject(int tableFields) {
    ScriptObjectRegistry::AddLive(this);
    CreateLuaTable(tableFields);
}

ScriptObject::~ScriptObject() {
    SetObject(nullptr, nullptr);
    ScriptThreads::Forget(this);
    StopWaiting();
    if (mpUserData && (mbOwnedByLua || TableIsCurrent()))
        *mpUserData = nullptr;
    mpUserData = nullptr;
    ReleaseLuaRef();
    ScriptObjectRegistry::RemoveLive(this);
}

bool ScriptObject::TableIsCurrent() const {
    return mLuaRef != -1 && ScriptState::Get() && mGeneration == ScriptState::Generation();
}

void ScriptObject::CreateLuaTable(int fields) {
    if (mpUserData && TableIsCurrent())
        *mpUserData = nullptr;
    mpUserData = nullptr;
    ReleaseLuaRef();
    lua_State *L = ScriptState::Get();
    if (!L || !lua_checkstack(L, 3))
        return;
    lua_createtable(L, 0, fields);
    lua_pushstring(L, kObjectField);
    auto **block = static_cast<ScriptObject **>(lua_newuserdata(L, sizeof(ScriptObject *)));
    *block = this;
    mpUserData = block;
    lua_rawset(L, -3);
    mLuaRef = luaL_ref(L, LUA_REGISTRYINDEX);
    mGeneration = ScriptState::Generation();
}

void ScriptObject::ReleaseLuaRef() {
    if (TableIsCurrent())
        luaL_unref(ScriptState::Get(), LUA_REGISTRYINDEX, mLuaRef);
    mLuaRef = -1;
}

void ScriptObject::SetObject(void *object, MetaClassDescription *objectClass) {
    if (mpObject) {
        if (mpClass)
            PerformMetaOperation(mpObject, mpClass, nullptr, MetaOp_ScriptUnlockID, nullptr, nullptr);
        ScriptObjectRegistry::Unbind(mpObject, this);
    }
    mpObject = object;
    mpClass = objectClass;
    if (!object)
        return;
    if (objectClass)
        PerformMetaOperation(object, objectClass, nullptr, MetaOp_ScriptLockID, nullptr, nullptr);
    if (!mbOwnedByLua)
        if (ScriptObject *previous = ScriptObjectRegistry::Bind(object, this))
            previous->Retire();

    lua_State *L = ScriptState::Get();
    if (!L || !TableIsCurrent() || !lua_checkstack(L, 4))
        return;
    const int table = PushTable(L, true);
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (objectClass && hooks.agentClass && objectClass == hooks.agentClass()) {
        CachedObjInterface *properties = hooks.agentProperties ? hooks.agentProperties(static_cast<Agent *>(object)) : nullptr;
        if (properties) {
            ScriptObject *record = ScriptObjectRegistry::Find(properties);
            if (!record) {
                record = new ScriptObject();
                record->SetObject(properties, MetaClassDescription_Typed<CachedObjInterface>::GetMetaClassDescription());
            }
            lua_pushstring(L, "mProps");
            const int propertiesTable = record->PushTable(L, true);
            SetPropertyMetaTable(L, propertiesTable);
            lua_rawset(L, table);
        }
    } else if (IsPropertySetRecord(object, objectClass)) {
        SetPropertyMetaTable(L, table);
    }
    lua_pop(L, 1);
}

int ScriptObject::PushTable(lua_State *L, bool skipHandOver) {
    if (!TableIsCurrent()) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, mLuaRef);
    const int index = lua_gettop(L);
    if (!skipHandOver && mpObject && mpClass && (mpClass->mFlags & MetaClassDescription::kScriptOwned))
        GiveToLua(L, true);
    return index;
}

void ScriptObject::GiveToLua(lua_State *L, bool tableOnTop) {
    // A record without a table of the current state stays the engine's, which deletes it.
    if (mbOwnedByLua || !TableIsCurrent())
        return;
    if (!tableOnTop)
        PushTable(L, true);
    const int table = lua_gettop(L);
    lua_pushstring(L, "__gc");
    lua_pushcclosure(L, &ScriptObject::LuaCollect, 0);
    lua_rawset(L, table);
    lua_pushstring(L, kObjectField);
    lua_rawget(L, table);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        lua_pushvalue(L, table);
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 1);
    if (!tableOnTop)
        lua_pop(L, 1);
    mbOwnedByLua = true;
    if (mpObject)
        ScriptObjectRegistry::Unbind(mpObject, this);
    ReleaseLuaRef();
}

int ScriptObject::LuaCollect(lua_State *L) {
    const ScriptMemory::EngineWork work;
    ScriptObject *record = FromStack(L, 1);
    if (record && record->mbOwnedByLua) {
        *record->mpUserData = nullptr;
        record->mpUserData = nullptr;
        record->mbOwnedByLua = false;
        delete record;
    }
    lua_settop(L, 0);
    return 0;
}

ScriptObject *ScriptObject::FromStack(lua_State *L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || LuaCompat::UserDataSize(L, index) < sizeof(ScriptObject *))
        return nullptr;
    auto **block = static_cast<ScriptObject **>(lua_touserdata(L, index));
    ScriptObject *record = *block;
    if (!record || !ScriptObjectRegistry::IsLive(record) || record->mpUserData != block)
        return nullptr;
    return record;
}

void ScriptObject::Retire() {
    SetObject(nullptr, nullptr);
    lua_State *L = ScriptState::Get();
    if (L && TableIsCurrent() && lua_checkstack(L, 4))
        GiveToLua(L, false);
    else
        delete this;
}

void ScriptObject::WaitForDialog(int32_t dialogInstance) {
    mAwaitedDialog = dialogInstance;
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (hooks.addDialogEndCallback)
        hooks.addDialogEndCallback(dialogInstance, this);
}

void ScriptObject::OnDialogEnd() {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (hooks.removeDialogEndCallback && mAwaitedDialog != -1)
        hooks.removeDialogEndCallback(mAwaitedDialog, this);
    mAwaitedDialog = -1;
    ScriptThreads::Wake(this);
}

void ScriptObject::OnControllerEnd() {
    if (PlaybackController *controller = mpAwaitedController) {
        const ScriptHooks &hooks = ScriptHooks::Get();
        if (hooks.removeControllerEndCallback)
            hooks.removeControllerEndCallback(controller, this);
        mpAwaitedController = nullptr;
        if (hooks.releaseController)
            hooks.releaseController(controller);
    }
    ScriptThreads::Wake(this);
}

void ScriptObject::StopWaiting() {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (PlaybackController *controller = mpAwaitedController) {
        if (hooks.removeControllerEndCallback)
            hooks.removeControllerEndCallback(controller, this);
        mpAwaitedController = nullptr;
        if (hooks.releaseController)
            hooks.releaseController(controller);
    }
    if (mAwaitedDialog != -1) {
        if (hooks.removeDialogEndCallback)
            hooks.removeDialogEndCallback(mAwaitedDialog, this);
        mAwaitedDialog = -1;
    }
}
