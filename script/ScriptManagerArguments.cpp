// Arguments of native script functions that name engine objects: by name (a string, or a number
// taken as its text) or by script-object table. Nothing here raises a Lua error or writes a line
// of its own; the readers it calls report.
#include <lua.hpp>

#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "script/ScriptHooks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

namespace {

MetaClassDescription *RecordClass() { return MetaClassDescription_Typed<CachedObjInterface>::GetMetaClassDescription(); }

} // namespace

void *ScriptManager::GetScriptObjectOfClass(lua_State *L, int index, MetaClassDescription *objectClass) {
    ScriptObject *object = GetScriptObject(L, index);
    if (!object || !object->mpObject || !objectClass)
        return nullptr;
    if (object->mpClass == RecordClass()) {
        // A resource stands for its object only when it is a resource of that class.
        auto *record = static_cast<CachedObjInterface *>(object->mpObject);
        return record->GetClassDescription() == objectClass ? record->GetHandleObjectPointer() : nullptr;
    }
    return object->mpClass == objectClass ? object->mpObject : nullptr;
}

CachedObjInterface *ScriptManager::GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass) {
    if (!resourceClass)
        return nullptr;
    if (lua_isstring(L, index)) {
        String name(lua_tostring(L, index));
        String::SetExtension(name, resourceClass->mpExt ? resourceClass->mpExt : "");
        ObjCacheMgr *manager = ObjCacheMgr::Instance();
        return manager ? manager->RetrieveObject(name).get() : nullptr;
    }
    ScriptObject *object = GetScriptObject(L, index);
    if (!object || !object->mpObject || object->mpClass != RecordClass())
        return nullptr;
    auto *record = static_cast<CachedObjInterface *>(object->mpObject);
    return record->GetClassDescription() == resourceClass ? record : nullptr;
}

Agent *ScriptManager::GetAgentObject(lua_State *L, int index) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (lua_isstring(L, index))
        return hooks.findAgent ? hooks.findAgent(lua_tostring(L, index)) : nullptr;
    return static_cast<Agent *>(GetScriptObjectOfClass(L, index, hooks.agentClass ? hooks.agentClass() : nullptr));
}

Scene *ScriptManager::GetSceneObject(lua_State *L, int index) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    MetaClassDescription *sceneClass = hooks.sceneClass ? hooks.sceneClass() : nullptr;
    if (lua_isstring(L, index)) {
        CachedObjInterface *record = GetResourceRecord(L, index, sceneClass);
        return record ? static_cast<Scene *>(record->GetHandleObjectPointer()) : nullptr;
    }
    if (void *scene = GetScriptObjectOfClass(L, index, sceneClass))
        return static_cast<Scene *>(scene);
    auto *agent =
        static_cast<Agent *>(GetScriptObjectOfClass(L, index, hooks.agentClass ? hooks.agentClass() : nullptr));
    return agent && hooks.agentScene ? hooks.agentScene(agent) : nullptr;
}
