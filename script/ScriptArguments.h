#pragma once
// Arguments of native script functions that name engine objects: by name (a string, or a number
// taken as its text) or by the table of a script object. Nothing here raises a Lua error; a table
// that is no script object is reported on "ScriptError". An argument that names nothing the
// function can use (an agent that does not exist, a value of another kind, a resource of another
// class) is named in the running function's warning on the script log; nil reads as "none", quietly.
#include <string>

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
    // GetScriptObjectOfClass for an argument: a value that is no object of the class is named in the
    // warning (an object that no longer exists reads as none, quietly).
    template <class T>
    static T *GetScriptObject(lua_State *L, int index) {
        MetaClassDescription *objectClass = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        void *object = GetScriptObjectOfClass(L, index, objectClass);
        if (!object) [[unlikely]]
            WarnNotObjectOf(L, index, objectClass);
        return static_cast<T *>(object);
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
    // object of that class; null when there is none. A name given with another extension is asked
    // for with that name beside the function, for the line that names a missing file.
    static CachedObjInterface *GetResourceRecord(lua_State *L, int index, MetaClassDescription *resourceClass);

    // Whether the value is the table of a script object whose record or object has gone (a thread
    // that ended, an object deleted since).
    static bool HoldsEndedObject(lua_State *L, int index);
    // The running function's warning that the argument "should be <expected>, not <what it is>".
    [[gnu::cold]] static void WarnExpected(lua_State *L, int index, const char *expected);
    // The warnings of a script object argument that stands for none: nil, nothing and an object
    // that no longer exists stay quiet; anything else should be an engine object, or one of that class.
    [[gnu::cold]] static void WarnNoScriptObject(lua_State *L, int index);
    [[gnu::cold]] static void WarnNotObjectOf(lua_State *L, int index, MetaClassDescription *objectClass);
    // What the value at the index is, as a warning names it: "nothing", "nil", the boolean, the number, the
    // text (shortened), "a table", the kind of engine object or resource a script object stands for.
    static void DescribeValue(lua_State *L, int index, std::string &out);
    // "a Scene", "a .font resource": a class as a warning names what it expected.
    static void DescribeClass(const MetaClassDescription *objectClass, std::string &out);
};
