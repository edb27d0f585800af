#pragma once
// Property-set keys as Lua sees them: read and written by native functions, and as the fields of the
// tables that carry the metatable "PropertySetMetaTable".
#include "core/String.h"
#include "resource/Handle.h"

struct lua_State;
class MetaClassDescription;
class PropertySet;

class ScriptProperties {
public:
    // Pushes the key's value (nil, after a console line, when the set has no such key).
    static void PushKeyValue(lua_State *L, PropertySet *set, const String &key);
    static void PushPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key);
    // Sets the key from the Lua value at the index, by the key's class. False, with nothing set,
    // when what the set would hold for the script passes the scripts' memory limit: the caller
    // raises ScriptMemory::RaiseRefused once its C++ objects are gone.
    [[nodiscard]] static bool SetKeyValue(lua_State *L, PropertySet *set, const String &key, int index);
    [[nodiscard]] static bool SetPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key, int index);
    // "__index" and "__newindex" of "PropertySetMetaTable".
    static int PropertyIndex(lua_State *L);
    static int PropertyNewIndex(lua_State *L);

private:
    // Stores the Lua value of that type in the key of that class.
    static void StoreValue(lua_State *L, PropertySet *set, const String &key, int index, MetaClassDescription *keyClass,
                           int type);
};
