// Script objects on the engine's side: one record per engine object through the object map, and
// the teardown of every record and thread.
#include <vector>

#include <lua.hpp>

#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptObjectRegistry.h"

ScriptObject *ScriptManager::GetOrCreateScriptObject(void *object, MetaClassDescription *objectClass) {
    if (ScriptObject *record = ScriptObjectRegistry::Find(object))
        return record;
    return CreateScriptObject(object, objectClass);
}

ScriptObject *ScriptManager::FindScriptObject(void *object) { return ScriptObjectRegistry::Find(object); }

ScriptObject *ScriptManager::CreateScriptObject(void *object, MetaClassDescription *objectClass) {
    auto *record = new ScriptObject();
    record->SetObject(object, objectClass);
    return record;
}

void ScriptManager::DeleteScriptObject(ScriptObject *record) {
    if (record && !record->mbOwnedByLua)
        delete record;
}

void ScriptManager::TransferToLua(ScriptObject *record) {
    if (record && spLuaState && lua_checkstack(spLuaState, 4))
        record->GiveToLua(spLuaState, false);
}

void ScriptManager::DestroyAllObjects() {
    while (ScriptObject *record = ScriptObjectRegistry::First())
        delete record;
    while (ScriptObject *thread = sThreads.mpHead)
        DestroyThread(thread);
    // Records the map no longer names (unbound ones) go too; threads that are starting are not
    // reached here.
    std::vector<ScriptObject *> unbound;
    for (ScriptObject *record : ScriptObjectRegistry::Live())
        if (!record->mbOwnedByLua && record->mState == ScriptObject::eObject)
            unbound.push_back(record);
    for (ScriptObject *record : unbound)
        delete record;
    CollectGarbage();
    if (ScriptHooks::Get().flushControllers)
        ScriptHooks::Get().flushControllers();
}
