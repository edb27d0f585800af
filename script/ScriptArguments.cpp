#include "script/ScriptArguments.h"

#include <lua.hpp>

#include "core/ConsoleBase.h"
#include "meta/MetaClassDescription_Typed.h"
#include "resource/CachedObjInterface.h"
#include "resource/ObjCacheMgr.h"
#include "script/ScriptHooks.h"
#include "script/ScriptObject.h"
#include "script/ScriptState.h"

namespace {

MetaClassDescription *RecordClass() { return MetaClassDescription_Typed<CachedObjInterface>::GetMetaClassDescription(); }

void ReportBadObject(lua_State *L, const char *reason) {
    if (ConsoleBase *console = ConsoleFor("ScriptError"))
        *console << ScriptState::CallerLocation(L) << ": Parameter is not a valid Quorvane object! ("
                 << reason << ")\n";
}

} // namespace

ScriptObject *ScriptArguments::GetScriptObject(lua_State *L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TNIL)
        return nullptr;
    if (type != LUA_TTABLE) {
        ReportBadObject(L, "no table");
        return nullptr;
    }
    if (index < 0)
        index = lua_gettop(L) + index + 1;
    lua_pushstring(L, "__ScriptObject");
    lua_rawget(L, index);
    const int field = lua_type(L, -1);
    ScriptObject *record = nullptr;
    if (field == LUA_TNIL)
        ReportBadObject(L, "no script object");
    else if (field != LUA_TUSERDATA && field != LUA_TLIGHTUSERDATA)
        ReportBadObject(L, "script object not userdata");
    else
        record = ScriptObject::FromStack(L, -1);
    lua_pop(L, 1);
    return record;
}

void *ScriptArguments::GetScriptObjectOfClass(lua_State *L, int index, MetaClassDescription *objectClass) {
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

CachedObjInterface *ScriptArguments::GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass) {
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

Agent *ScriptArguments::GetAgentObject(lua_State *L, int index) {
    const ScriptHooks &hooks = ScriptHooks::Get();
    if (lua_isstring(L, index))
        return hooks.findAgent ? hooks.findAgent(lua_tostring(L, index)) : nullptr;
    return static_cast<Agent *>(GetScriptObjectOfClass(L, index, hooks.agentClass ? hooks.agentClass() : nullptr));
}

Scene *ScriptArguments::GetSceneObject(lua_State *L, int index) {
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
