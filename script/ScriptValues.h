#pragma once
// The conversions between Lua values and engine values: the tables of the value types (Vector2,
// Vector3, Color, Polar) and any reflected value by its class description. The readers leave the
// value untouched, after an error line, when the Lua value does not fit.
struct lua_State;
struct Color;
struct Polar;
struct Vector2;
struct Vector3;
class CachedObjInterface;
class MetaClassDescription;

class ScriptValues {
public:
    // Each pushes a new table and answers its stack index.
    static int PushVector2(lua_State *L, const Vector2 &value);
    static int PushVector3(lua_State *L, const Vector3 &value);
    static int PushColor(lua_State *L, const Color &value);
    static int PushPolar(lua_State *L, const Polar &value);
    // An argument of a native function (argument true) that does not fit is also named in the
    // function's warning, before the error line. A Vector3 may also be given as a text; as an
    // argument, one that does not start with its first number is named too.
    static void GetVector2(lua_State *L, int index, Vector2 &value, bool argument = false);
    static void GetVector3(lua_State *L, int index, Vector3 &value, bool argument = false);
    static void GetColor(lua_State *L, int index, Color &value, bool argument = false);
    static void GetPolar(lua_State *L, int index, Polar &value, bool argument = false);
    static void PushValue(lua_State *L, void *value, MetaClassDescription *valueClass);
    // A resource record: its name while an engine command line runs, else its script object.
    static void PushRecord(lua_State *L, CachedObjInterface *record);
};
