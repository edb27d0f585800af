/*
 * Ties an engine object to a Lua table so that neither side uses the other once it is gone. The
 * constructor makes the table and its userdata block, SetObject locks the object, enters the
 * record in the map and fits out the table, and PushTable hands the table to callers. GiveToLua
 * moves ownership: the record leaves the map, drops its registry references and is deleted by
 * LuaCollect when Lua frees the block. The stored generation guards the references, since a record
 * can outlive its Lua state.
 */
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
// The registry key of the metatable every Lua-owned record's userdata shares.
constexpr char kCollectorKey = 0;

// Pushes the metatable of Lua-owned records' userdata: their collector, closed to scripts (a
// script that changed or took away its __gc would leave a finalizer of its own, which Lua runs with
// hooks off, or a record whose block is gone).
void PushCollectorMetatable(lua_State *L) {
    lua_pushlightuserdata(L, const_cast<char *>(&kCollectorKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushliteral(L, "__gc");
    lua_pushcfunction(L, &ScriptObject::LuaCollect);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__metatable");
    lua_pushliteral(L, "ScriptObject");
    lua_rawset(L, -3);
    lua_pushlightuserdata(L, const_cast<char *>(&kCollectorKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The index must be absolute, because the metatable is pushed above the table before it is set.
// The stack ends as it began, also when no such metatable is registered.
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
    // A handed-over record has no registry reference, so TableIsCurrent is false although its
    // block lives; the flag covers that case. An engine-owned record's block from an earlier state
    // went with that state and must not be written.
    if (mpUserData && (mbOwnedByLua || TableIsCurrent()))
        *mpUserData = nullptr;
    mpUserData = nullptr;
    ReleaseLuaRef();
    ScriptObjectRegistry::RemoveLive(this);
}

bool ScriptObject::TableIsCurrent() const {
    // A record made in generation 3 fails here once the state is at 4: its reference numbers could
    // name unrelated values in the new registry.
    return mLuaRef != -1 && ScriptState::Get() && mGeneration == ScriptState::Generation();
}

void ScriptObject::CreateLuaTable(int fields) {
    // A script may still hold the replaced table; emptying its block makes FromStack answer null
    // for it.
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
    // The block lives while the engine owns the record, whatever a script does to the table.
    lua_pushvalue(L, -1);
    mUserDataRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawset(L, -3);
    mLuaRef = luaL_ref(L, LUA_REGISTRYINDEX);
    mGeneration = ScriptState::Generation();
}

void ScriptObject::ReleaseLuaRef() {
    if (TableIsCurrent()) {
        luaL_unref(ScriptState::Get(), LUA_REGISTRYINDEX, mLuaRef);
        luaL_unref(ScriptState::Get(), LUA_REGISTRYINDEX, mUserDataRef);
    }
    mLuaRef = -1;
    mUserDataRef = -1;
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
    // Lua-owned records stay out of the map, or the engine could find one that the collector is
    // about to free. Bind has already put this record in the entry when the previous one retires,
    // so that one's Unbind leaves it alone.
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
    // The hand-over releases the registry's hold on the table, so the caller must use or store
    // this stack slot: a later PushTable of the same record pushes nil.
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
    // The block itself, wherever a script moved it: its collector deletes the record from now on.
    lua_rawgeti(L, LUA_REGISTRYINDEX, mUserDataRef);
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_touserdata(L, -1) == mpUserData) {
        // The collector is set before the references are released below: a block freed without it
        // would leave the record undeleted.
        PushCollectorMetatable(L);
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 1);
    if (!tableOnTop)
        lua_pop(L, 1);
    mbOwnedByLua = true;
    // The object stays script-locked while the record is bound to it, but a lookup no longer finds
    // this record and a new one can be made.
    if (mpObject)
        ScriptObjectRegistry::Unbind(mpObject, this);
    ReleaseLuaRef();
}

int ScriptObject::LuaCollect(lua_State *L) {
    const ScriptMemory::EngineWork work;
    ScriptObject *record = FromStack(L, 1);
    // The block and the flag are cleared before the delete, so the destructor does not write to
    // the block and FromStack no longer reaches the record through it.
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
    // Light userdata is turned away by its type, and a block too small for a pointer would be read
    // past its end.
    if (lua_type(L, index) != LUA_TUSERDATA || LuaCompat::UserDataSize(L, index) < sizeof(ScriptObject *))
        return nullptr;
    auto **block = static_cast<ScriptObject **>(lua_touserdata(L, index));
    ScriptObject *record = *block;
    // IsLive compares the address alone, so it comes before the record is read. If a newer record
    // has reused the address, the block comparison fails, as that record has its own block.
    if (!record || !ScriptObjectRegistry::IsLive(record) || record->mpUserData != block)
        return nullptr;
    return record;
}

void ScriptObject::Retire() {
    SetObject(nullptr, nullptr);
    lua_State *L = ScriptState::Get();
    // A script may still hold the old table, so the collector decides when the record goes.
    // Without a current table it is deleted at once; the caller must not touch it after Retire.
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
        // Cleared before the release: a second call arriving during it finds no controller and
        // cannot release it twice.
        mpAwaitedController = nullptr;
        if (hooks.releaseController)
            hooks.releaseController(controller);
    }
    ScriptThreads::Wake(this);
}

// Unlike the two end handlers, this wakes nothing. The destructor needs it, since a callback left
// registered would be given a deleted record.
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
