/*
 * Makes, finds, hands over and deletes script object records for the engine, with the registry's
 * map telling whether an object already has one.
 */
#include "script/ScriptObjects.h"

#include <vector>

#include <lua.hpp>

#include "script/ScriptObject.h"
#include "script/ScriptObjectRegistry.h"
#include "script/ScriptState.h"

ScriptObject *ScriptObjects::GetOrCreate(void *object, MetaClassDescription *objectClass) {
    if (ScriptObject *record = ScriptObjectRegistry::Find(object))
        return record;
    return Create(object, objectClass);
}

ScriptObject *ScriptObjects::Find(void *object) { return ScriptObjectRegistry::Find(object); }

ScriptObject *ScriptObjects::Create(void *object, MetaClassDescription *objectClass) {
    auto *record = new ScriptObject();
    // If the object already has a mapped record, binding this one retires it.
    record->SetObject(object, objectClass);
    return record;
}

void ScriptObjects::Delete(ScriptObject *record) {
    if (record && !record->mbOwnedByLua)
        delete record;
}

void ScriptObjects::TransferToLua(ScriptObject *record) {
    lua_State *L = ScriptState::Get();
    if (record && L && lua_checkstack(L, 4))
        record->GiveToLua(L, false);
}

void ScriptObjects::DeleteAll() {
    // Each delete unbinds the record in its destructor, which erases the entry First has just
    // read, so the loop ends.
    while (ScriptObject *record = ScriptObjectRegistry::First())
        delete record;
    // Records the map no longer names (unbound ones) go too; threads, starting ones among them, are
    // never in that state.
    std::vector<ScriptObject *> unbound;
    // Deleting a record changes the live set, so the records are gathered first and deleted after
    // the walk.
    for (ScriptObject *record : ScriptObjectRegistry::Live())
        if (!record->mbOwnedByLua && record->mState == ScriptObject::eObject)
            unbound.push_back(record);
    for (ScriptObject *record : unbound)
        delete record;
}
