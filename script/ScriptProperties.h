#pragma once
// Property-set keys as Lua sees them: read and written by native functions, and as the fields of the
// tables that carry the metatable "PropertySetMetaTable".
#include "core/String.h"
#include "resource/Handle.h"

struct lua_State;
class PropertySet;

class ScriptProperties {
public:
    // Pushes the key's value (nil, after a console line, when the set has no such key).
    static void PushKeyValue(lua_State *L, PropertySet *set, const String &key);
    static void PushPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key);
    // Sets the key from the Lua value at the index, by the key's class.
    static void SetKeyValue(lua_State *L, PropertySet *set, const String &key, int index);
    static void SetPropertyValue(lua_State *L, Handle<PropertySet> &set, const String &key, int index);
    // "__index" and "__newindex" of "PropertySetMetaTable".
    static int PropertyIndex(lua_State *L);
    static int PropertyNewIndex(lua_State *L);
};
