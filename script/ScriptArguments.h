#pragma once
// Arguments of native script functions that name engine objects: by name (a string, or a number
// taken as its text) or by the table of a script object. Nothing here raises a Lua error; a table
// that is no script object is reported on "ScriptError".
#include "meta/MetaClassDescription_Typed.h"
#include "resource/Handle.h"

struct lua_State;
class Agent;
class CachedObjInterface;
class MetaClassDescription;
class Scene;
class ScriptObject;

class ScriptArguments {
public:
    // The script object of a table argument; null for nil and, after an error line, for anything else.
    static ScriptObject *GetScriptObject(lua_State *L, int index);
    template <class T>
    static T *GetScriptObject(lua_State *L, int index) {
        return static_cast<T *>(
            GetScriptObjectOfClass(L, index, MetaClassDescription_Typed<T>::GetMetaClassDescription()));
    }
    static Agent *GetAgentObject(lua_State *L, int index);
    static Scene *GetSceneObject(lua_State *L, int index);
    template <class T>
    static Handle<T> GetResourceHandle(lua_State *L, int index) {
        Handle<T> handle;
        if (CachedObjInterface *record = GetResourceRecord(L, index, Handle<T>::ResourceClass()))
            handle.SetObject(record);
        return handle;
    }
    // The object a script object stands for when it is of that class (or is the record of a
    // resource of that class, loaded on demand); null otherwise.
    static void *GetScriptObjectOfClass(lua_State *L, int index, MetaClassDescription *objectClass);
    // The resource record of a name (with the class's extension set on it) or of a resource's script
    // object of that class; null when there is none.
    static CachedObjInterface *GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass);
};
